#include "services/OutsideJson.h"

#include <gtest/gtest.h>

#include <cstring>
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

namespace
{
/** Whether two values hold the same kinds and contents, member by member in order. */
bool outsideJsonSame (const juce::var& a, const juce::var& b)
{
    if (a.isVoid() != b.isVoid() || a.isBool() != b.isBool() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64()
        || a.isDouble() != b.isDouble() || a.isString() != b.isString() || a.isArray() != b.isArray()
        || (a.getDynamicObject() != nullptr) != (b.getDynamicObject() != nullptr))
        return false;

    if (auto* items = a.getArray())
    {
        auto* others = b.getArray();

        if (items->size() != others->size())
            return false;

        for (int i = 0; i < items->size(); ++i)
            if (! outsideJsonSame (items->getReference (i), others->getReference (i)))
                return false;

        return true;
    }

    if (auto* object = a.getDynamicObject())
    {
        auto& properties = object->getProperties();
        auto& others = b.getDynamicObject()->getProperties();

        if (properties.size() != others.size())
            return false;

        for (int i = 0; i < properties.size(); ++i)
            if (properties.getName (i) != others.getName (i) || ! outsideJsonSame (*properties.getVarPointerAt (i), *others.getVarPointerAt (i)))
                return false;

        return true;
    }

    if (a.isDouble())
    {
        const double x = a, y = b;
        return std::memcmp (&x, &y, sizeof (x)) == 0;
    }

    return a.isString() ? a.toString().toStdString() == b.toString().toStdString() : a == b;
}
} // namespace

TEST (OutsideJson, WhatPassesParsesToWhatJucesParserMakesOfIt)
{
    const char* const documents[] {
        R"({"n": [0, -0, 7, -7, 2147483647, 2147483648, -2147483647, -2147483648, 999999999999999999, -999999999999999999]})",
        R"([0.5, -0.0, 1e5, 1E+5, -1.5e-3, 0.1, 1.7976931348623157e308, 4.9e-324, 3.141592653589793238462643383279, 123456789012345678.25])",
        R"({"plain": "text", "empty": "", "accented": "caf\u00e9 café", "pair": "\ud83d\ude00", "lone": "\udc00x",
            "escapes": "\"\\\/\b\f\n\r\t\a", "mixed": "é\u00e9é\n€"})",
        R"({"k\u00e9y": 1, "kéy": 2, "dup": 1, "other": true, "dup": false, "dup": null})",
        R"([[], {}, [[[]]], {"a": {"b": {"c": []}}}, true, false, null])",
        " \r\n\t[ 1 , \"a\" , { } ] \n",
        R"({"data": [{"id": "p1", "name": "One", "price": 9.99, "tags": ["a", "b"]},
                     {"id": "p2", "name": "Two", "price": 0, "tags": []}],
            "meta": {"current_page": 1, "last_page": 2}})",
        R"({"": 1})",
        R"({"a": {"": 1}})",
    };

    for (const auto* document : documents)
    {
        SCOPED_TRACE (document);
        const std::string text (document);
        const auto ours = olvane::services::ParseOutsideJson (text.data(), text.size());
        juce::var juces;

        if (! olvane::services::IsParsableJson (text.data(), text.size())
            || juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()), juces).failed())
            juces = juce::var();

        EXPECT_TRUE (outsideJsonSame (ours, juces)) << juce::JSON::toString (ours, true) << "\n" << juce::JSON::toString (juces, true);
    }
}
