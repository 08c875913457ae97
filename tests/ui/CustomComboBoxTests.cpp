/*
 * Pins down the layout, colours and look-and-feel behaviour of the combo box by painting it off
 * screen and probing pixels. The box serves as its own look-and-feel, so one test calls its
 * drawing method directly, and another checks that creating and destroying a box leaves the
 * application-wide look in place.
 */
#include "support/ComponentImage.h"
#include "ui/CustomComboBox.h"

#include <gtest/gtest.h>

using olvane::test::coloursMatch;
using olvane::test::paintToImage;

namespace
{
    bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), colour, tolerance))
                    return true;

        return false;
    }
} // namespace

TEST (CustomComboBox, TheArrowTheLabelAndThePlaceholderHaveTheirPlaces)
{
    CustomComboBox box;
    box.setBounds (0, 0, 150, 24);
    box.setTextWhenNothingSelected ("Sort by");

    // The arrow is 12 pixels square and ends 4 before the right edge: 150 - 4 - 12 = 134.
    // Vertically it is centred, (24 - 12) / 2 = 6, and a height of 25 gives 6.5, cut to 6.
    EXPECT_EQ (box.getArrowArea (150, 24), juce::Rectangle<int> (134, 6, 12, 12));
    EXPECT_EQ (box.getArrowArea (150, 25), juce::Rectangle<int> (134, 6, 12, 12)) << "odd heights round down";

    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 134, 24));

    const auto image = paintToImage (box);
    const juce::Colour grey (0xff808182), placeholder (0xffd3d3d3);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (140, 9), grey)) << "the grey arrow at rest";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (60, 12), juce::Colour (0xff1e1f20))) << "the dark field";

    // The searched area ends at x = 134, where the arrow begins, so only the label's text can
    // match. The next check keeps the first four columns free of text.
    EXPECT_TRUE (anyPixelNear (image, { 4, 0, 130, 24 }, placeholder));
    EXPECT_FALSE (anyPixelNear (image, { 0, 0, 4, 24 }, placeholder));
}

TEST (CustomComboBox, ThePressedArrowIsPurple)
{
    CustomComboBox box;
    box.setBounds (0, 0, 150, 24);

    juce::Image image (juce::Image::ARGB, 150, 24, true);
    {
        juce::Graphics g (image);
        // Passing true for the pressed state avoids simulating a mouse. The button rectangle is
        // all zeros, yet the arrow is expected at its usual place.
        box.drawComboBox (g, 150, 24, true, 0, 0, 0, 0, box);
    }

    EXPECT_TRUE (coloursMatch (image.getPixelAt (140, 9), juce::Colour (0xffaa00ff)));
}

TEST (CustomComboBox, ItsOwnLookLeavesTheInstalledOneAlone)
{
    auto installed = std::make_unique<DMLookAndFeel>();
    ZTLookAndFeel::getInstance (installed.get());

    {
        // The inner scope destroys the box before the checks that follow, so they cover its
        // destructor as well.
        CustomComboBox box;
        box.addItem ("Name", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        EXPECT_EQ (&box.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&box));
        // Both the component and the look-and-feel base have a findColour, so the call must name
        // the one it means.
        EXPECT_EQ (box.juce::ComboBox::findColour (juce::ComboBox::backgroundColourId).getARGB(), 0u);
        EXPECT_EQ (box.juce::ComboBox::findColour (juce::ComboBox::textColourId), juce::Colours::white);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed.get());
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), installed.get());
    installed.reset();
}
