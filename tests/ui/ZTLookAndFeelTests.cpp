#include "dialogs/SafeDialog.h"
#include "support/ComponentImage.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    /** The number of separate bands of rows that hold text (bright pixels). */
    int countTextLines (const juce::Image& image)
    {
        int lines = 0;
        bool inLine = false;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool any = false;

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

    installed.reset();
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (dynamic_cast<ZTLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    std::unique_ptr<ZTLookAndFeel> fresh (ZTLookAndFeel::getInstance());
    EXPECT_NE (fresh, nullptr);
}

TEST (ZTLookAndFeel, TheThemeGivesTheDialogFrameItsColours)
{
    ZTLookAndFeel lf;
    lf.InitTheme();   // twice: the same values

    struct Case { int id; juce::uint32 argb; };
    const Case cases[] = {
        { SafeDialog::backgroundColourId,               0xff282828 },
        { SafeDialog::titleBarColourId,                 0xff896aa8 },
        { SafeDialog::titleTextColourId,                0xff010101 },
        { ZTLookAndFeel::inactiveTitleBarColourId,      0xff56566b },
        { juce::Label::textColourId,                    0xffffffff },
        { juce::TextButton::buttonColourId,             0xffd3d3d3 },
    };

    for (auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << juce::String::toHexString (c.id);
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

    EXPECT_GE (countTextLines (olvane::test::paintToImage (label)), 4);

    label.getProperties().set ("maxLines", 1);
    EXPECT_EQ (countTextLines (olvane::test::paintToImage (label)), 1);

    label.setLookAndFeel (nullptr);
}
