/*
 * Checks that a picture set loads SVG data from memory, reports the drawing's bounds and picks
 * what to paint for a state. Pictures come from the embedded UiArtwork resources, and the drawing
 * tests render into an off-screen image and probe single pixels. Together they fix the fallback
 * order: a state's own picture first, then the normal one, with a dark veil when disabled, and
 * nothing at all for an empty set.
 */
#include "UiArtwork.h"
#include "support/ComponentImage.h"
#include "ui/BuiltInPictureSet.h"

#include <gtest/gtest.h>

using olvane::test::coloursMatch;

namespace
{
    juce::Image draw (const BuiltInPictureSet& set, int state, int w, int h)
    {
        // The image starts fully transparent, so a pixel with alpha 0 afterwards proves that
        // nothing was painted there.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        set.Draw (g, state, { 0, 0, w, h });
        return image;
    }
} // namespace

TEST (BuiltInPictureSet, EveryPictureOfTheProgramParsesWithItsViewBox)
{
    struct Case { const char* name; int width, height; };
    const Case cases[] = {
        { "menuarrownormal_svg", 29, 29 }, { "menuarrowhover_svg", 29, 29 }, { "menuarrowpushed_svg", 29, 29 },
        { "radioonnormal_svg", 15, 15 },   { "radioondisabled_svg", 15, 15 },
        { "radiooffnormal_svg", 15, 15 },  { "radiooffhover_svg", 15, 15 },  { "radiooffdisabled_svg", 15, 15 },
        { "switchonnormal_svg", 31, 17 },  { "switchonhover_svg", 31, 17 },
        { "switchoffnormal_svg", 31, 17 }, { "switchoffhover_svg", 31, 17 },
        { "jackplatter_svg", 301, 301 },
    };

    for (auto& c : cases)
    {
        int size = 0;
        const auto* data = UiArtwork::getNamedResource (c.name, size);
        // A missing resource ends the test here, before the null pointer reaches the set.
        ASSERT_NE (data, nullptr) << c.name;

        BuiltInPictureSet set;
        EXPECT_TRUE (set.SetStateFromMemory (data, size, BuiltInPictureSet::normal)) << c.name;
        EXPECT_EQ (set.GetBounds(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.name;
    }

    EXPECT_EQ (UiArtwork::jackplatter_svgSize, 3416) << "the platter drawing is known by its length";
}

TEST (BuiltInPictureSet, MissingStatesFallBackToNormalAndDisabledIsVeiled)
{
    BuiltInPictureSet set;
    ASSERT_TRUE (set.SetStateFromMemory (UiArtwork::menuarrownormal_svg, UiArtwork::menuarrownormal_svgSize,
                                         BuiltInPictureSet::normal));

    // 58 is twice the drawing's 29 units, so pixel (29, 38) shows the point (14.5, 19) of the
    // drawing.
    const auto normal = draw (set, BuiltInPictureSet::normal, 58, 58);
    EXPECT_TRUE (coloursMatch (normal.getPixelAt (4, 4), juce::Colour (0xff7a7a7a)));
    EXPECT_TRUE (coloursMatch (normal.getPixelAt (29, 38), juce::Colour (0xff010101))) << "the chevron, twice the size";

    const auto hover = draw (set, BuiltInPictureSet::hover, 58, 58);
    EXPECT_EQ (hover.getPixelAt (4, 4), normal.getPixelAt (4, 4)) << "no hover picture: the normal one, unveiled";

    const auto disabled = draw (set, BuiltInPictureSet::disabled, 58, 58);
    // Black at alpha 76 of 255 leaves about 70 percent of the grey: 0x7a, or 122, becomes about
    // 85. The comparison below allows a difference of 1 for rounding.
    const auto veiled = juce::Colour (0xff7a7a7a).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 76));
    EXPECT_TRUE (coloursMatch (disabled.getPixelAt (4, 4), veiled, 1));

    // A state with a picture of its own draws it.
    ASSERT_TRUE (set.SetStateFromMemory (UiArtwork::menuarrowpushed_svg, UiArtwork::menuarrowpushed_svgSize,
                                         BuiltInPictureSet::pushed));
    EXPECT_TRUE (coloursMatch (draw (set, BuiltInPictureSet::pushed, 58, 58).getPixelAt (4, 4), juce::Colour (0xfff9e800)));
}

TEST (BuiltInPictureSet, TextThatIsNoDrawingLeavesTheStateEmpty)
{
    BuiltInPictureSet set;
    const char notSvg[] = "just some text";

    // sizeof counts the terminating zero too, so 15 bytes are passed.
    EXPECT_FALSE (set.SetStateFromMemory (notSvg, (int) sizeof (notSvg), BuiltInPictureSet::normal));
    // The drawing itself is valid here; it is the state number 9 that must be refused.
    EXPECT_FALSE (set.SetStateFromMemory (UiArtwork::radioonnormal_svg, UiArtwork::radioonnormal_svgSize, 9));
    // A null pointer must be refused even though the size claims 10 bytes.
    EXPECT_FALSE (set.SetStateFromMemory (nullptr, 10, BuiltInPictureSet::normal));
    EXPECT_FALSE (set.HasPicture (BuiltInPictureSet::normal));

    // An empty set draws nothing, not even the veil.
    const auto image = draw (set, BuiltInPictureSet::disabled, 10, 10);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}
