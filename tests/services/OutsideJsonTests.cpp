#include "services/OutsideJson.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string outsideJsonNested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}
} // namespace

TEST (OutsideJson, NumbersAndNestingBeyondWhatJucesParserHoldsAreRefused)
{
    const auto digits = [] (int n) { return std::string ((size_t) n, '7'); };

    struct Case { const char* what; std::string text; bool parsed; };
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
        EXPECT_EQ (value.isVoid(), ! c.parsed);
    }

    // What passes comes back whole: the largest integers and JUCE's own escapes included.
    const std::string text = R"({"n": -999999999999999999, "s": "\a\/\ud83d\ude00"})";
    const auto value = olvane::services::ParseOutsideJson (text.data(), text.size());
    EXPECT_EQ ((juce::int64) value["n"], -999999999999999999LL);
    EXPECT_EQ (value["s"].toString().length(), 4);
}
