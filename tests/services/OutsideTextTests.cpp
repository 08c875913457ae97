#include "services/OutsideText.h"

#include <gtest/gtest.h>

#include <string>

TEST (OutsideText, OnlyWellFormedUTF8BecomesText)
{
    struct Case { const char* what; std::string bytes; bool taken; };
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

        if (text)
            EXPECT_EQ (text->toStdString(), std::string (c.bytes.c_str())) << c.what;
    }
}
