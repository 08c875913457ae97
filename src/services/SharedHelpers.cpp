/*
 * Stateless helpers that turn raw input, such as layout indices, scan codes, shortcut texts and
 * byte blocks, into JUCE values or a yes or no. They can be called in any order. Where input is
 * null or empty, the byte helpers answer with false or an empty string instead of reading it.
 */
#include "services/SharedHelpers.h"

#include "platform/KeyNames.h"

void ApplyJustificationIndex (juce::Justification& justification, juce::int32 index)
{
    using J = juce::Justification;
    // Masking with one axis clears the other before its new flag is added, so two placements on
    // one axis do not pile up. From centred, index 0 gives centredLeft and index 3 gives
    // centredTop.
    constexpr int vertical = J::top | J::bottom | J::verticallyCentred;
    constexpr int horizontal = J::left | J::right | J::horizontallyCentred | J::horizontallyJustified;

    auto flags = justification.getFlags();

    switch (index)
    {
        case 0:  flags = (flags & vertical) | J::left; break;
        case 1:  flags = (flags & vertical) | J::right; break;
        case 2:  flags = (flags & vertical) | J::horizontallyCentred; break;
        case 3:  flags = (flags & horizontal) | J::top; break;
        case 4:  flags = (flags & horizontal) | J::bottom; break;
        case 5:  flags = (flags & horizontal) | J::verticallyCentred; break;
        case 6:  flags = (flags & vertical) | J::horizontallyJustified; break;
        case 7:  flags = J::centred; break;
        case 8:  flags = J::centredLeft; break;
        case 9:  flags = J::centredRight; break;
        case 10: flags = J::centredTop; break;
        case 11: flags = J::centredBottom; break;
        case 12: flags = J::topLeft; break;
        case 13: flags = J::topRight; break;
        case 14: flags = J::bottomLeft; break;
        case 15: flags = J::bottomRight; break;
        // Unlike index 0, this drops the vertical flags as well.
        default: flags = J::left; break;
    }

    justification = J (flags);
}

bool IsPopupMenuClick (const juce::MouseEvent& event)
{
    // Tests the button alone, so a ctrl-click on macOS does not count, as it would with
    // ModifierKeys::isPopupMenu.
    if (event.mods.isRightButtonDown())
        return true;

    if (event.source.isTouch())
        return event.getLengthOfMousePress() >= 1000
            && juce::roundToInt (event.getDistanceFromDragStart()) == 0;

    return false;
}

juce::String ReplaceKeyWordsWithMacSymbols (const juce::String& text)
{
    struct Replacement { const char* words; juce::juce_wchar symbol; };

    // Longer forms come first, so "shift + " is not left with a dangling space by "shift +".
    static constexpr Replacement replacements[] = {
        { "command + ", 0x2318 }, { "command +", 0x2318 },
        { "[shift]+", 0x21e7 },   { "shift + ", 0x21e7 },   { "shift +", 0x21e7 },
        { "alt + ", 0x2325 },     { "alt +", 0x2325 },
        { "ctrl + ", 0x2303 },    { "ctrl +", 0x2303 },
        { "control + ", 0x2303 }, { "control +", 0x2303 },
        { "backspace", 0x232b },  { "delete", 0x2326 },
        { "[tab]", 0x21e5 },      { "tab", 0x21e5 },
        { "cursor left", 0x2190 }, { "cursor right", 0x2192 },
    };

    auto result = text;

    for (auto& r : replacements)
    {
        juce::String words (r.words);
        auto symbol = juce::String::charToString (r.symbol);

        // The search resumes after the inserted symbol. For "shift + command + Z", the command
        // entry comes first and gives "shift + ⌘Z", then the shift entry gives "⇧⌘Z": symbols keep
        // the order of the text, not of the table.
        for (int at = result.indexOfIgnoreCase (words); at >= 0;
             at = result.indexOfIgnoreCase (at + symbol.length(), words))
            result = result.replaceSection (at, words.length(), symbol);
    }

    return result;
}

juce::String KeyTextToMacSymbols (const juce::String& text)
{
    // The macOS version values all contain the MacOSX bit, so a mask is needed where an equality
    // test would miss them.
    if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0)
        return ReplaceKeyWordsWithMacSymbols (text);

    return text;
}

bool LooksLikeSvgData (const void* data, juce::int32 size)
{
    if (data == nullptr || size <= 0)
        return false;

    auto* bytes = static_cast<const juce::uint8*> (data);
    juce::String head;

    // Each byte becomes one character without decoding, so invalid UTF-8 does no harm. UTF-16 text
    // stops at its first zero byte and is not recognised.
    for (int i = 0; i < juce::jmin (size, 128) && bytes[i] != 0; ++i)
        head += juce::String::charToString ((juce::juce_wchar) bytes[i]);

    return head.containsIgnoreCase ("svg");
}

bool LooksLikeSvgData (const juce::MemoryBlock& block)
{
    return LooksLikeSvgData (block.getData(), (juce::int32) block.getSize());
}

juce::String ReadStringFromMemory (const void* data, juce::int32 size)
{
    if (data == nullptr || size <= 0)
        return {};

    // The false makes the stream read the caller's memory in place; the returned string holds its
    // own copy.
    juce::MemoryInputStream stream (data, (size_t) size, false);
    return stream.readEntireStreamAsString();
}

juce::KeyPress KeyPressFromScanCode (juce::uint32 scanCode)
{
    auto name = olvane::platform::getScanCodeName (scanCode);

    if (name.isEmpty())
        return {};

    // The text character 0 leaves the typed character open, and KeyPress's comparison then ignores
    // it.
    return juce::KeyPress ((int) name[0], juce::ModifierKeys(), 0);
}

juce::String ResolveFontName (const juce::String& fontName)
{
    // Compares the whole name, so "Trebuchet MS" passes through and a second call changes nothing.
    return fontName.equalsIgnoreCase ("Trebuchet") ? juce::String ("Trebuchet MS") : fontName;
}
