/*
 * Checks how ZTLookAndFeel is installed as JUCE's default look, which colours, metrics and fonts
 * it gives, and how it draws a label whose text wraps. The installation test works on process-wide
 * state, so it first requires that no instance exists and leaves none behind. The other tests
 * build a local instance and ask it directly. The label tests set properties on a label, paint it
 * into an image and look for bright rows, so they judge the drawn result.
 */
#include "dialogs/SafeDialog.h"
#include "support/ComponentImage.h"
#include "ui/LineSpacedLabel.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    /** The number of separate bands of rows that hold text (bright pixels). */
    int countTextLines (const juce::Image& image)
    {
        // A line is counted where a bright row follows a dark one: rows dark, bright, bright,
        // dark, bright give 2. This needs light text and at least one dark row between lines;
        // lines that touch count as one.
        int lines = 0;
        bool inLine = false;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool any = false;

            // One bright pixel settles the row, so the scan stops there. A fully transparent pixel
            // does not count, whatever colour it reports.
            for (int x = 0; x < image.getWidth() && ! any; ++x)
                any = image.getPixelAt (x, y).getAlpha() > 0 && image.getPixelAt (x, y).getBrightness() > 0.5f;

            if (any && ! inLine)
                ++lines;

            inLine = any;
        }

        return lines;
    }
} // namespace

TEST (ZTLookAndFeel, OneInstanceIsInstalledAsTheDefault)
{
    ASSERT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);

    std::unique_ptr<ZTLookAndFeel> installed (ZTLookAndFeel::getInstance());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed.get());

    auto other = std::make_unique<ZTLookAndFeel>();
    EXPECT_EQ (ZTLookAndFeel::getInstance (other.get()), installed.get()) << "the first one stays";

    // An instance that was never installed leaves the installed one alone when it goes.
    other.reset();
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), installed.get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed.get());

    // Deleting the installed instance must clear both the pointer that getInstanceWithoutCreating
    // returns and JUCE's default, or later drawing would use a dead object.
    installed.reset();
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);
    // getDefaultLookAndFeel returns a reference, so there is still some look behind it; the failed
    // cast shows that it is no longer a ZTLookAndFeel.
    EXPECT_EQ (dynamic_cast<ZTLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // A new instance can be made once the old one has gone. It is deleted when the test ends, so
    // none is left installed.
    std::unique_ptr<ZTLookAndFeel> fresh (ZTLookAndFeel::getInstance());
    EXPECT_NE (fresh, nullptr);
}

TEST (ZTLookAndFeel, TheThemeGivesTheDialogFrameAndTheWidgetsTheirColours)
{
    ZTLookAndFeel lf;
    lf.InitTheme();   // twice: the same values

    struct Case { int id; juce::uint32 argb; };
    // The whole ARGB value is compared, so alpha counts too: the bubble background has 0xcc,
    // partly see-through, where the other rows have 0xff.
    const Case cases[] = {
        { SafeDialog::backgroundColourId,               0xff282828 },
        { SafeDialog::titleBarColourId,                 0xff896aa8 },
        { SafeDialog::titleTextColourId,                0xff010101 },
        { ZTLookAndFeel::inactiveTitleBarColourId,      0xff56566b },
        { juce::Label::textColourId,                    0xffffffff },
        { juce::TextButton::buttonColourId,             0xffd3d3d3 },
        { juce::ComboBox::backgroundColourId,           0xff323232 },
        { juce::DrawableButton::textColourOnId,         0xff896aa8 },
        { juce::BubbleComponent::backgroundColourId,    0xcc282828 },
        { juce::TreeView::backgroundColourId,           0xff252525 },
        { juce::Toolbar::backgroundColourId,            0xff24192f },
        { juce::TableHeaderComponent::highlightColourId, 0xff898958 },
        { juce::TooltipWindow::textColourId,            0xffa6a6a6 },
    };

    for (auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << juce::String::toHexString (c.id);

    // Ids the theme leaves alone keep the base look's values.
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId), juce::LookAndFeel_V4().findColour (juce::Slider::thumbColourId));
}

