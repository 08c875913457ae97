/*
 * Reads product IDs as numbers for ordering and comparison, and tests IDs for use in file names.
 * Both number readings share leadingNumber and differ only in what they do with a number beyond 32
 * bits: ValueOf clamps it, TryValueOf refuses it.
 */
#include "catalog/ProductIdComparator.h"

#include <limits>

namespace
{
/** The ID's leading decimal number, accumulated in 64 bits and held just past the 32-bit range,
    so an overlong ID can neither overflow nor pass for a number that fits. */
juce::int64 leadingNumber (const juce::String& productID) noexcept
{
    auto t = productID.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*t == '-' || *t == '+')
    {
        negative = (*t == '-');
        ++t;
    }

    // The limit is 2147483649, so that its negative, -2147483649, also lies below the smallest
    // int. Applied at each digit, it keeps value * 10 + 9 far inside 64 bits.
    constexpr juce::int64 beyond = (juce::int64) std::numeric_limits<int>::max() + 2;
    juce::int64 value = 0;

    while (t.isDigit())
    {
        value = juce::jmin (beyond, value * 10 + (juce::int64) (*t - '0'));
        ++t;
    }

    return negative ? -value : value;
}
} // namespace

int ProductIdComparator::ValueOf (const juce::String& productID) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               leadingNumber (productID));
}

bool ProductIdComparator::TryValueOf (const juce::String& productID, int& value) noexcept
{
    auto number = leadingNumber (productID);

    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;

    value = (int) number;
    return true;
}

int ProductIdComparator::compareElements (const ProductRecord& a, const ProductRecord& b) noexcept
{
    auto va = ValueOf (a.productID);
    auto vb = ValueOf (b.productID);
    // Compared rather than subtracted, as the difference of two ints can overflow.
    return va < vb ? -1 : (vb < va ? 1 : 0);
}

namespace olvane::catalog
{
bool IsSafePathId (const juce::String& id)
{
    if (id.isEmpty() || id.length() > 64)
        return false;

    // Explicit ASCII ranges keep accented and other non-ASCII letters out, whatever the locale.
    for (auto t = id.getCharPointer(); ! t.isEmpty(); ++t)
    {
        auto c = *t;

        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }

    return true;
}

} // namespace olvane::catalog
