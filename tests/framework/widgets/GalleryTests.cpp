/*
 * Paints one of each display widget, plus an unlit LED, side by side into a single picture, saves
 * it and checks a few pixels. The skins are made in memory from the same two colours that the
 * pixel checks look for, so no picture files are needed. The widgets get bounds, then skin, then
 * value, and their animation is stepped by hand before the parent is painted. All widgets live in
 * an inner scope that closes before the resource user is removed.
 */
#include "framework/widgets/ZTAnalogVUMeter.h"
#include "framework/widgets/ZTDigitalCounter.h"
#include "framework/widgets/ZTImage.h"
#include "framework/widgets/ZTLED.h"
#include "framework/widgets/ZTVUMeter.h"
#include "GifBuilder.h"
#include "WidgetPictures.h"

#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
// Used both to draw the skins and to check the painted result, so a changed colour stays
// consistent.
const auto panel = juce::Colour (0xFF202428);
const auto lit = juce::Colour (0xFF40E070);

// The image starts cleared, so whatever draw leaves untouched stays transparent in the PNG.
juce::MemoryBlock pngOfPicture (int width, int height, std::function<void (juce::Graphics&)> draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A digit cell: the digit in green on the dark cell, or the dark cell alone. */
juce::MemoryBlock digitPicture (int digit)
{
    // Any negative digit gives the empty cell, which the counter's skin uses for "numoff".
    return pngOfPicture (30, 48, [digit] (juce::Graphics& g)
    {
        g.fillAll (panel.brighter (0.1f));

        if (digit >= 0)
        {
            g.setColour (lit);
            g.setFont (juce::Font (40.0f, juce::Font::bold));
            g.drawText (juce::String (digit), 0, 0, 30, 48, juce::Justification::centred);
        }
    });
}

/** The counter's minus: a bar across the middle of a transparent cell. */
juce::MemoryBlock middleBar()
{
    // The bar covers x 5 to 24 and y 22 to 26 of the cell; the pixel check for the minus relies on
    // it.
    return pngOfPicture (30, 48, [] (juce::Graphics& g) { g.setColour (lit); g.fillRect (5, 22, 20, 5); });
}
} // namespace

TEST (DisplayGallery, EveryDisplayWidgetPaintsIntoOnePicture)
{
    // Called outside the inner block, so the widgets are gone before the matching RemoveUser.
    ResourceManager::AddUser();

    {
        // Declared before the widgets, so they are destroyed first and take themselves out of a
        // parent that still exists.
        juce::Component gallery;
        gallery.setSize (560, 140);

        ZTImage animation (nullptr, true);
        // Index 1 fills the middle 2 x 2 of the 4 x 4 picture, so the middle of the scaled image
        // must show 0xF0C040.
        animation.AddFrameFromMemory (GifBuilder (4, 4, { 0x3060C0, 0xF0C040 })
                                          .image (0, 0, 4, 4, { 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0 })
                                          .build());
        animation.setBounds (10, 20, 100, 100);

        ZTLED drawn (nullptr);
        drawn.setBounds (130, 20, 40, 40);
        drawn.SetColour (juce::Colours::orange);
        drawn.SetValue (1.0);

        // Never given a value, so the picture also shows the LED unlit.
        ZTLED dark (nullptr);
        dark.setBounds (130, 80, 40, 40);

        ZTVUMeter bar (nullptr);
        bar.setBounds (190, 20, 24, 100);
        applySkin (bar, { { "base", panel }, { "signal", lit } });
        bar.SetValue (0.7, true, false, false);
        // Stepped by hand, since no message loop runs here to fire the timer.
        bar.timerCallback();

        ZTDigitalCounter counter (nullptr);
        counter.setBounds (230, 20, 100, 52);
        counter.SetDigits (3);
        applySkin (counter, {}, [] (SkinBuilder& b)
        {
            b.addItem ("back", "normal", "image", pngOfPicture (100, 52, [] (juce::Graphics& g) { g.fillAll (panel); }));
            b.addItem ("numoff", "normal", "image", digitPicture (-1));
            b.addItem ("bar-middle", "normal", "image", middleBar());

            for (int d = 0; d < 10; ++d)
                b.addItem ("num" + juce::String (d), "normal", "image", digitPicture (d));
        });
        // Three digits are just enough for the minus, the 4 and the 2, so the minus lands in the
        // first cell.
        counter.SetValue (-42.0, true, false, false);

        ZTAnalogVUMeter needle (nullptr);
        needle.setBounds (350, 20, 200, 100);
        applySkin (needle, { { "base", juce::Colour (0xFFF0E8D0) } }, [] (SkinBuilder& b)
        {
            b.addPlainItem ("needle", "needle", "data", juce::var());
            // A ValueTree refers to shared data, so properties set on this item end up in the
            // builder's own tree.
            auto item = b.getTree().getChildWithName ("Sections").getChildWithName ("needle").getChild (0);
            item.setProperty ("startDegrees", -45, nullptr);
            item.setProperty ("endDegrees", 45, nullptr);
            item.setProperty ("color", "FFC02020", nullptr);
            item.setProperty ("borderSize", 3, nullptr);
        });
        needle.SetValue (0.6, true, false, false);
        needle.UpdateNeedle (true);
        needle.UpdateNeedle (true);

        // Adding a child does not pass ownership; the widgets remain locals of this block.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &animation, &drawn, &dark, &bar, &counter, &needle })
            gallery.addAndMakeVisible (c);

        const auto picture = paintToImage (gallery);
        // Saved before the pixel checks, so a failing run still leaves a picture to look at.
        EXPECT_TRUE (savePng (picture, juce::File (OLVANE_GALLERY_PNG)));

        EXPECT_TRUE (coloursMatch (picture.getPixelAt (60, 70), juce::Colour (0xFFF0C040))) << "the GIF's middle";
        // The bar covers y 20 to 119 and fills from the bottom: at 0.7, y = 110 is lit and y = 30
        // is not.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (202, 110), lit)) << "the bar's lit bottom";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (202, 30), panel)) << "above the level";
        // Seen from the cell's corner at (2, 2) this is pixel (16, 24), inside the bar of the
        // minus.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (230 + 2 + 16, 20 + 26), lit)) << "the minus in the first cell";
        EXPECT_GT (picture.getPixelAt (150, 40).getRed(), 200) << "the lit drawn LED";
    }

    ResourceManager::RemoveUser();
}

} // namespace olvane::test
