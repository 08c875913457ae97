/*
 * Tells which order numbers need only the catalog record, and which of two names comes first.
 * CompareNames scans both texts for bytes outside ASCII: a plain pair is walked by
 * compareAsciiNaturally, which hands runs of digits to one of two helpers, and another pair goes
 * to JUCE. Nothing is kept between calls.
 */
#include "catalog/ProductSortOrders.h"

namespace ProductSortOrders
{
bool IsRecordOrder (int order) noexcept
{
    // Relies on the record orders being numbered 1 to 6 without a gap; a new one must fall in this
    // range and get its own case in GoesBefore.
    return order >= nameAToZ && order <= oldestFirst;
}

namespace
{
bool isAscii (const char* text) noexcept
{
    // Without the cast, a signed char would hold bytes from 0x80 up as negative numbers and the
    // test would miss them.
    for (; *text != 0; ++text)
        if ((unsigned char) *text >= 0x80)
            return false;

    return true;
}

bool isSpace (char c) noexcept              { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit (char c) noexcept              { return c >= '0' && c <= '9'; }
bool isLetterOrDigit (char c) noexcept      { return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char toUpper (char c) noexcept              { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; }

/** Two runs of digits without leading zeros: the longer is the larger, else the first
    difference counts. */
int compareDigitsRight (const char* s1, const char* s2) noexcept
{
    // bias remembers the first difference until the lengths are known: for "10" and "9" it becomes
    // -1, then the second run ends first and the answer is 1.
    for (int bias = 0;;)
    {
        auto c1 = *s1++, c2 = *s2++;
        auto digit1 = isDigit (c1), digit2 = isDigit (c2);

        if (! (digit1 || digit2))   return bias;
        if (! digit1)               return -1;
        if (! digit2)               return 1;

        if (c1 != c2 && bias == 0)
            bias = c1 < c2 ? -1 : 1;
    }
}

/** Two runs of digits of which one starts with a zero: compared as fractions. */
int compareDigitsLeft (const char* s1, const char* s2) noexcept
{
    for (;;)
    {
        auto c1 = *s1++, c2 = *s2++;
        auto digit1 = isDigit (c1), digit2 = isDigit (c2);

        if (! (digit1 || digit2))   return 0;
        if (! digit1)               return -1;
        if (! digit2)               return 1;
        if (c1 < c2)                return -1;
        if (c1 > c2)                return 1;
    }
}

/** JUCE's natural comparison, ignoring case, step for step, on ASCII texts. */
int compareAsciiNaturally (const char* s1, const char* s2) noexcept
{
    for (bool firstLoop = true;; firstLoop = false)
    {
        const auto space1 = isSpace (*s1), space2 = isSpace (*s2);

        // White space leading the names is skipped unseen; later on it counts, so "a b" goes
        // before "ab".
        if (! firstLoop && space1 != space2)
        {
            if (*s1 == 0)  return -1;
            if (*s2 == 0)  return 1;

            return space2 ? 1 : -1;
        }

        while (isSpace (*s1))  ++s1;
        while (isSpace (*s2))  ++s2;

        if (isDigit (*s1) && isDigit (*s2))
        {
            auto result = (*s1 == '0' || *s2 == '0') ? compareDigitsLeft (s1, s2) : compareDigitsRight (s1, s2);

            if (result != 0)
                return result;
        }

        // Equal runs of digits also arrive here, still unread, and are stepped through one
        // character at a time.
        auto c1 = *s1++, c2 = *s2++;

        if (c1 != c2)
        {
            c1 = toUpper (c1);
            c2 = toUpper (c2);
        }

        if (c1 == c2)
        {
            if (c1 == 0)
                return 0;
        }
        else
        {
            const auto alphaNum1 = isLetterOrDigit (c1), alphaNum2 = isLetterOrDigit (c2);

            // Punctuation and the end of a text go before letters and digits: "Pad" before "Pads".
            if (alphaNum2 && ! alphaNum1) return -1;
            if (alphaNum1 && ! alphaNum2) return 1;

            return c1 < c2 ? -1 : 1;
        }
    }
}
} // namespace

int CompareNames (const juce::String& a, const juce::String& b) noexcept
{
    auto* s1 = a.toRawUTF8();
    auto* s2 = b.toRawUTF8();

    if (isAscii (s1) && isAscii (s2))
        return compareAsciiNaturally (s1, s2);

    return a.compareNatural (b, false);
}
} // namespace ProductSortOrders
