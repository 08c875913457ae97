/*
 * Turns each version text into an array of 64-bit numbers and walks both arrays in step, the first
 * difference deciding.
 */
#include "products/DottedVersion.h"

namespace olvane::products
{
namespace
{
juce::Array<juce::int64> componentsOf (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "\"");

    juce::Array<juce::int64> numbers;

    for (auto& part : parts)
    {
        // Eighteen digits always fit a signed 64-bit integer, so a longer run is cut there instead
        // of overflowing; "7b2" gives 7.
        auto digits = part.unquoted().trimStart().initialSectionContainingOnly ("0123456789");
        numbers.add (digits.isEmpty() ? 0 : digits.substring (0, 18).getLargeIntValue());
    }

    return numbers;
}
} // namespace

int CompareDottedVersions (const juce::String& a, const juce::String& b)
{
    auto first = componentsOf (a);
    auto second = componentsOf (b);

    for (int i = 0; i < juce::jmin (first.size(), second.size()); ++i)
        if (first[i] != second[i])
            return first[i] < second[i] ? -1 : 1;

    return 0;
}

} // namespace olvane::products
