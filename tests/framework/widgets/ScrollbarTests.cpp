/*
 * Checks the scrollbar's range rules, its reports to the module and the drawing of its thumb.
 * Range and position are set by direct calls, which must stay silent, while a simulated drag must
 * produce a report once the message loop has run. The module's side is a ControlRecorder whose
 * descriptor receives the new position. The look is tested alone by drawing a thumb of known place
 * and size into an image.
 */
#include "ControlRecorder.h"

#include "framework/widgets/ZTScrollbar.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
// The value area holds raw bytes, so the number is copied out; reading it through a cast pointer
// could break the alignment and aliasing rules.
juce::int32 positionIn (const ZTControlDescriptor& d)
{
    juce::int32 position;
    std::memcpy (&position, d.valueArea, sizeof (position));
    return position;
}
} // namespace

TEST (Scrollbar, TheVisibleRangeStaysInsideTheLimits)
{
    juce::Component parent;
    parent.setSize (200, 200);
    ZTScrollbar bar (nullptr, true, false);
    parent.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 16, 200);

    bar.SetRangeLimits (0, 100);
    bar.SetRangeSize (20);
    // From 90 a range of 20 would end at 110, so it is moved back to start at 80 and keeps its
    // size.
    bar.SetPosition (90);
    EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (80.0, 100.0));

    bar.SetRangeSize (-5);
    EXPECT_EQ (bar.getCurrentRangeSize(), 0.0);

    // A size above the limits is cut to the whole of 0 to 100. Nothing is left to scroll, so the
    // bar hides.
    bar.SetRangeSize (150);
    EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (0.0, 100.0));
    EXPECT_FALSE (bar.isVisible()) << "auto-hiding stays on even when created without it";

    EXPECT_TRUE (bar.InterceptsMouseClicks());
    EXPECT_EQ (bar.GetTypeName(), "scrollbar");
}

TEST (Scrollbar, OnlyTheUsersMovesReachTheModule)
{
    ControlRecorder module;
    juce::Component parent;
    parent.setSize (200, 200);
    ZTScrollbar bar (nullptr, true, true);
    bar.SetDescriptor (&module.descriptor);
    parent.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 16, 200);
    bar.SetRangeLimits (0, 100);
    bar.SetRangeSize (20);
    bar.SetPosition (10);
    bar.SetStepSize (3);
    // Gives deferred updates time to arrive; without this the list would be empty even if a report
    // were on its way.
    EventRecorder::pump (30);
    EXPECT_TRUE (module.notes.empty()) << "the module's own settings";

    // Grab the thumb and drag it down; the report comes after the deferred update.
    const int thumbMiddle = bar.getHeight() / 10 + bar.getHeight() / 10;
    bar.mouseDown (mouseAt (bar, { 8, thumbMiddle }, leftButton));
    bar.mouseDrag (mouseAt (bar, { 8, thumbMiddle + 47 }, leftButton, { 8, thumbMiddle }, true));
    bar.mouseUp (mouseAt (bar, { 8, thumbMiddle + 47 }, leftButton, { 8, thumbMiddle }, true));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! module.notes.empty(); }, 2000));

    ASSERT_EQ (module.codes(), std::vector<int> { 18 });
    const auto start = bar.getCurrentRangeStart();
    EXPECT_GT (start, 10.0);
    // The bar's own start may be a fraction; the module gets it cut to a whole number, in the note
    // as well as in the value area.
    EXPECT_EQ (module.notes[0].a, (int) start);
    EXPECT_EQ (positionIn (module.descriptor), (juce::int32) start);
}

TEST (Scrollbar, TheThumbLightensUnderTheMouseAndRoundsByTheCornerSize)
{
    ZTScrollbar bar (nullptr, false, true);
    bar.setSize (100, 20);
    auto& look = bar.GetLook();

    // Each colour channel moves a fifth of the way to white and alpha stays: 0x7A is 122, 122 +
    // 133 / 5 is about 148, which is 0x94.
    EXPECT_EQ (ZTScrollbarLookAndFeel::Lightened (juce::Colour (0xFF7A7A7A)), juce::Colour (0xFF949494));
    EXPECT_EQ (ZTScrollbarLookAndFeel::Lightened (juce::Colour (0x80000000)), juce::Colour (0x80333333));
    EXPECT_EQ (look.getMinimumScrollbarThumbSize (bar), 8);

    // Draws a thumb from x = 10 with a length of 50 on a clear image. So x = 30 is inside it, x =
    // 5 is background, and (11, 1) is in the corner that rounding cuts off.
    auto drawThumb = [&] (bool over)
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        look.drawScrollbar (g, bar, 0, 0, 100, 20, false, 10, 50, over, false);
        return image;
    };

    EXPECT_EQ (drawThumb (true).getPixelAt (30, 10), juce::Colour (0xFF949494));
    const auto plain = drawThumb (false);
    EXPECT_EQ (plain.getPixelAt (30, 10), juce::Colour (0xFF7A7A7A));
    EXPECT_EQ (plain.getPixelAt (5, 10), juce::Colour (0xFF141414)) << "background";
    EXPECT_EQ (plain.getPixelAt (11, 1), juce::Colour (0xFF141414)) << "rounded corner";

    // A negative size is held at 0, which fills the corner pixel.
    bar.SetThumbCornerSize (-3.0);
    EXPECT_EQ (look.GetThumbCornerSize(), 0.0f);
    EXPECT_EQ (drawThumb (false).getPixelAt (11, 1), juce::Colour (0xFF7A7A7A)) << "square corner";

    bar.SetThumbColour (juce::Colours::red);
    bar.SetBackgroundColour (juce::Colours::transparentBlack);
    const auto recoloured = drawThumb (false);
    EXPECT_EQ (recoloured.getPixelAt (30, 10), juce::Colours::red);
    // The image starts out clear, so a transparent background must leave this pixel without alpha.
    EXPECT_EQ (recoloured.getPixelAt (5, 10).getAlpha(), 0);
}

} // namespace olvane::test
