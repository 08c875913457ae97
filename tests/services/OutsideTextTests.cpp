/*
 * Runs two tables of inputs through two functions, one turning bytes into text and the other
 * judging whether XML is fit to parse. A case pairs its input with whether it should be taken, and
 * the loops name the case whose result differs. The two tests share no state.
 */
#include "services/OutsideText.h"

#include <gtest/gtest.h>

#include <string>

TEST (OutsideText, OnlyWellFormedUTF8BecomesText)
{
    // A std::string because some cases hold zero bytes, which a plain C string would end at.
    struct Case { const char* what; std::string bytes; bool taken; };
    // The bytes ed 9f bf and ee 80 80 are U+D7FF and U+E000, the neighbours of the surrogates; f4
    // 8f bf bf is U+10FFFF, and f4 90 80 80 the value after it. The overlong c0 af would decode to
    // 2f, a slash, which takes one byte.
    const Case cases[] {
        { "ASCII", "plain", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true },
        { "the last code point", "\xf4\x8f\xbf\xbf", true },
        { "either side of the surrogates", "\xed\x9f\xbf\xee\x80\x80", true },
        { "zero bytes at the end only", std::string ("ab\0\0", 4), true },
        { "overlong two bytes", "\xc0\xaf", false },
        { "overlong two bytes, highest lead", "\xc1\xbf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "overlong four bytes", "\xf0\x80\x80\xaf", false },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead no sequence has", "\xf5\x80\x80\x80", false },
        { "a byte no text has", "a\xff", false },
        { "a lone continuation", "\x80", false },
        { "cut short", "\xe2\x82", false },
        { "a continuation missing inside", "\xe2\x28\xa1", false },
        { "a zero byte inside", std::string ("a\0b", 3), false },
    };

    for (const auto& c : cases)
    {
        const auto text = olvane::services::TextFromUTF8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text.has_value(), c.taken) << c.what;

        // c_str() stops at the first zero, so the text expected of "ab" and two zeros is "ab".
        if (text)
            EXPECT_EQ (text->toStdString(), std::string (c.bytes.c_str())) << c.what;
    }
}

TEST (OutsideText, EveryAmpersandBeginsAReferenceOfAPlainForm)
{
    struct Case { const char* what; const char* text; bool taken; };
    // The form counts, not the meaning: an nbsp reference is taken though the parser doesn't know
    // it, while an amp reference without its semicolon is refused.
    const Case cases[] {
        { "the five named ones", "<a t=\"&amp;&lt;&gt;&quot;&apos;\">&amp;</a>", true },
        { "decimal and hexadecimal", "<a>&#160;&#xA0;&#X1F600;</a>", true },
        { "a name the parser does not know", "<a>&nbsp;&ns_svg;&a.b-c:d;</a>", true },
        { "a name that runs into a tag", "<a>&<b>x\">&#x;</b></a>", false },
        { "the fuzz target's: a name over an element, then a bare hexadecimal reference",
          "<svg><text>&<switch>lic\">&#x;8a</text></svg>", false },
        { "no name", "<a>& b;</a>", false },
        { "a name never ended", "<a>&amp</a>", false },
        { "at the very end", "<a/>&", false },
        { "no digits", "<a>&#;&#x;</a>", false },
        { "hexadecimal too long", "<a>&#x123456789;</a>", false },
        { "decimal too long", "<a>&#1234567890123;</a>", false },
        { "hexadecimal not ended", "<a t=\"&#x41\"/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (olvane::services::IsParsableXml (juce::String::fromUTF8 (c.text), 8), c.taken) << c.what;
}
