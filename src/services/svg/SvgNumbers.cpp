// The numbers of an outside drawing as the program reads them, and as it writes them for JUCE's
// SVG parser: plain digits, separated, within maxNumber, so that JUCE's own number reader (which
// starts a number at a sign or a second point, and keeps an exponent in an int) reads exactly what
// the program measured.
#include "services/svg/SvgModel.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <string>

namespace olvane::services::svg
{
namespace
{
bool svgNumIsDigit (char c) noexcept    { return c >= '0' && c <= '9'; }
// Neither a space nor the letter e begins a number, so the loops of NumbersIn and FirstNumber step
// over such characters one at a time.
bool svgNumStarts (char c) noexcept     { return svgNumIsDigit (c) || c == '-' || c == '+' || c == '.'; }
bool svgNumIsSpace (char c) noexcept    { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

/** Reads one number at `at` (which starts one), as SVG writes numbers; moves past it. Nothing when
    the sign or point there starts no number. */
std::optional<double> svgReadNumber (const char*& at, const char* end)
{
    const char* p = at;
    const char* start = p;

    if (p < end && (*p == '-' || *p == '+'))
        ++p;

    const char* digitsStart = p;
    int intDigits = 0, fracDigits = 0;

    while (p < end && svgNumIsDigit (*p)) { ++p; ++intDigits; }

    const char* intEnd = p;

    if (p < end && *p == '.')
    {
        ++p;
        while (p < end && svgNumIsDigit (*p)) { ++p; ++fracDigits; }
    }

    if (intDigits + fracDigits == 0)
    {
        // At least one character is passed even when no number is found, since the loops that call
        // this would otherwise meet the same sign or point for ever. In "-+5" the minus is passed
        // alone and the next call reads 5.
        at = p > start ? p : start + 1;
        return std::nullopt;
    }

    long exponent = 0;

    if (p < end && (*p == 'e' || *p == 'E'))
    {
        // The exponent is tried with a second pointer, and p moves only once a digit is found. In
        // "2em" the number is 2 and reading goes on at the e; in "2e3" all three characters are
        // taken.
        const char* q = p + 1;
        bool negative = false;

        if (q < end && (*q == '-' || *q == '+'))
            negative = *q++ == '-';

        if (q < end && svgNumIsDigit (*q))
        {
            while (q < end && svgNumIsDigit (*q))
            {
                // The cap keeps a long run of exponent digits from overflowing, while the loop
                // still passes every digit. This exponent only decides between too large and too
                // small below; from_chars reads its own from the text.
                exponent = std::min (exponent * 10 + (*q - '0'), 100000L);
                ++q;
            }

            exponent = negative ? -exponent : exponent;
            p = q;
        }
    }

    at = p;

    // The digits without the sign, with their exponent.
    double value = 0.0;
    // from_chars accepts no leading plus, so it starts after the sign, which the return puts back.
    const auto [last, error] = std::from_chars (digitsStart, p, value, std::chars_format::general);
    juce::ignoreUnused (last);

    if (error == std::errc::result_out_of_range)
    {
        // from_chars gives the same error for a number too large and one too small, and leaves
        // value untouched. The integer digits from the first that is not zero, plus the exponent,
        // tell them apart: 1e400 gives 1 + 400 and becomes maxNumber, 1e-400 gives 1 - 400 and
        // becomes 0.
        int significant = 0;
        for (auto* i = digitsStart; i < intEnd && significant == 0; ++i)
            significant = *i != '0' ? (int) (intEnd - i) : 0;

        value = significant + exponent > 0 ? maxNumber : 0.0;
    }
    else if (error != std::errc() || ! std::isfinite (value))
    {
        value = 0.0;
    }

    value = juce::jlimit (-maxNumber, maxNumber, value);
    return *start == '-' ? -value : value;
}

// Holds the string whose bytes begin and end point into, so the pointers stay good while it lives.
// The order of the members matters: they are initialised as declared, begin from holder and end
// from begin.
struct SvgUtf8
{
    explicit SvgUtf8 (const juce::String& text) : holder (text), begin (text.toRawUTF8()), end (begin + std::strlen (begin)) {}
    juce::String holder;
    const char* begin;
    const char* end;
};
} // namespace

// Whatever starts no number is stepped over, units included: "10px-4.5.5" gives 10, -4.5 and 0.5.
// Reading stops as soon as `most` numbers are held.
std::vector<double> NumbersIn (const juce::String& text, size_t most)
{
    const SvgUtf8 s (text);
    std::vector<double> numbers;

    for (auto* p = s.begin; p < s.end && numbers.size() < most;)
    {
        if (! svgNumStarts (*p))
        {
            ++p;
            continue;
        }

        if (auto n = svgReadNumber (p, s.end))
            numbers.push_back (*n);
    }

    return numbers;
}

double FirstNumber (const juce::String& text, double otherwise)
{
    auto* p = text.toRawUTF8();
    auto* end = p + std::strlen (p);

    while (p < end)
    {
        if (! svgNumStarts (*p))
            ++p;
        else if (auto n = svgReadNumber (p, end))
            return *n;
    }

    return otherwise;
}

// A percentage is taken of `whole`, so "50%" of 200 is 100. An inch is 96 units, which makes
// "25.4mm" 96 as well. A unit not listed, such as px, leaves the number as it is.
double Length (const juce::String& text, double whole)
{
    const auto trimmed = text.trim();
    const auto n = FirstNumber (trimmed);
    const auto unit = trimmed.getLastCharacters (2);

    if (trimmed.length() <= 2)      return n;
    if (unit == "in")               return n * 96.0;
    if (unit == "mm")               return n * 96.0 / 25.4;
    if (unit == "cm")               return n * 96.0 / 2.54;
    if (unit == "pc")               return n * 15.0;
    if (unit.endsWithChar ('%'))    return n * 0.01 * whole;

    return n;
}

Transform TransformOf (const juce::String& text)
{
    Transform result;
    auto rest = text.trim();

    while (rest.isNotEmpty())
    {
        const auto open = rest.indexOfChar ('('), close = rest.indexOfChar (')');

        // Text that cannot be read ends the list here, as an unknown name does below; the steps
        // already composed are kept.
        if (open < 0 || close < open)
            break;

        // A comma between two transforms is left at the front of the next name, and would keep it
        // from matching.
        const auto name = rest.substring (0, open).trim().trimCharactersAtStart (", \t\r\n");
        const auto n = NumbersIn (rest.substring (open + 1, close), 6);
        // Numbers left out count as 0, so "translate(5)" moves by 5 and 0; scale instead uses its
        // only number for both directions.
        auto at = [&n] (size_t i) { return i < n.size() ? n[i] : 0.0; };
        const auto angle = juce::degreesToRadians (at (0));
        Transform step;

        // SVG lists a matrix by columns, Transform holds it by rows: "matrix(1 2 3 4 5 6)" becomes
        // 1 3 5 and 2 4 6. PlainTransform undoes this order. The moving parts of rotate keep its
        // centre still: "rotate(90 10 0)" moves by 10 and -10 after turning, and takes the point
        // 10, 0 to itself.
        if (name.equalsIgnoreCase ("matrix"))
            step = { at (0), at (2), at (4), at (1), at (3), at (5) };
        else if (name.equalsIgnoreCase ("translate"))
            step = { 1, 0, at (0), 0, 1, at (1) };
        else if (name.equalsIgnoreCase ("scale"))
            step = { at (0), 0, 0, 0, n.size() > 1 ? at (1) : at (0), 0 };
        else if (name.equalsIgnoreCase ("rotate"))
            step = { std::cos (angle), -std::sin (angle), at (1) - std::cos (angle) * at (1) + std::sin (angle) * at (2),
                     std::sin (angle), std::cos (angle), at (2) - std::sin (angle) * at (1) - std::cos (angle) * at (2) };
        else if (name.equalsIgnoreCase ("skewX"))
            step = { 1, std::tan (angle), 0, 0, 1, 0 };
        else if (name.equalsIgnoreCase ("skewY"))
            step = { 1, 0, 0, std::tan (angle), 1, 0 };
        else
            break;

        // A skew near 90 degrees has an enormous tangent, so each step is limited before it is
        // composed.
        for (auto* v : { &step.a, &step.b, &step.c, &step.d, &step.e, &step.f })
            *v = std::isfinite (*v) ? juce::jlimit (-maxNumber, maxNumber, *v) : 0.0;

        // The last transform in the text acts on a point first, so each new step goes before those
        // already read. "translate(10) scale(2)" takes x = 3 to 6 and then to 16.
        result = step.followedBy (result);
        rest = rest.substring (close + 1).trim();
    }

    return result;
}

namespace
{
/** Writes a number plainly into `text` (64 characters): where it ends. */
char* svgWritePlain (char* text, double n)
{
    n = std::isfinite (n) ? juce::jlimit (-maxNumber, maxNumber, n) : 0.0;

    // Zero must leave here, since its logarithm is minus infinity and has no int value.
    if (std::abs (n) < 1.0e-12)
    {
        *text = '0';
        return text + 1;
    }

    const auto magnitude = (int) std::floor (std::log10 (std::abs (n)));
    // About ten significant digits are kept: 1234.5 has magnitude 3 and gets 6 decimals. From 1e9
    // upwards there are none, and below 0.001 the limit of 12 holds.
    const auto decimals = juce::jlimit (0, 12, 9 - magnitude);
    // to_chars writes a point whatever the locale, and no terminating null: callers must use the
    // end returned.
    const auto [end, error] = std::to_chars (text, text + 63, n, std::chars_format::fixed, decimals);

    if (error != std::errc())
    {
        *text = '0';
        return text + 1;
    }

    auto* last = end;

    // Zeros are cut only behind a point, or 1200000000 would lose its own.
    if (decimals > 0)
    {
        while (last[-1] == '0')
            --last;

        if (last[-1] == '.')
            --last;
    }

    // What rounds to nothing is written without its sign.
    if (last - text == 2 && text[0] == '-' && text[1] == '0')
    {
        *text = '0';
        return text + 1;
    }

    return last;
}

void svgAppendPlain (std::string& out, double n)
{
    char text[64];
    out.append (text, svgWritePlain (text, n));
}
} // namespace

juce::String Plain (double n)
{
    char text[64];
    return juce::String (text, (size_t) (svgWritePlain (text, n) - text));
}

juce::String PlainList (const std::vector<double>& numbers)
{
    std::string written;
    written.reserve (numbers.size() * 8);

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        if (i > 0)
            written += ' ';

        svgAppendPlain (written, numbers[i]);
    }

