#include "platform/OutsideBytes.h"

#include <cstdint>
#include <limits>

namespace olvane::platform
{
namespace
{
    using Byte = std::uint8_t;

    bool outsideIsContinuation (Byte b) noexcept   { return (b & 0xc0) == 0x80; }

    /** The length of the well-formed sequence at p, or 0. The second byte's range is what keeps
        out overlong forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4). */
    size_t outsideSequenceLength (const Byte* p, const Byte* end) noexcept
    {
        const auto lead = p[0];

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        Byte low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)        length = 2;
        else if (lead == 0xe0)                   { length = 3; low = 0xa0; }
        else if (lead == 0xed)                   { length = 3; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)   length = 3;
        else if (lead == 0xf0)                   { length = 4; low = 0x90; }
        else if (lead == 0xf4)                   { length = 4; high = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3)   length = 4;
        else                                     return 0;

        if ((size_t) (end - p) < length || p[1] < low || p[1] > high)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (! outsideIsContinuation (p[i]))
                return 0;

        return length;
    }

    /** A walk of JSON's grammar with the bounds JUCE's parser needs. Containers recurse, at most
        maxJsonDepth deep. */
    class OutsideJsonWalk
    {
    public:
        OutsideJsonWalk (const Byte* start, const Byte* stop) : p (start), end (stop) {}

        bool document()
        {
            skipSpace();

            if (p == end || (*p != '{' && *p != '['))
                return false;

            if (! value (0))
                return false;

            skipSpace();
            return p == end;
        }

    private:
        const Byte* p;
        const Byte* end;

        bool at (char c) const noexcept     { return p != end && *p == (Byte) c; }
        bool isDigit() const noexcept       { return p != end && *p >= '0' && *p <= '9'; }

        void skipSpace() noexcept
        {
            while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                ++p;
        }

        bool word (const char* text) noexcept
        {
            for (; *text != 0; ++text, ++p)
                if (! at (*text))
                    return false;

            return true;
        }

        /** Digits, at least one and at most maxDigits of them. */
        bool digits (int maxDigits) noexcept
        {
            int count = 0;

            for (; isDigit(); ++p)
                if (++count > maxDigits)
                    return false;

            return count > 0;
        }

        bool number() noexcept
        {
            if (at ('-'))
                ++p;

            // JSON writes no leading zero; a lone zero may begin a fraction or exponent.
            if (at ('0'))
            {
                ++p;

                if (isDigit())
                    return false;
            }
            else if (! digits (18))
            {
                return false;
            }

            if (at ('.'))
            {
                ++p;

                if (! isDigit())
                    return false;

                while (isDigit())
                    ++p;
            }

            if (at ('e') || at ('E'))
            {
                ++p;

                if (at ('+') || at ('-'))
                    ++p;

                return digits (9);
            }

            return true;
        }

        bool string() noexcept
        {
            ++p;   // the opening quote

            while (p != end)
            {
                const auto c = *p++;

                if (c == '"')
                    return true;

                if (c < 0x20)
                    return false;

                if (c != '\\')
                    continue;

                if (p == end)
                    return false;

                const auto escaped = *p++;

                if (escaped == 'u')
                {
                    int code = 0;

                    for (int i = 0; i < 4; ++i, ++p)
                    {
                        const auto digit = p == end ? -1 : juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);

                        if (digit < 0)
                            return false;

                        code = code * 16 + digit;
                    }

                    // JUCE's parser takes a zero character for the end of the text.
                    if (code == 0)
                        return false;
                }
                else
                {
                    switch (escaped)
                    {
                        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': case 'a':
                            break;

                        default:
                            return false;
                    }
                }
            }

            return false;
        }

        bool members (int depth, char closing)
        {
            ++p;   // the opening bracket
            skipSpace();

            if (at (closing))
            {
                ++p;
                return true;
            }

            for (;;)
            {
                skipSpace();

                if (closing == '}')
                {
                    if (! at ('"') || ! string())
                        return false;

                    skipSpace();

                    if (! at (':'))
                        return false;

                    ++p;
                }

                if (! value (depth))
                    return false;

                skipSpace();

                if (at (','))
                {
                    ++p;
                    continue;
                }

                if (! at (closing))
                    return false;

                ++p;
                return true;
            }
        }

        bool value (int depth)
        {
            skipSpace();

            if (p == end)
                return false;

            switch (*p)
            {
                case '{':   return depth < maxJsonDepth && members (depth + 1, '}');
                case '[':   return depth < maxJsonDepth && members (depth + 1, ']');
                case '"':   return string();
                case 't':   return word ("true");
                case 'f':   return word ("false");
                case 'n':   return word ("null");
                default:    return number();
            }
        }
    };
} // namespace

bool IsStrictUTF8 (const void* data, size_t size)
{
    if (size == 0)
        return true;

    if (data == nullptr)
        return false;

    auto* p = static_cast<const Byte*> (data);
    const auto* end = p + size;

    while (p != end)
    {
        const auto length = outsideSequenceLength (p, end);

        if (length == 0)
            return false;

        p += length;
    }

    return true;
}

bool IsParsableJson (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! IsStrictUTF8 (data, size))
        return false;

    auto* bytes = static_cast<const Byte*> (data);
    return OutsideJsonWalk (bytes, bytes + size).document();
}

juce::var ParseOutsideJson (const void* data, size_t size)
{
    if (! IsParsableJson (data, size))
        return {};

    juce::var result;

    if (juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size), result).failed())
        return {};

    return result;
}

} // namespace olvane::platform
