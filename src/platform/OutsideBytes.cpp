#include "platform/OutsideBytes.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

    /** A walk of JSON's grammar with the bounds JUCE's parser needs, which also checks the UTF-8
        of strings (outside them the grammar takes ASCII alone). Containers recurse, at most
        maxJsonDepth deep. Given a value to fill, the walk builds it in the same pass (see
        ParseOutsideJson): the bytes are read once, never past their end, and not copied into a
        string for a parser first. */
    class OutsideJsonWalk
    {
    public:
        OutsideJsonWalk (const Byte* start, const Byte* stop) : p (start), end (stop) {}

        /** With result null the bytes are only checked. */
        bool document (juce::var* result)
        {
            skipSpace();

            if (p == end || (*p != '{' && *p != '['))
                return false;

            if (! value (0, result))
                return false;

            skipSpace();
            return p == end;
        }

    private:
        const Byte* p;
        const Byte* end;

        // The decoded text of a string with escapes, reused from string to string.
        std::string unescaped;

        // The property names met so far, by their bytes in the document: a page repeats the same
        // few names in each of its items, and JUCE's identifiers take a process-wide lock and a
        // search of every name in the process each time one is made from text.
        std::unordered_map<std::string_view, juce::Identifier> names;

        // Set by a number beyond what a double holds, for the container it stands in.
        bool beyondDouble = false;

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

        bool number (juce::var* out)
        {
            const bool negative = at ('-');

            if (negative)
                ++p;

            const auto* magnitude = p;
            const Byte* fraction = nullptr;
            const Byte* exponent = nullptr;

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

            const auto* integerEnd = p;

            if (at ('.'))
            {
                fraction = ++p;

                if (! isDigit())
                    return false;

                while (isDigit())
                    ++p;
            }

            if (at ('e') || at ('E'))
            {
                exponent = ++p;

                if (at ('+') || at ('-'))
                    ++p;

                if (! digits (9))
                    return false;
            }

            if (out == nullptr)
                return true;

            // A fraction or exponent makes a double, read correctly rounded from exactly the
            // bytes the walk took: the body may end right after them.
            if (fraction != nullptr || exponent != nullptr)
            {
                double read = 0.0;
                const auto [stop, error] = std::from_chars (reinterpret_cast<const char*> (magnitude),
                                                            reinterpret_cast<const char*> (p), read);

                if (error == std::errc::result_out_of_range)
                {
                    // Beyond what a double holds it is never an infinity: it reads as absent, so
                    // that every reader of it takes its own default (see members); below the
                    // smallest it is zero.
                    if (overflows (magnitude, integerEnd, fraction, exponent, p))
                    {
                        *out = juce::var();
                        beyondDouble = true;
                        return true;
                    }

                    read = 0.0;
                }
                else if (error != std::errc() || stop != reinterpret_cast<const char*> (p))
                {
                    return false;
                }

                *out = negative ? -read : read;
                return true;
            }

            // As JUCE's parser reads an integer: an int while its magnitude fits in 31 bits.
            juce::int64 whole = 0;

            for (const auto* d = magnitude; d != integerEnd; ++d)
                whole = whole * 10 + (*d - '0');

            const auto signedWhole = negative ? -whole : whole;
            *out = (whole >> 31) != 0 ? juce::var (signedWhole) : juce::var ((int) signedWhole);
            return true;
        }

        /** For a number a double cannot hold, between magnitude and stop: whether it is too large
            rather than too small, from the place of its first significant digit and its exponent
            (at most 9 digits). */
        static bool overflows (const Byte* magnitude, const Byte* integerEnd, const Byte* fraction,
                               const Byte* exponent, const Byte* stop) noexcept
        {
            juce::int64 place = 0;

            if (*magnitude != '0')
            {
                place = integerEnd - magnitude - 1;
            }
            else if (fraction != nullptr)
            {
                place = -1;

                for (auto* d = fraction; d != stop && *d == '0'; ++d)
                    --place;
            }

            if (exponent != nullptr)
            {
                const bool below = *exponent == '-';
                auto* d = exponent + ((*exponent == '-' || *exponent == '+') ? 1 : 0);
                juce::int64 power = 0;

                for (; d != stop; ++d)
                    power = power * 10 + (*d - '0');

                place += below ? -power : power;
            }

            return place > 0;
        }

        void appendUnescaped (juce::juce_wchar c)
        {
            if (c < 0x80)
            {
                unescaped.push_back ((char) c);
            }
            else if (c < 0x800)
            {
                unescaped.push_back ((char) (0xc0 | (c >> 6)));
                unescaped.push_back ((char) (0x80 | (c & 0x3f)));
            }
            else if (c < 0x10000)
            {
                unescaped.push_back ((char) (0xe0 | (c >> 12)));
                unescaped.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
                unescaped.push_back ((char) (0x80 | (c & 0x3f)));
            }
            else
            {
                unescaped.push_back ((char) (0xf0 | (c >> 18)));
                unescaped.push_back ((char) (0x80 | ((c >> 12) & 0x3f)));
                unescaped.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
                unescaped.push_back ((char) (0x80 | (c & 0x3f)));
            }
        }

        /** The four hex digits at from, or -1 where there are not four. */
        int hexQuad (const Byte* from) const noexcept
        {
            if (end - from < 4)
                return -1;

            int code = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) from[i]);

                if (digit < 0)
                    return -1;

                code = code * 16 + digit;
            }

            return code;
        }

        /** A string, from its opening quote. Given text, its content: a view of the document's
            bytes when it holds no escape, else of the decoded copy. */
        bool string (std::string_view* text)
        {
            ++p;   // the opening quote
            const auto* start = p;
            bool escapes = false;

            if (text != nullptr)
                unescaped.clear();

            while (p != end)
            {
                const auto c = *p;

                if (c == '"')
                {
                    if (text != nullptr)
                        *text = escapes ? std::string_view (unescaped)
                                        : std::string_view (reinterpret_cast<const char*> (start), (size_t) (p - start));

                    ++p;
                    return true;
                }

                if (c < 0x20)
                    return false;

                if (c >= 0x80)
                {
                    const auto length = outsideSequenceLength (p, end);

                    if (length == 0)
                        return false;

                    if (escapes)
                        unescaped.append (reinterpret_cast<const char*> (p), length);

                    p += length;
                    continue;
                }

                if (c != '\\')
                {
                    if (escapes)
                        unescaped.push_back ((char) c);

                    ++p;
                    continue;
                }

                if (text != nullptr && ! escapes)
                {
                    escapes = true;
                    unescaped.assign (reinterpret_cast<const char*> (start), (size_t) (p - start));
                }

                if (++p == end)
                    return false;

                const auto escaped = *p++;
                juce::juce_wchar decoded = escaped;

                if (escaped == 'u')
                {
                    const auto code = hexQuad (p);

                    // JUCE's parser takes a zero character for the end of the text.
                    if (code <= 0)
                        return false;

                    p += 4;
                    decoded = (juce::juce_wchar) code;

                    // A character above U+FFFF comes as two escaped halves; a half without its
                    // partner is U+FFFD, as JSON readers take it.
                    if (code >= 0xd800 && code <= 0xdfff)
                    {
                        decoded = 0xfffd;

                        if (code <= 0xdbff && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                        {
                            const auto low = hexQuad (p + 2);

                            if (low >= 0xdc00 && low <= 0xdfff)
                            {
                                decoded = (juce::juce_wchar) (0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00));
                                p += 6;
                            }
                        }
                    }
                }
                else
                {
                    switch (escaped)
                    {
                        case '"': case '\\': case '/':  break;
                        case 'b':  decoded = '\b'; break;
                        case 'f':  decoded = '\f'; break;
                        case 'n':  decoded = '\n'; break;
                        case 'r':  decoded = '\r'; break;
                        case 't':  decoded = '\t'; break;
                        case 'a':  decoded = '\a'; break;

                        default:
                            return false;
                    }
                }

                if (escapes)
                    appendUnescaped (decoded);
            }

            return false;
        }

        static juce::String textOf (std::string_view text)
        {
            return juce::String::fromUTF8 (text.data(), (int) text.size());
        }

        /** The property name, an identifier made once per parse for each name; JUCE's parser
            refuses an empty one. */
        bool name (juce::Identifier& result, std::string_view text, bool inDocument)
        {
            if (text.empty())
                return false;

            if (! inDocument)
            {
                result = juce::Identifier (textOf (text));
                return true;
            }

            auto known = names.find (text);

            if (known == names.end())
                known = names.emplace (text, juce::Identifier (textOf (text))).first;

            result = known->second;
            return true;
        }

        bool members (int depth, char closing, juce::var* out)
        {
            ++p;   // the opening bracket

            juce::DynamicObject* object = nullptr;
            juce::Array<juce::var>* array = nullptr;

            if (out != nullptr)
            {
                if (closing == '}')
                {
                    object = new juce::DynamicObject();
                    *out = juce::var (object);
                }
                else
                {
                    *out = juce::var (juce::Array<juce::var>());
                    array = out->getArray();
                }
            }

            skipSpace();

            if (at (closing))
            {
                ++p;
                return true;
            }

            for (;;)
            {
                skipSpace();
                juce::Identifier property;

                if (closing == '}')
                {
                    if (! at ('"'))
                        return false;

                    std::string_view text;
                    const auto* start = p + 1;

                    if (! string (out != nullptr ? &text : nullptr))
                        return false;

                    if (out != nullptr
                        && ! name (property, text, text.data() == reinterpret_cast<const char*> (start)))
                        return false;

                    skipSpace();

                    if (! at (':'))
                        return false;

                    ++p;
                }

                if (out == nullptr)
                {
                    if (! value (depth, nullptr))
                        return false;
                }
                else
                {
                    juce::var item;

                    if (! value (depth, &item))
                        return false;

                    // A member whose number a double cannot hold is left out; an item of an
                    // array is null, which keeps the places of the items after it.
                    const auto leftOut = std::exchange (beyondDouble, false);

                    if (object == nullptr)
                        array->add (std::move (item));
                    else if (! leftOut)
                        object->getProperties().set (property, std::move (item));
                }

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

        bool value (int depth, juce::var* out)
        {
            skipSpace();

            if (p == end)
                return false;

            switch (*p)
            {
                case '{':   return depth < maxJsonDepth && members (depth + 1, '}', out);
                case '[':   return depth < maxJsonDepth && members (depth + 1, ']', out);

                case '"':
                {
                    std::string_view text;

                    if (! string (out != nullptr ? &text : nullptr))
                        return false;

                    if (out != nullptr)
                        *out = textOf (text);

                    return true;
                }

                case 't':   return word ("true") && (out == nullptr || (*out = true, true));
                case 'f':   return word ("false") && (out == nullptr || (*out = false, true));
                case 'n':   return word ("null");
                default:    return number (out);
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
    return OutsideJsonWalk (bytes, bytes + size).document (nullptr);
}

juce::var ParseOutsideJson (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    // One pass checks the bytes as IsParsableJson does and builds the value; a fault anywhere
    // leaves nothing, never a half-built value.
    auto* bytes = static_cast<const Byte*> (data);
    juce::var result;

    if (! OutsideJsonWalk (bytes, bytes + size).document (&result))
        return {};

    return result;
}

} // namespace olvane::platform