    return juce::String (written.data(), written.size());
}

juce::String PlainTransform (const Transform& t)
{
    return "matrix(" + PlainList ({ t.a, t.d, t.b, t.e, t.c, t.f }) + ")";
}

// Writes the command letter before every group of numbers, so repeats become explicit: "M0 0 10
// 10-5.5.5z" becomes "M 0 0 L 10 10 L -5.5 0.5 z". At the first thing that cannot be read the rest
// is dropped and the whole groups before it are kept.
juce::String PlainPathData (const juce::String& data)
{
    const SvgUtf8 s (data);
    std::string out;
    out.reserve ((size_t) (s.end - s.begin) + 16);
    char command = 0;

    auto numbersOf = [] (char c) -> int
    {
        switch (c)
        {
            case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
            case 'H': case 'h': case 'V': case 'v': return 1;
            case 'C': case 'c': return 6;
            case 'S': case 's': case 'Q': case 'q': return 4;
            case 'A': case 'a': return 7;
            case 'Z': case 'z': return 0;
            default: return -1;
        }
    };

    for (auto* p = s.begin;;)
    {
        while (p < s.end && (svgNumIsSpace (*p)))
            ++p;

        if (p >= s.end)
            break;

        if (numbersOf (*p) >= 0)
        {
            // The letter is only remembered here and written with each group, so one without
            // numbers leaves nothing behind. Closing takes no numbers and is written at once.
            command = *p++;

            if (numbersOf (command) == 0)
                (out += command) += ' ';

            continue;
        }

        // Numbers before any command, or straight after a close, belong to nothing and end the
        // path.
        if (command == 0 || numbersOf (command) == 0 || ! svgNumStarts (*p))
            break;

        // One whole group of the command's numbers; an arc's flags are single digits.
        const auto groupStart = out.size();
        out += command;
        bool whole = true;

        for (int i = 0; i < numbersOf (command) && whole; ++i)
        {
            while (p < s.end && svgNumIsSpace (*p))
                ++p;

            // Flags may be run together with what follows: in "a5 5 0 0110 20" they are 0 and 1,
            // and the end point is 10, 20. Read as a number, "0110" would be 110.
            if ((command == 'A' || command == 'a') && (i == 3 || i == 4))
            {
                whole = p < s.end && (*p == '0' || *p == '1');

                if (whole)
                    (out += ' ') += *p++;

                continue;
            }

            const auto n = p < s.end && svgNumStarts (*p) ? svgReadNumber (p, s.end) : std::nullopt;
            whole = n.has_value();

            if (whole)
            {
                out += ' ';
                svgAppendPlain (out, *n);
            }
        }

        if (! whole)
        {
            // Takes back the letter and numbers of an unfinished group: "L 1 2 3" leaves "L 1 2".
            out.resize (groupStart);
            break;
        }

        out += ' ';

        // Pairs after a move are lines.
        if (command == 'M')
            command = 'L';
        else if (command == 'm')
            command = 'l';
    }

    while (! out.empty() && out.back() == ' ')
        out.pop_back();

    return juce::String (out.data(), out.size());
}
} // namespace olvane::services::svg
