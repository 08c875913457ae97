#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sets or combines justification flags from a layout index: 0-2 and 6 choose the horizontal
    placement and keep the vertical flags, 3-5 choose the vertical placement and keep the
    horizontal flags, 7-15 set a whole placement, and any other index sets left. */
void ApplyJustificationIndex (juce::Justification& justification, juce::int32 index);

/** True for a right-button event, or for a touch held at least a second without moving. */
bool IsPopupMenuClick (const juce::MouseEvent& event);

/** On macOS replaces the words of a shortcut text with the symbols a Mac user expects
    ("shift + command + Z" gives "⇧⌘Z"); elsewhere returns the text unchanged. */
juce::String KeyTextToMacSymbols (const juce::String& text);

/** True when the text made of the first bytes (at most 128, up to the first zero byte) contains
    "svg" in any letter case. */
bool LooksLikeSvgData (const void* data, juce::int32 size);
bool LooksLikeSvgData (const juce::MemoryBlock& block);

/** Reads a block of bytes as text, recognising UTF-8 and UTF-16 byte-order marks. */
juce::String ReadStringFromMemory (const void* data, juce::int32 size);

/** A key press whose key code is the first character of the key's name, from a keyboard scan
    code; an empty key press when the key has no name. */
juce::KeyPress KeyPressFromScanCode (juce::uint32 scanCode);

/** Maps the font name "Trebuchet" (any letter case) to "Trebuchet MS"; other names unchanged. */
juce::String ResolveFontName (const juce::String& fontName);

/** The text translated into symbols whatever the system: the part of KeyTextToMacSymbols that
    does the work, open to tests on every system. */
juce::String ReplaceKeyWordsWithMacSymbols (const juce::String& text);
