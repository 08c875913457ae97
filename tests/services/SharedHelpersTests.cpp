/*
 * Feeds fixed inputs to a set of free helper functions and compares the results with literals:
 * text justification, shortcut symbols, SVG detection, text decoding, scan codes and font names.
 * The tests share no state, so they can run in any order.
 */
#include "services/SharedHelpers.h"

#include <gtest/gtest.h>

TEST (SharedHelpers, JustificationIndexes)
{
    struct Case { int start; int index; int expected; };
    // The numbers are juce::Justification flags. Indexes 0 to 6 change one axis and keep the
    // other: 34 (right 2 + vertically centred 32) with index 3 becomes 10 (right 2 + top 8).
    // Indexes 7 to 15 replace both axes, and an index outside the range gives plain left, 1.
    const Case cases[] = {
        { 34, 0, 33 }, { 34, 3, 10 }, { 34, 1, 34 }, { 17, 2, 20 }, { 17, 4, 17 },
        { 9, 5, 33 },  { 18, 6, 80 }, { 1, 7, 36 },  { 1, 8, 33 },  { 1, 9, 34 },
        { 1, 10, 12 }, { 1, 11, 20 }, { 1, 12, 9 },  { 1, 13, 10 }, { 1, 14, 17 },
        { 1, 15, 18 }, { 36, 16, 1 }, { 36, -1, 1 },
    };

    for (auto& c : cases)
    {
        juce::Justification j (c.start);
        ApplyJustificationIndex (j, c.index);
        EXPECT_EQ (j.getFlags(), c.expected) << "start " << c.start << " index " << c.index;
    }
}

TEST (SharedHelpers, MacSymbolsReplaceLongerFormsFirst)
{
    EXPECT_EQ (ReplaceKeyWordsWithMacSymbols ("Shift + Command + Z"), juce::CharPointer_UTF8 ("\xe2\x87\xa7\xe2\x8c\x98Z"));
    EXPECT_EQ (ReplaceKeyWordsWithMacSymbols ("Tab"), juce::CharPointer_UTF8 ("\xe2\x87\xa5"));
    // Case is ignored, the plus sign needs no blank after it, and the two words of "cursor LEFT"
    // together become one symbol.
    EXPECT_EQ (ReplaceKeyWordsWithMacSymbols ("ctrl +cursor LEFT"), juce::CharPointer_UTF8 ("\xe2\x8c\x83\xe2\x86\x90"));

    // Everywhere but macOS the text stays as it is.
    EXPECT_EQ (KeyTextToMacSymbols ("Shift + Command + Z"), "Shift + Command + Z");
}

TEST (SharedHelpers, SvgSniffing)
{
    const char xml[] = "<?xml version=\"1.0\"?><SVG xmlns=\"http://www.w3.org/2000/svg\">";
    const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13 };
    // Here "svg" starts at offset 128 and must not be found, as only the beginning of the data is
    // searched.
    juce::String late = juce::String::repeatedString (" ", 128) + "svg";

    EXPECT_TRUE (LooksLikeSvgData (xml, (int) sizeof (xml)));
    EXPECT_FALSE (LooksLikeSvgData (png, (int) sizeof (png)));
    EXPECT_FALSE (LooksLikeSvgData (late.toRawUTF8(), late.length()));
    EXPECT_FALSE (LooksLikeSvgData (nullptr, 10));
    EXPECT_FALSE (LooksLikeSvgData (xml, 0));

    // A zero byte ends the text that is looked at.
    const char hidden[] = "abc\0svg";
    EXPECT_FALSE (LooksLikeSvgData (hidden, 7));
    EXPECT_TRUE (LooksLikeSvgData (juce::MemoryBlock (xml, sizeof (xml))));
}

TEST (SharedHelpers, TextFromMemoryHonoursByteOrderMarks)
{
    // The mark selects the encoding and does not become part of the text.
    const char utf8[] = "\xef\xbb\xbfh\xc3\xa9llo";
    const unsigned char utf16[] = { 0xff, 0xfe, 'h', 0, 'i', 0 };

    EXPECT_EQ (ReadStringFromMemory (utf8, (int) sizeof (utf8) - 1), juce::CharPointer_UTF8 ("h\xc3\xa9llo"));
    EXPECT_EQ (ReadStringFromMemory (utf16, (int) sizeof (utf16)), "hi");
    EXPECT_EQ (ReadStringFromMemory ("plain", 5), "plain");
}

TEST (SharedHelpers, KeyPressesFromScanCodesAndFontNames)
{
    EXPECT_EQ (KeyPressFromScanCode (0x1e), juce::KeyPress ('A', juce::ModifierKeys(), 0));
    EXPECT_EQ (KeyPressFromScanCode (0x02).getKeyCode(), '1');
    // Code 0 stands for no key; the result can be told by isValid().
    EXPECT_FALSE (KeyPressFromScanCode (0x00).isValid());

    EXPECT_EQ (ResolveFontName ("trebuchet"), "Trebuchet MS");
    EXPECT_EQ (ResolveFontName ("Trebuchet MS"), "Trebuchet MS");
    EXPECT_EQ (ResolveFontName ("Arial"), "Arial");
}
