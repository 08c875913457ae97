// Paints, keywords and length lists of an outside drawing, written again by the program.
#include "services/svg/SvgStyle.h"

#include "services/svg/SvgModel.h"

namespace olvane::services::svg
{
// Rebuilds a drawing's paints, keywords and length lists from the parts it recognises, falling
// back to "unknown" or the caller's default for the rest. The functions share no state, and number
// parsing is left to the model's helpers. Paint tests for a reference first, since "url(#a)" would
// otherwise be taken for a colour function.
juce::String Paint (const juce::String& value, const std::function<juce::String (const juce::String&)>& reference)
{
    const auto v = value.trim();

    if (v.startsWithIgnoreCase ("url"))
        return reference (v.fromFirstOccurrenceOf ("#", false, false).upToLastOccurrenceOf (")", false, false).trim());

    // Digits end at the first character that is not hexadecimal, and at most eight are kept:
    // "#ff00zz" gives "#ff00".
    if (v.startsWithChar ('#'))
        return "#" + v.substring (1).initialSectionContainingOnly ("0123456789abcdefABCDEF").substring (0, 8);

    if (v.containsChar ('('))
    {
        const auto function = v.upToFirstOccurrenceOf ("(", false, false).trim().toLowerCase();

        if (! (function == "rgb" || function == "rgba" || function == "hsl" || function == "hsla"))
            return "unknown";

        juce::StringArray parts;

        // The number alone loses its percent sign, so it is put back: "rgb(10%, 20, 30)" keeps its
        // first part a percentage.
        for (auto& part : juce::StringArray::fromTokens (v.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ",", ""))
            parts.add (Plain (FirstNumber (part)) + (part.containsChar ('%') ? "%" : ""));

        return function + "(" + parts.joinIntoString (",") + ")";
    }

    // A name JUCE does not know gives the paint's default colour, as the text it replaces would.
    const auto name = v.initialSectionContainingOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // One character that is not a letter rejects the whole value; an empty value stays empty.
    return name == v && name.length() <= 32 ? name : juce::String ("unknown");
}

// Matches without regard to case but returns the list's own spelling.
juce::String Keyword (const juce::String& value, std::initializer_list<const char*> allowed, const char* otherwise)
{
    for (auto* word : allowed)
        if (value.trim().equalsIgnoreCase (word))
            return word;

    return otherwise;
}

std::vector<double> LengthList (const juce::String& text, double whole)
{
    std::vector<double> lengths;

    for (auto& token : juce::StringArray::fromTokens (text, ", \t\r\n", ""))
    {
        const auto last = token.getLastCharacter();

        // "1mm" needs its unit resolved, while "1-7-5" ends in a digit and may hold several
        // numbers run together.
        if (juce::CharacterFunctions::isLetter (last) || last == '%')
            lengths.push_back (Length (token, whole));
        else
            for (auto n : NumbersIn (token))
                lengths.push_back (n);
    }

    return lengths;
}
} // namespace olvane::services::svg
