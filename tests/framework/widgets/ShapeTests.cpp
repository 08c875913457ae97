/*
 * Paints rectangle, ellipse and line widgets into images and reads single pixels to check their
 * starting look, their outlines and the geometry of lines. The shapes are built with a null
 * pointer in place of a core, so these tests need no running instance. The line tests go from the
 * setters to the component's bounds and on to a ControlRecorder's descriptor, which must report
 * the same rectangle. Thickness and arrow decide a margin, and both the expected bounds and the
 * expected pixels follow from it.
 */
#include "ControlRecorder.h"

#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTEllipse.h"
#include "framework/widgets/ZTLine.h"
#include "framework/widgets/ZTRectangle.h"
#include "support/ComponentImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace olvane::test
{
TEST (Shapes, NewShapesPaintABlackBlockAGreyDiscAndNothing)
{
    ZTRectangle rectangle (nullptr);
    ZTEllipse ellipse (nullptr);
    ZTLine line (nullptr);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &rectangle, &ellipse, &line })
    {
        c->setSize (40, 40);
        // The flags start as the opposite of the expected answer, so the check passes only if the
        // call really writes them.
        bool self = true, children = true;
        c->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << "clicks pass through";
    }

    auto picture = paintToImage (rectangle);
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colour (0xFF000000));
    EXPECT_EQ (picture.getPixelAt (39, 39), juce::Colour (0xFF000000));

    picture = paintToImage (ellipse);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (20, 20), juce::Colour (0xFFA5A5A5)));
    // The pixel lies one row below the top edge, where antialiasing may blend it, hence the
    // tolerance of 40. An outline in 0xFF232323 would still fail, as 0xA5 and 0x23 are 130 apart.
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (20, 1), juce::Colour (0xFFA5A5A5), 40)) << "no dark outline";
    EXPECT_EQ (picture.getPixelAt (1, 1).getAlpha(), 0) << "round";

    picture = paintToImage (line);
    EXPECT_EQ (picture.getPixelAt (20, 20).getAlpha(), 0);

    for (ZTComponent* shape : std::initializer_list<ZTComponent*> { &rectangle, &ellipse, &line })
    {
        shape->SetMouseForwarded (true);
        bool self = false, children = false;
        shape->GetOwner()->getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (self) << "clicks are taken once the module asks for them";
    }
}

TEST (Shapes, OutlinesDrawOnlyWithAThicknessAndStayInside)
{
    ZTRectangle rectangle (nullptr);
    rectangle.setSize (40, 40);
    // With a clear fill, anything opaque in the picture has to come from the outline.
    rectangle.SetFillColour (juce::Colours::transparentBlack);
    rectangle.SetOutlineColour (juce::Colours::red);

    EXPECT_EQ (paintToImage (rectangle).getPixelAt (0, 20).getAlpha(), 0) << "thickness 0 draws no outline";

    // Three pixels laid fully inside the bounds cover columns 0 to 2 on the left side, so the two
    // probes hit the outer and inner ends of the stroke.
    rectangle.SetOutlineThickness (3);
    auto picture = paintToImage (rectangle);
    EXPECT_EQ (picture.getPixelAt (0, 20), juce::Colours::red);
    EXPECT_EQ (picture.getPixelAt (2, 20), juce::Colours::red);
    EXPECT_EQ (picture.getPixelAt (20, 20).getAlpha(), 0) << "fill alpha 0 leaves the inside clear";

    ZTEllipse ellipse (nullptr);
    ellipse.setSize (40, 40);
    ellipse.SetOutlineThickness (4);
    picture = paintToImage (ellipse);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (20, 1), juce::Colour (0xFF232323), 30)) << "the stroke touches the edge";
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (20, 20), juce::Colour (0xFFA5A5A5)));
}

TEST (Shapes, ALineSitsInBoundsGrownByItsMarginAndTellsTheModule)
{
    struct Case { const char* what; int x1, y1, x2, y2; float thickness; bool arrow; float arrowWidth;
                  juce::Rectangle<int> bounds; float margin; };
    // The margin is half the thickness, or half the arrow width in the arrow rows, and 1 in the
    // thin row, where half would be 0.5. The bounds grow by it on both sides: for "thick", 10 - 2
    // = 8 and 100 + 4 = 104. Position and size are truncated separately: "diagonal" gives 8.75 and
    // 22.5, which become 8 and 22.
    const Case cases[] = {
        { "thin",              10, 10, 110, 10, 1.0f, false, 0.0f,  { 9, 9, 102, 2 },   1.0f },
        { "thick",             10, 10, 110, 10, 4.0f, false, 0.0f,  { 8, 8, 104, 4 },   2.0f },
        { "points reversed",  110, 10,  10, 10, 4.0f, false, 0.0f,  { 8, 8, 104, 4 },   2.0f },
        { "arrow widens",      10, 10, 110, 10, 1.0f, true,  10.0f, { 5, 5, 110, 10 },  5.0f },
        { "diagonal",          30, 50,  10, 10, 2.5f, false, 0.0f,  { 8, 8, 22, 42 },   1.25f },
        // Stored as given; the bounds saturate instead of overflowing.
        { "infinite thickness", 10, 10, 110, 10, HUGE_VALF, false, 0.0f, { -(1 << 29), -(1 << 29), 1 << 29, 1 << 29 }, HUGE_VALF },
        { "infinite arrow",    10, 10, 110, 10, 1.0f, true, HUGE_VALF, { -(1 << 29), -(1 << 29), 1 << 29, 1 << 29 }, HUGE_VALF },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRecorder module;
        ZTLine line (nullptr);
        // The descriptor is attached before the points are set, because the module learns the new
        // bounds through it.
        line.SetDescriptor (&module.descriptor);
        line.SetArrow (c.arrow);
        line.SetArrowWidth (c.arrowWidth);
        line.SetThickness (c.thickness);
        line.SetPoints (c.x1, c.y1, c.x2, c.y2);

        EXPECT_EQ (line.getBounds(), c.bounds);
        EXPECT_FLOAT_EQ (line.GetMargin(), c.margin);
        EXPECT_EQ (juce::Rectangle<int> (module.descriptor.bounds[0], module.descriptor.bounds[1],
                                         module.descriptor.bounds[2], module.descriptor.bounds[3]), c.bounds);
    }
}

TEST (Shapes, AxisAlignedLinesAreFilledCrisp)
{
    juce::Component parent;
    parent.setSize (200, 100);
    ZTLine line (nullptr);
    parent.addAndMakeVisible (line);
    line.SetColour (juce::Colours::white);
    line.SetThickness (2.0f);
    line.SetPoints (10, 20, 110, 20);

    // Half of thickness 2 gives a margin of 1, so the line fills rows 0 and 1 of its own picture.
    // Column 0 is clear because the first point lies one margin in from the left.
    const auto picture = paintToImage (line);
    EXPECT_EQ (picture.getPixelAt (50, 0), juce::Colours::white) << "rows margin - t/2 .. margin + t/2";
    EXPECT_EQ (picture.getPixelAt (50, 1), juce::Colours::white);
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0) << "the margin stays clear";

    line.SetArrow (true);
    // An arrow width of 8 raises the margin from 1 to 4, so the same two-pixel line now covers
    // rows 3 and 4.
    line.SetArrowWidth (8.0f);
    const auto plain = paintToImage (line);
    EXPECT_EQ (plain.getPixelAt (50, 4), juce::Colours::white) << "an arrow without length draws a plain line";
    EXPECT_EQ (plain.getPixelAt (50, 0).getAlpha(), 0);
}

} // namespace olvane::test
