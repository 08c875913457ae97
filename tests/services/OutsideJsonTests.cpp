/*
 * Checks the reader for JSON that comes from outside the program: what it refuses, that it stays
 * within the bytes it is given, and that its values are exactly right. IsParsableJson and
 * ParseOutsideJson get the same bytes and must agree, a void result standing for a refusal. For
 * the values, outsideJsonForm turns a result into one line of text, and a script run by python3
 * writes the same form for the same documents. The two are then compared as strings, so the
 * function and the script must change together.
 */
#include "services/OutsideJson.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A depth of 3 gives "[[[]]]", which is valid JSON at any depth, so only the limit on nesting can
// refuse it.
std::string outsideJsonNested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}
} // namespace

TEST (OutsideJson, NumbersAndNestingBeyondWhatJucesParserHoldsAreRefused)
{
    const auto digits = [] (int n) { return std::string ((size_t) n, '7'); };

    struct Case { const char* what; std::string text; bool parsed; };
    // The limit on whole digits goes by their count: 19 sevens, about 7.8e18, would still fit an
    // int64 but are refused. Digits after the point are not limited this way, as the 400 there
    // pass. The unclosed 200000 brackets must be refused without running out of stack.
    const Case cases[] {
        { "an object", R"( {"a": [1, -2.5e-3, "x\u00e9\n", true, false, null], "b": {}} )", true },
        { "18 digits", "[" + digits (18) + "]", true },
        { "19 digits", "[" + digits (19) + "]", false },
        { "400 digits", "[" + digits (400) + "]", false },
        { "400 digits before a point", "[" + digits (400) + ".5]", false },
        { "a long fraction", "[0." + digits (400) + "]", true },
        { "an exponent of 9 digits", "[1e-" + digits (9) + "]", true },
        { "an exponent of 10 digits", "[1e" + digits (10) + "]", false },
        { "a long exponent", R"({"a": 1e999999999999})", false },
        { "64 levels", outsideJsonNested (64), true },
        { "65 levels", outsideJsonNested (65), false },
        { "deep brackets", std::string (200000, '['), false },
        { "a minus before no digit", "[- 1]", false },
        { "a leading zero", "[01]", false },
        { "a zero character escaped", R"(["a\u0000b"])", false },
        { "a raw control character", "[\"a\x01\"]", false },
        { "not UTF-8 inside a string", "[\"\xc0\xaf\"]", false },
        { "text after the value", "{} x", false },
        { "a bare value", "5", false },
        { "nothing", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (olvane::services::IsParsableJson (c.text.data(), c.text.size()), c.parsed);
        const auto value = olvane::services::ParseOutsideJson (c.text.data(), c.text.size());
        // Void can only mean a refusal here, because a bare null is no object or array and is
        // refused as well.
        EXPECT_EQ (value.isVoid(), ! c.parsed);
    }

    // What passes comes back whole: the largest integers and JUCE's own escapes included.
    const std::string text = R"({"n": -999999999999999999, "s": "\a\/\ud83d\ude00"})";
    const auto value = olvane::services::ParseOutsideJson (text.data(), text.size());
    // Eighteen nines are the largest whole number the digit limit lets through. A double could not
    // hold them exactly, so the value must have come back as an integer.
    EXPECT_EQ ((juce::int64) value["n"], -999999999999999999LL);
    EXPECT_EQ (value["s"].toString(), juce::String::fromUTF8 ("\a/\xf0\x9f\x98\x80"));
}

TEST (OutsideJson, EveryCutOfADocumentIsReadWithinItsBytes)
{
    // A body sized exactly, as the store client and the file readers hand it over, cut anywhere:
    // after a number above all, whose reader must not look at the byte after it.
    const std::string document = R"({"a": [9.99, 1e5, -2.5E-3, 0.5e+2, 7, -0, "\ud83d\ude00", true, null], "price": 9.99})";

    // The document is an object whose closing brace is its last byte, so each shorter cut is
    // incomplete and must be refused. Only the full size parses.
    for (size_t size = 1; size <= document.size(); ++size)
    {
        SCOPED_TRACE (document.substr (0, size));
        // The block on the heap has exactly size bytes and no terminating zero, so a memory
        // checker such as AddressSanitizer can report a read of even one byte beyond the cut.
        const std::unique_ptr<char[]> body (new char[size]);
        std::memcpy (body.get(), document.data(), size);
        EXPECT_EQ (olvane::services::ParseOutsideJson (body.get(), size).isVoid(), size != document.size());
        EXPECT_EQ (olvane::services::IsParsableJson (body.get(), size), size == document.size());
    }
}

namespace
{
/** A value as a line of text that says its kinds and contents exactly: "i:" an int, "I:" an int64,
    "d:" a double's bits, "s:" a string's UTF-8 bytes in hex, void as "null". */
std::string outsideJsonForm (const juce::var& value)
{
    // Hex keeps commas, equals signs, quotes and line breaks of a text out of the form, where they
    // could be taken for its own separators or split its line.
    const auto hexOf = [] (const juce::String& text)
    {
        std::string out = "s:";
        char digits[3];

        for (auto* c = text.toRawUTF8(); *c != 0; ++c)
        {
            // Without the cast to unsigned char, a byte such as 0xc3 would be negative where char
            // is signed and print as ffffffc3, cut to "ff" by the buffer.
            std::snprintf (digits, sizeof (digits), "%02x", (unsigned) (unsigned char) *c);
            out += digits;
        }

        return out;
    };

    if (value.isVoid())     return "null";
    if (value.isBool())     return (bool) value ? "true" : "false";
    if (value.isInt())      return "i:" + std::to_string ((int) value);
    if (value.isInt64())    return "I:" + std::to_string ((juce::int64) value);
    if (value.isString())   return hexOf (value.toString());

    if (value.isDouble())
    {
        const double number = value;
        juce::uint64 bits = 0;
        // Comparing bits shows what == or rounded text would hide: a last digit that is off, or
        // the sign of zero, where 0.0 gives d:0000000000000000 and -0.0 gives d:8000000000000000.
        std::memcpy (&bits, &number, sizeof (bits));
        char text[24];
        std::snprintf (text, sizeof (text), "d:%016llx", (unsigned long long) bits);
        return text;
    }

    std::string out;

    if (auto* items = value.getArray())
    {
        for (auto& item : *items)
            out += (out.empty() ? "" : ",") + outsideJsonForm (item);

        return "[" + out + "]";
    }

    if (auto* object = value.getDynamicObject())
    {
        // The properties are written in the order the object holds them, so their order is
        // compared too. The object {"a": 1} becomes {s:61=i:1}.
        for (auto& property : object->getProperties())
            out += (out.empty() ? "" : ",") + hexOf (property.name.toString()) + "=" + outsideJsonForm (property.value);

        return "{" + out + "}";
    }

    // The script writes no such form, so a value of another kind shows up as a difference.
    return "?";
}

/** Python's json reading each document, each result as outsideJsonForm writes ours: a half of a
    UTF-16 pair without its partner as U+FFFD, an infinity left out of an object and null in an
    array. Nothing when there is no python3. */
std::optional<std::vector<std::string>> outsideJsonReadByPython (const std::vector<std::string>& documents)
{
    juce::File python;

    // The first python3 on the PATH wins, as in a shell: once one is found, the later ones leave
    // it in place. Empty and relative entries are passed over, since a juce::File needs an
    // absolute path.
    for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile ("python3").existsAsFile())
            python = python == juce::File() ? juce::File (folder).getChildFile ("python3") : python;

    if (python == juce::File())
        return std::nullopt;

    const auto documentsFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("outside-json", {}, false);
    documentsFolder.createDirectory();
    // Set up before the first file is written, so the folder goes on each of the returns below.
    const juce::ScopeGuard removeDocuments { [&] { documentsFolder.deleteRecursively(); } };

    // The script sorts the names as text, and the padding makes that the order of the documents:
    // 000009 comes before 000010, while "10" would come before "9".
    for (size_t i = 0; i < documents.size(); ++i)
        documentsFolder.getChildFile (juce::String (i).paddedLeft ('0', 6)).replaceWithData (documents[i].data(), documents[i].size());

    const auto script = documentsFolder.getChildFile ("read.py");
    // The script must tell kinds apart as outsideJsonForm does. It tests True and False before
    // int, because a Python bool is an int as well. It writes "i:" only for magnitudes below
    // 2**31, so -2147483648 is expected as an int64 although an int could hold it. Taking only
    // names made of digits keeps read.py itself out of the documents.
    script.replaceWithText (R"PY(
import json, os, re, struct, sys
lone = re.compile('[\ud800-\udfff]')
def text(s):
    return 's:' + lone.sub('\ufffd', s).encode('utf-8').hex()
def form(v):
    if v is None: return 'null'
    if v is True: return 'true'
    if v is False: return 'false'
    if isinstance(v, int): return ('i:' if abs(v) < 2**31 else 'I:') + str(v)
    if isinstance(v, float):
        if v in (float('inf'), float('-inf')): return 'null'
        return 'd:%016x' % struct.unpack('<Q', struct.pack('<d', v))[0]
    if isinstance(v, str): return text(v)
    if isinstance(v, list): return '[' + ','.join(form(x) for x in v) + ']'
    return '{' + ','.join(text(k) + '=' + form(x) for k, x in v.items() if x not in (float('inf'), float('-inf'))) + '}'
folder = sys.argv[1]
for name in sorted(n for n in os.listdir(folder) if n.isdigit()):
    with open(os.path.join(folder, name), 'rb') as f:
        print(form(json.loads(f.read().decode('utf-8'))))
)PY");

    juce::ChildProcess process;

    if (! process.start (juce::StringArray { python.getFullPathName(), script.getFullPathName(), documentsFolder.getFullPathName() },
                         juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto output = process.readAllProcessOutput();

    // A script that started but failed gives an empty list, not nullopt: the caller's check of the
    // size then fails, where nullopt would only skip the test.
    if (process.getExitCode() != 0)
        return std::vector<std::string> {};

    std::vector<std::string> lines;

    // Each document takes one line of output. Without trimEnd the last line break would add an
    // empty line and the count would no longer match.
    for (auto& line : juce::StringArray::fromLines (output.trimEnd()))
        lines.push_back (line.toStdString());

    return lines;
}

/** Numbers in every form JSON writes, from a fixed seed: up to 18 digits before the point, long
    fractions, runs of zeros, exponents up to 999 either way. */
std::string outsideJsonNumbers (int count)
{
    // The fixed seed brings the same numbers again on the next run, so a failure can be repeated.
    juce::Random random (92);
    std::string out = "[";

    const auto digitsOf = [&random] (int length, bool zeros)
    {
        std::string digits;

        // With zeros set, a digit is 0 outright two times in three and otherwise drawn from 0 to
        // 9, so about seven in ten are zeros and long runs of them appear.
        for (int i = 0; i < length; ++i)
            digits += (char) ('0' + (zeros && random.nextInt (3) != 0 ? 0 : random.nextInt (10)));

        return digits;
    };

    for (int i = 0; i < count; ++i)
    {
        std::string number = random.nextBool() ? "-" : "";
        const auto whole = random.nextInt (19);
        // The first digit is drawn from 1 to 9 because JSON allows no leading zero. With whole at
        // most 18, the number stays within the digits the reader accepts.
        number += whole == 0 ? std::string ("0") : (char) ('1' + random.nextInt (9)) + digitsOf (whole - 1, random.nextBool());

        // At least one digit follows the point, since "1." is not JSON. A number without whole
        // digits always gets a fraction, such as 0.05.
        if (whole == 0 || random.nextBool())
            number += "." + digitsOf (1 + random.nextInt (random.nextBool() ? 40 : 400), random.nextBool());

        // Exponents reach beyond the range of a double on both sides. The overflowing numbers must
        // come out as null, which keeps the later items of the array in their places.
        if (random.nextInt (3) != 0)
            number += std::string (random.nextBool() ? "e" : "E") + (random.nextBool() ? "-" : random.nextBool() ? "+" : "")
                      + std::to_string (random.nextInt (random.nextBool() ? 1000 : 30));

        out += (i == 0 ? "" : ",") + number;
    }

    return out + "]";
}
} // namespace

TEST (OutsideJson, ReadsWhatPythonsJsonReads)
{
    // The whole numbers in the first document sit on either side of the border between int and
    // int64, and 9007199254740993 is one that a double cannot hold.
    std::vector<std::string> documents {
        R"({"n": [0, -0, 7, -7, 2147483647, 2147483648, -2147483647, -2147483648, 999999999999999999, -999999999999999999, 9007199254740993]})",
        // Correctly rounded, where JUCE's reader is off: zero with any exponent, subnormals, long
        // fractions, more than 17 significant digits, halfway cases.
        R"([0e400, 0.0e-400, -0E+999999999, 1e-320, -1e-320, 0.0000000000000000000001, 4.9e-324, 2.4703282292062328e-324,
            2.4703282292062327e-324, 1e-400, 2.2250738585072011e-308, 2.2250738585072014e-308, 1.7976931348623157e308,
            1.7976931348623158e308, 3.141592653589793238462643383279, 123456789012345678.25, 9007199254740993.0,
            8.98846567431157953864652595394512365e307, 0.1, 0.5, -0.0, 1e5, 1E+5, -1.5e-3, 1e23, 5e-324, 1.0,
            7.2057594037927933e16, 0.30000000000000004, 999999999999999999e-1])",
        // Beyond what a double holds: never an infinity, but left out, so that its reader takes its
        // default; null in an array, which keeps the places of the items after it.
        R"({"big": 1e400, "small": -1.7976931348623159e308, "far": 0.000001e999999999, "in": [1e309, 2],
            "inner": {"big": 1e400}, "after": {"a": [{"b": 1e400}], "c": 1}, "kept": 1})",
        // Characters above U+FFFF as escaped pairs, and halves without their partner.
        R"({"pair": "\ud83d\ude00", "upper": "\uD834\uDD1E", "two": "\ud83d\ude00\ud83d\ude00x", "lone high": "\ud83dx",
            "lone low": "\ude00", "high at the end": "a\ud83d", "high, high, low": "\ud83d\ud83d\ude00", "low, high": "\ude00\ud83d",
            "high and an escape": "\ud83d\n", "high and an é": "\ud83d\u00e9", "raw": "😀 café", "mixed": "é\u00e9é\n€",
            "\ud83d\ude00 name": 1, "\ud800 name": 2})",
        R"({"plain": "text", "empty": "", "escapes": "\"\\\/\b\f\n\r\t", "nul-free \u0001\u001f": "\u007f\u0080\u07ff\u0800\uffff"})",
        R"({"k\u00e9y": 1, "kéy": 2, "dup": 1, "other": true, "dup": false, "dup": null})",
        R"([[], {}, [[[]]], {"a": {"b": {"c": []}}}, true, false, null])",
        " \r\n\t[ 1 , \"a\" , { } ] \n",
        R"({"data": [{"id": "p1", "name": "One", "price": 9.99, "tags": ["a", "b"]},
                     {"id": "p2", "name": "Two", "price": 0, "tags": []}],
            "meta": {"current_page": 1, "last_page": 2}})",
        outsideJsonNumbers (3000),
    };

    const auto python = outsideJsonReadByPython (documents);

    if (! python.has_value())
        GTEST_SKIP() << "no python3 to compare with";

    // This must stop the test, because the loop uses the index of a document for the script's
    // lines as well.
    ASSERT_EQ (python->size(), documents.size());

    for (size_t i = 0; i < documents.size(); ++i)
    {
        SCOPED_TRACE (documents[i].substr (0, 200));
        const auto ours = olvane::services::ParseOutsideJson (documents[i].data(), documents[i].size());
        ASSERT_FALSE (ours.isVoid());
        const auto form = outsideJsonForm (ours);

        if (form == (*python)[i])
            continue;

        // Name the first item that differs rather than two long lines.
        size_t at = 0;

        // The script's line may be the shorter one. Reading a std::string at its size gives a zero
        // character, which the form never contains, so the loop stops there at the latest.
        while (at < form.size() && form[at] == (*python)[i][at])
            ++at;

        // Shows up to 60 characters before the difference and 160 in all. The position never
        // passes the end of either string, so substr cannot throw.
        ADD_FAILURE() << "ours:   ..." << form.substr (at < 60 ? 0 : at - 60, 160) << "\npython: ..." << (*python)[i].substr (at < 60 ? 0 : at - 60, 160);
    }
}
