#include "catalog/ProductIdComparator.h"

#include <limits>

int ProductIdComparator::ValueOf (const juce::String& productID) noexcept
{
    auto t = productID.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*t == '-' || *t == '+')
    {
        negative = (*t == '-');
        ++t;
    }

    // Accumulate in 64 bits and stop at the 32-bit limits, so an overlong ID cannot overflow.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;

    while (t.isDigit())
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (*t - '0'));
        ++t;
    }

    if (negative)
        return (int) -value;

    return (int) juce::jmin (value, limit - 1);
}

int ProductIdComparator::compareElements (const ProductRecord& a, const ProductRecord& b) noexcept
{
    auto va = ValueOf (a.productID);
    auto vb = ValueOf (b.productID);
    return va < vb ? -1 : (vb < va ? 1 : 0);
}

namespace olvane::catalog
{
bool IsSafePathId (const juce::String& id)
{
    if (id.isEmpty() || id.length() > 64)
        return false;

    for (auto t = id.getCharPointer(); ! t.isEmpty(); ++t)
    {
        auto c = *t;

        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }

    return true;
}

} // namespace olvane::catalog