TEST (ZTLookAndFeel, TheThemeTableHoldsExactlyItsSeventeenKeys)
{
    ZTLookAndFeel lf;
    lf.InitTheme();

    struct Case { const char* key; juce::uint32 argb; };
    const Case cases[] = {
        { "button-normal",                          0xff7a7a7a },
        { "button-disabled",                        0xff808080 },
        { "button-hover",                           0xff896aa8 },
        { "button-focused",                         0xff896aa8 },
        { "button-pushed",                          0xff896aa8 },
        { "button-outline-normal",                  0xff555555 },
        { "button-outline-hover-pushed",            0xff000000 },
        { "button-outline-focused-normal",          0xff808080 },
        { "button-outline-focused-hover-pushed",    0xff000000 },
        { "button-text-normal",                     0xff010101 },
        { "button-text-hover",                      0xff010101 },
        { "button-text-pushed",                     0xff010101 },
        { "button-text-disabled",                   0xff555555 },
        { "radio-not-chosen",                       0xff666666 },
        { "radio-not-chosen-inside",                0xff282828 },
        { "radio-chosen-outside",                   0xffffffff },
        { "radio-chosen-inside",                    0xff000000 },
    };

    // The rows below would not notice an eighteenth key; this count does.
    EXPECT_EQ (lf.GetNumColours(), 17);

    for (auto& c : cases)
        EXPECT_EQ (lf.GetColour (c.key).getARGB(), c.argb) << c.key;

    // A missing key is transparent black and is not added; keys are case-sensitive.
    EXPECT_EQ (lf.GetColour ("no-such-key").getARGB(), 0x00000000u);
    EXPECT_EQ (lf.GetColour ("Button-Normal").getARGB(), 0x00000000u);
    EXPECT_EQ (lf.GetNumColours(), 17);
}

TEST (ZTLookAndFeel, FixedMetricsAndFonts)
{
    ZTLookAndFeel lf;
    juce::ComboBox box;

    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 11);
    EXPECT_EQ (lf.getTabButtonSpaceAroundImage(), 0);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 14.0f);

    // The fonts draw with an installed typeface even where Arial is missing.
    EXPECT_GT (lf.getPopupMenuFont().getStringWidthFloat ("Products"), 0.0f);
    EXPECT_GT (lf.getComboBoxFont (box).getStringWidthFloat ("Products"), 0.0f);
}

TEST (ZTLookAndFeel, AMultiLineLabelWrapsOntoAsManyLinesAsItNeeds)
{
    ZTLookAndFeel lf;
    juce::Label label;
    label.setLookAndFeel (&lf);
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::topLeft);
    label.setText ("A message long enough that it cannot possibly stay on one line of a label this narrow.",
                   juce::dontSendNotification);
    label.setBounds (0, 0, 150, 200);
    label.getProperties().set ("multiLine", "on");

    // Only a lower bound, because the exact number of lines depends on the typeface the machine
    // has.
    EXPECT_GE (countTextLines (olvane::test::paintToImage (label)), 4);

    label.getProperties().set ("maxLines", 1);
    EXPECT_EQ (countTextLines (olvane::test::paintToImage (label)), 1);

    // A look-and-feel must not be destroyed while a component still points to it, so the label
    // lets go first.
    label.setLookAndFeel (nullptr);
}

TEST (ZTLookAndFeel, ALabelWithItsOwnLineSpacingSpreadsItsLines)
{
    struct SpacedLabel : public juce::Label, public LineSpacedLabel
    {
        float GetLineSpacing() const override   { return spacing; }
        float spacing = 0.0f;
    };

    const auto lowestTextRow = [] (const juce::Image& image)
    {
        // Goes from the bottom row upwards, so the first bright pixel found is on the lowest row
        // with text. -1 means that nothing bright was drawn.
        for (int y = image.getHeight(); --y >= 0;)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0 && image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return y;

        return -1;
    };

    ZTLookAndFeel lf;
    SpacedLabel label;
    label.setLookAndFeel (&lf);
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::topLeft);
    label.setText ("Three words wrap onto lines of their own here", juce::dontSendNotification);
    label.setBounds (0, 0, 90, 300);
    label.getProperties().set ("multiLine", "on");

    const int plain = lowestTextRow (olvane::test::paintToImage (label));
    label.spacing = 20.0f;
    const int spaced = lowestTextRow (olvane::test::paintToImage (label));

    // Rules out -1, with which the comparison below could pass although the first paint drew
    // nothing.
    EXPECT_GT (plain, 0);
    // Four lines have three gaps, which at 20 each push the last line down by 60. Asking for more
    // than 40 leaves some slack, yet two widened gaps alone would not pass.
    EXPECT_GT (spaced, plain + 40) << "at least three more gaps of 20";

    label.setLookAndFeel (nullptr);
}
