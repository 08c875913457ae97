/*
 * Checks the curve editor in three layers: its maths, its handling of the mouse, state and values,
 * and its painting. The maths tests build bare curves without a core and compare points, pixels
 * and handle squares with numbers worked out by hand. The fixture tests call the mouse methods
 * directly with made-up events, then read three separate results: the control points, the handles
 * reported as edited at release, and the change messages, which are handed over on request because
 * no message loop runs. Painting is checked by rendering to an image and sampling single pixels.
 */
#include "ControlRecorder.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTToolTipManager.h"
#include "framework/widgets/MyCurveControl.h"
#include "framework/widgets/ZTCurveControl.h"
#include "services/ZTPrefs.h"
#include "support/AudioThread.h"
#include "support/ComponentImage.h"
#include "support/UpdateQueue.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <utility>

namespace olvane::test
{
namespace
{
/** A curve editor that counts the edits it reports at release. */
struct RecordingCurve : ZTCurveControl
{
    using ZTCurveControl::ZTCurveControl;
    // Edits are kept apart from change messages because they mean different things: a drag changes
    // the curve many times, but it is one edit, reported with the handle that was moved.
    void HandleEdited (int handle) override { edited.push_back (handle); }
    std::vector<int> edited;
};

/** One curve editor of 200 x 200 on the container of a headless instance, with a listener that
    counts the change messages it delivers. Every test leaves the preferences as it found them. */
struct Curves : ::testing::Test, juce::ChangeListener
{
    // The members exist before this body runs, so the core already has its container. The name
    // matters as well as the size: the state test finds the control points under keys that begin
    // with "Shape.".
    Curves()
    {
        ResourceManager::AddUser();
        curve.SetName ("Shape");
        curve.setBounds (0, 0, 200, 200);
        core.GetContainer()->setSize (400, 400);
        core.GetContainer()->addAndMakeVisible (curve);
        curve.addChangeListener (this);
    }

    // The body runs before the members are destroyed, so the preferences are still held by `prefs`
    // when the double-click option is put back, and the curve still exists when the listener
    // leaves it.
    ~Curves() override
    {
        curve.removeChangeListener (this);
        ZTPrefs::GetInterfaceOptions()->doubleClickToEdit = true;
        ResourceManager::RemoveUser();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }

    /** The change messages delivered since the last call: the broadcaster's pending message is
        handed over at once instead of waiting for the message loop. */
    int takeChanges()
    {
        // JUCE merges change messages that are still pending, so several changes since the last
        // call arrive as one callback. The count is reset as it is read, which lets a test check
        // one step after another.
        curve.dispatchPendingMessages();
        return std::exchange (changes, 0);
    }

    /** Presses at `from`, drags through the points and releases at the last one. */
    void drag (juce::Point<int> from, std::initializer_list<juce::Point<int>> through)
    {
        // The curve is entered first, without a button, because that is the order JUCE would
        // deliver.
        curve.mouseEnter (mouseAt (curve, from, {}));
        curve.mouseDown (mouseAt (curve, from, leftButton));
        auto at = from;

        for (auto p : through)
        {
            at = p;
            curve.mouseDrag (mouseAt (curve, at, leftButton, from, true));
        }

        // With an empty list, or when the last point is the press point, the release is marked as
        // not dragged. A test that goes out and comes back has to send its own events to have the
        // release count as a drag.
        curve.mouseUp (mouseAt (curve, at, leftButton, from, at != from));
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the preferences outlast the core and the core outlasts the curve that points to
    // it.
    PrefsUser prefs;
    ZTCore core;
    RecordingCurve curve { &core };
    int changes = 0;
};

using Shaping = std::function<void (ZTCurveControl&)>;

// Gives a rising curve from 0 to 1 whose bend is one number. An amount of 0.5 is the straight
// diagonal, above it the curve bulges up and below it sags. The middle level is the reset value,
// not a point on the curve.
void yDriven (ZTCurveControl& c, float amount)
{
    c.SetControlMode (ZTCurveControl::yDrivenMode);
    c.SetLevels (0.0f, 0.5f, 1.0f);
    c.SetCurveAmount (amount);
}

// The two points lie on opposite sides of the diagonal, which makes an S shape. The mode is a
// parameter so that the tests can show that the cubic order ignores it.
void cubic (ZTCurveControl& c, int mode)
{
    c.SetOrder (ZTCurveControl::cubicOrder);
    c.SetControlMode (mode);
    c.SetLevels (0.0f, 0.5f, 1.0f);
    c.SetControlPoint1 (0.2f, 0.9f);
    c.SetControlPoint2 (0.7f, 0.1f);
}
} // namespace

TEST (CurveMaths, EvaluateFollowsTheOrderModeAndStraightCase)
{
    struct Case
    {
        const char* what;
        Shaping setup;
        float t;
        juce::Point<float> expected;
        bool exact;   // the straight line is computed, not approximated
    };

    // A worked row, y-driven 0.75: the control point is (0.25, 0.75), so at t = 0.5 the quadratic
    // gives x = 0.5 * 0.25 + 0.25 = 0.375 and y = 0.5 * 0.75 + 0.25 = 0.625. Amounts within about
    // 0.01 of the middle count as straight, so 0.4901 gives the diagonal while 0.48 still bends.
    const Case cases[] = {
        { "defaults: flat line at mid-height", [] (auto&) {}, 0.25f, { 0.25f, 0.5f }, true },
        { "y-driven 0.75", [] (auto& c) { yDriven (c, 0.75f); }, 0.5f, { 0.375f, 0.625f }, false },
        { "y-driven 0.5 is the diagonal", [] (auto& c) { yDriven (c, 0.5f); }, 0.3f, { 0.3f, 0.3f }, true },
        { "y-driven 0.4901 is straight", [] (auto& c) { yDriven (c, 0.4901f); }, 0.3f, { 0.3f, 0.3f }, true },
        { "y-driven 0.5099 is straight", [] (auto& c) { yDriven (c, 0.5099f); }, 0.7f, { 0.7f, 0.7f }, true },
        { "y-driven 0.48 bends", [] (auto& c) { yDriven (c, 0.48f); }, 0.5f, { 0.51f, 0.49f }, false },
        { "x-driven 0.75 bends the other way", [] (auto& c)
            {
                // The Y given below is 0, but this mode ignores it and takes 1 - 0.75 = 0.25. Had
                // the 0 been used, the expected y would be 0.25 and not 0.375.
                c.SetControlMode (ZTCurveControl::xDrivenMode);
                c.SetLevels (0.0f, 0.5f, 1.0f);
                c.SetControlPoint1 (0.75f, 0.0f);
            }, 0.5f, { 0.625f, 0.375f }, false },
        { "free mode uses both coordinates", [] (auto& c)
            {
                // No mode is set in this row, so it also shows that a new curve starts in free
                // mode.
                c.SetLevels (0.0f, 0.5f, 1.0f);
                c.SetControlPoint1 (0.0f, 1.0f);
            }, 0.5f, { 0.25f, 0.75f }, false },
        { "t below 0 is the start", [] (auto& c) { yDriven (c, 0.9f); }, -1.0f, { 0.0f, 0.0f }, true },
        { "t above 1 is the end", [] (auto& c) { yDriven (c, 0.9f); }, 2.0f, { 1.0f, 1.0f }, true },
        { "cubic, free mode", [] (auto& c) { cubic (c, ZTCurveControl::freeMode); }, 0.5f, { 0.4625f, 0.5f }, false },
        { "cubic ignores y-driven", [] (auto& c) { cubic (c, ZTCurveControl::yDrivenMode); }, 0.5f, { 0.4625f, 0.5f }, false },
        { "cubic ignores x-driven and the range", [] (auto& c)
            {
                // The cubic rows share one result: x = (3 * 0.2 + 3 * 0.7 + 1) / 8 = 0.4625 and y
                // = (3 * 0.9 + 3 * 0.1 + 1) / 8 = 0.5.
                cubic (c, ZTCurveControl::xDrivenMode);
                c.SetRange (-4.0f, 4.0f);
            }, 0.5f, { 0.4625f, 0.5f }, false },
        { "cubic ends at (1, E)", [] (auto& c) { cubic (c, ZTCurveControl::freeMode); }, 3.0f, { 1.0f, 1.0f }, true },
    };

    for (const auto& c : cases)
    {
        // A new curve for each row, so that no order, mode or range carries over into the next.
        ZTCurveControl curve (nullptr);
        c.setup (curve);
        const auto p = curve.Evaluate (c.t);

        // Straight lines and end points must come out exactly; bent curves go through float
        // arithmetic and get a small tolerance.
        if (c.exact)
        {
            EXPECT_EQ (p, c.expected) << c.what;
        }
        else
        {
            EXPECT_NEAR (p.x, c.expected.x, 1e-6) << c.what;
            EXPECT_NEAR (p.y, c.expected.y, 1e-6) << c.what;
        }
    }

    ZTCurveControl curve (nullptr);
    yDriven (curve, 0.75f);
    // Both coordinates receive the amount. The mirrored x of 1 - 0.75 is worked out when the curve
    // is evaluated, not stored here.
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.75f, 0.75f)) << "the amount is stored raw";
}

TEST (CurveMaths, DisplayCoordinatesAndPixelsNormaliseThroughTheRangeAndTurnWhenVertical)
{
    ZTCurveControl curve (nullptr);
    curve.setSize (100, 50);
    curve.SetCurveThickness (2.0f);
    curve.SetRange (2.0f, 0.0f);
    EXPECT_EQ (curve.GetRange(), juce::Range<float> (0.0f, 2.0f)) << "ends in either order";
    curve.SetLevels (0.0f, 1.0f, 2.0f);
    curve.SetControlPoint1 (1.5f, 0.5f);
    // X2 lies outside the range of 0 to 2 on purpose: it shows the difference between clamping,
    // which gives 2.0, and normalising, which would give 1.0.
    curve.SetControlPoint2 (3.0f, 0.4f);

    float x1, y1, x2, y2;
    curve.GetNormalisedControlPoints (&x1, &y1, &x2, &y2);
    EXPECT_EQ (std::vector<float> ({ x1, y1, x2, y2 }), std::vector<float> ({ 0.75f, 0.25f, 2.0f, 0.4f }))
        << "quadratic order reports control point 2 clamped, not normalised";

    // The drawing area is inset by the thickness: 96 x 46 from (2, 2).
    juce::Point<float> start, end, p1, p2 { -1.0f, -1.0f };
    curve.GetEndPointPositions (&start, &end);
    // Control point 1 is (0.75, 0.25) when normalised, so x = 2 + 96 * 0.75 = 74 and, with y
    // turned upside down for the screen, 2 + 46 * 0.75 = 36.5. p2 starts at (-1, -1) so that the
    // check can tell it was left alone.
    curve.GetControlPointPositions (&p1, &p2);
    EXPECT_EQ (start, juce::Point<float> (2.0f, 48.0f));
    EXPECT_EQ (end, juce::Point<float> (98.0f, 2.0f));
    EXPECT_EQ (p1, juce::Point<float> (74.0f, 36.5f));
    EXPECT_EQ (p2, juce::Point<float> (-1.0f, -1.0f)) << "only the cubic order has a second control point";

    // Turning swaps the axes and mirrors the old x: (1.5, 0.5) becomes (0.5, 2 - 1.5), which is
    // (0.25, 0.25) over the range of 2. Control point 2 becomes (0.4, 2 - 2), again without
    // division in the quadratic order.
    curve.SetHorizontal (false);
    curve.GetNormalisedControlPoints (&x1, &y1, &x2, &y2);
    EXPECT_EQ (std::vector<float> ({ x1, y1, x2, y2 }), std::vector<float> ({ 0.25f, 0.25f, 0.4f, 0.0f }));
    curve.GetEndPointPositions (&start, &end);
    EXPECT_EQ (start, juce::Point<float> (2.0f, 2.0f)) << "vertical: from the top";
    EXPECT_EQ (end, juce::Point<float> (98.0f, 48.0f));

    // Now control point 2 is divided by the range too: (2, 0.4) becomes (1, 0.2), so x = 2 + 96 =
    // 98 and y = 2 + 46 * 0.8 = 38.8.
    curve.SetOrder (ZTCurveControl::cubicOrder);
    curve.SetHorizontal (true);
    curve.GetControlPointPositions (&p1, &p2);
    EXPECT_FLOAT_EQ (p2.x, 98.0f);
    EXPECT_FLOAT_EQ (p2.y, 38.8f) << "cubic order normalises control point 2";

    // With no size, taking the inset off both sides would leave a negative drawing area.
    curve.setSize (0, 0);
    curve.GetControlPointPositions (&p1, &p2);
    curve.GetEndPointPositions (&start, &end);
    for (auto p : { p1, p2, start, end })
        EXPECT_EQ (p, juce::Point<float> (2.0f, 2.0f)) << "a widget of no size puts everything at (t, t)";
}

TEST (CurveMaths, SetRangeClampsEveryLevelAndPointWhileSettersStoreAsGiven)
{
    ZTCurveControl curve (nullptr);
    // All of these but two lie outside 0 to 1 and are still stored unchanged; the range applies
    // when it is set, not when a level or point is.
    curve.SetLevels (-1.0f, 9.0f, 3.0f);
    curve.SetControlPoint1 (-2.0f, 0.25f);
    curve.SetControlPoint2 (0.75f, 5.0f);
    EXPECT_EQ (curve.GetStartLevel(), -1.0f);
    EXPECT_EQ (curve.GetControlPoint1().x, -2.0f);

    // Setting the range pulls in what is already stored: the start from -1 to 0, the end from 3 to
    // 1, X1 from -2 to 0 and Y2 from 5 to 1.
    curve.SetRange (0.0f, 1.0f);
    EXPECT_EQ (curve.GetStartLevel(), 0.0f);
    EXPECT_EQ (curve.GetEndLevel(), 1.0f);
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.0f, 0.25f));
    EXPECT_EQ (curve.GetControlPoint2(), juce::Point<float> (0.75f, 1.0f));
    EXPECT_EQ (curve.GetResetValue(), 9.0f) << "the reset value is not a level";

    // The point is set after the empty range, so it is stored as 0.9 and reading it has to cope.
    // Clamping gives 0.5, and dividing by the range's length of 0 is avoided.
    curve.SetRange (0.5f, 0.5f);
    curve.SetControlPoint1 (0.9f, 0.1f);
    float x1 = 0.0f;
    // Outputs that are not wanted may be null.
    curve.GetNormalisedControlPoints (&x1, nullptr, nullptr, nullptr);
    EXPECT_EQ (x1, 0.5f) << "equal ends: the clamped value itself, no division";
}

TEST (CurveMaths, HandlesAreSquaresAtTheRawValuesAndOnlyFreeOrCubicPointsAreHit)
{
    ZTCurveControl curve (nullptr);
    // The size is 200 x 100 plus the 8 pixels of a handle, so a handle's top-left corner travels
    // over round numbers: (0.25, 0.5) lands at (50, 50). Both end levels are still 0.5, which puts
    // the end squares at half height.
    curve.setSize (208, 108);
    curve.SetControlPoint1 (0.25f, 0.5f);
    curve.SetControlPoint2 (0.75f, 1.0f);
    EXPECT_EQ (curve.GetCtrl1HandleBounds(), juce::Rectangle<int> (50, 50, 8, 8));
    EXPECT_EQ (curve.GetStartHandleBounds(), juce::Rectangle<int> (0, 50, 8, 8));
    EXPECT_EQ (curve.GetEndHandleBounds(), juce::Rectangle<int> (200, 50, 8, 8));

    struct Hit { int order, mode; juce::Point<float> at; int handle; };
    // The first two rows probe the edges of the square at (50, 50): 57.9 is still inside and 58 is
    // outside. Control point 2 has its square at (150, 0), and a hit there counts just in the
    // cubic order.
    const Hit hits[] = {
        { ZTCurveControl::quadraticOrder, ZTCurveControl::freeMode, { 50.0f, 57.9f }, ZTCurveControl::control1Handle },
        { ZTCurveControl::quadraticOrder, ZTCurveControl::freeMode, { 58.0f, 50.0f }, ZTCurveControl::noHandle },
        { ZTCurveControl::quadraticOrder, ZTCurveControl::freeMode, { 152.0f, 2.0f }, ZTCurveControl::noHandle },
        { ZTCurveControl::cubicOrder, ZTCurveControl::yDrivenMode, { 152.0f, 2.0f }, ZTCurveControl::control2Handle },
        { ZTCurveControl::cubicOrder, ZTCurveControl::yDrivenMode, { 52.0f, 52.0f }, ZTCurveControl::control1Handle },
        // Bend-only: the curve itself, within the stroke of its line. y-driven 0.5 is flat here.
        { ZTCurveControl::quadraticOrder, ZTCurveControl::yDrivenMode, { 104.0f, 54.0f }, ZTCurveControl::curveHandle },
        { ZTCurveControl::quadraticOrder, ZTCurveControl::yDrivenMode, { 104.0f, 60.0f }, ZTCurveControl::noHandle },
    };

    for (auto& h : hits)
    {
        curve.SetOrder (h.order);
        curve.SetControlMode (h.mode);

        // This overwrites control point 1, so it must wait until the rows that need it at (0.25,
        // 0.5) are done. The last row relies on the amount set here by the row before it: the line
        // lies at y = 54 and its probe at 60 is past the stroke.
        if (h.handle == ZTCurveControl::curveHandle)
            curve.SetCurveAmount (0.5f);

        EXPECT_EQ (curve.HitTestHandles (h.at), h.handle) << h.at.toString() << " order " << h.order << " mode " << h.mode;
    }

    // Points far outside the range give squares far outside the widget, not overflowing ints.
    curve.SetControlPoint1 (1.0e30f, -1.0e30f);
    // Both coordinates stop at 2 to the power of 29, which leaves room to add the handle's size
    // within an int. The y of -1.0e30 ends up positive because the screen counts downwards.
    EXPECT_EQ (curve.GetCtrl1HandleBounds(), juce::Rectangle<int> (1 << 29, 1 << 29, 8, 8));
    EXPECT_EQ (curve.HitTestHandles ({ 1.0e30f, -1.0e30f }), ZTCurveControl::noHandle);

    curve.SetHorizontal (false);
    curve.SetControlPoint1 (0.25f, 0.5f);
    // (0.25, 0.5) turns into (0.5, 0.75): x = 200 * 0.5 = 100 and y = 100 * (1 - 0.75) = 25.
    EXPECT_EQ (curve.GetCtrl1HandleBounds(), juce::Rectangle<int> (100, 25, 8, 8)) << "turned: (y, max + min - x)";
}

TEST (CurveMaths, CursorsFollowTheModeAndOrientation)
{
    using C = juce::MouseCursor;
    struct Case { int mode; bool horizontal; int handle; C::StandardCursorType cursor; };
    // A bend-only mode moves along one axis, so its arrows show that axis and turn with the
    // orientation. Free mode shows the hand for both handles tried, and handle 5 gets the normal
    // cursor even in a bend-only mode.
    const Case cases[] = {
        { ZTCurveControl::yDrivenMode, true,  0, C::UpDownResizeCursor },
        { ZTCurveControl::yDrivenMode, false, 0, C::LeftRightResizeCursor },
        { ZTCurveControl::xDrivenMode, true,  0, C::LeftRightResizeCursor },
        { ZTCurveControl::xDrivenMode, false, 0, C::UpDownResizeCursor },
        { ZTCurveControl::freeMode,    true,  0, C::DraggingHandCursor },
        { ZTCurveControl::freeMode,    true,  2, C::DraggingHandCursor },
        { ZTCurveControl::yDrivenMode, true,  5, C::NormalCursor },
    };

    ZTCurveControl curve (nullptr);

    for (auto& c : cases)
    {
        curve.SetControlMode (c.mode);
        curve.SetHorizontal (c.horizontal);
        EXPECT_TRUE (curve.GetHandleCursor (c.handle) == c.cursor) << "mode " << c.mode << " handle " << c.handle;
    }
}

//==============================================================================
TEST_F (Curves, DraggingAPointMovesItFromThePressClampedAndRestoresItExactlyWhenBack)
{
    curve.SetControlPoint1 (0.2f, 0.3f);
    const auto handle = curve.GetCtrl1HandleBounds().getCentre();

    // Movement is measured from the press, not from the previous event, so the first point leaves
    // no trace in the result. The whole widget of 200 pixels stands for the range of 1: 100 to the
    // right adds 0.5 to X1 and 40 up adds 0.2 to Y1.
    drag (handle, { handle + juce::Point<int> (40, -20), handle + juce::Point<int> (100, -40) });
    EXPECT_FLOAT_EQ (curve.GetControlPoint1().x, 0.7f);
    EXPECT_FLOAT_EQ (curve.GetControlPoint1().y, 0.5f);
    EXPECT_EQ (takeChanges(), 1) << "changes while dragging reach listeners as one later call";
    EXPECT_EQ (curve.edited, std::vector<int> { ZTCurveControl::control1Handle });

    // Out past the range and back to the press: clamped on the way, exact at the end.
    curve.SetControlPoint1 (0.2f, 0.3f);
    curve.edited.clear();
    // These events are sent by hand because drag() would mark a release at the press point as not
    // dragged.
    const auto from = curve.GetCtrl1HandleBounds().getCentre();
    curve.mouseDown (mouseAt (curve, from, leftButton));
    // 400 pixels would add 2 to x and take 2 from y, so both stop at the ends of the range. The
    // point is worked out from its values at the press, and so the way back loses nothing to the
    // clamping or to rounding.
    curve.mouseDrag (mouseAt (curve, from + juce::Point<int> (400, 400), leftButton, from, true));
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (1.0f, 0.0f));
    curve.mouseDrag (mouseAt (curve, from, leftButton, from, true));
    curve.mouseUp (mouseAt (curve, from, leftButton, from, true));
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.2f, 0.3f));
    EXPECT_TRUE (curve.edited.empty()) << "a release where the handle started is no edit";

    // Vertical: moving down raises x, moving right raises y.
    curve.SetHorizontal (false);
    // The handle's square has moved with the orientation, so the press point is read again. 40
    // down adds 0.2 to X1 and 20 to the right adds 0.1 to Y1.
    const auto turned = curve.GetCtrl1HandleBounds().getCentre();
    drag (turned, { turned + juce::Point<int> (20, 40) });
    EXPECT_FLOAT_EQ (curve.GetControlPoint1().x, 0.4f);
    EXPECT_FLOAT_EQ (curve.GetControlPoint1().y, 0.4f);
}

TEST_F (Curves, ABendOnlyCurveIsGrabbedAnywhereAndDrivesOneCoordinate)
{
    using C = juce::MouseCursor;
    struct Case { bool horizontal; juce::Point<int> move; C::StandardCursorType cursor; };

    // Both moves have a part that must be ignored. Horizontal uses the 20 pixels up, vertical the
    // 20 to the right; either adds 20 / 200 = 0.1 to the amount of 0.5. The 30 pixels across have
    // no effect.
    for (auto c : { Case { true, { 30, -20 }, C::UpDownResizeCursor }, Case { false, { 20, 30 }, C::LeftRightResizeCursor } })
    {
        SCOPED_TRACE (c.horizontal ? "horizontal" : "vertical");
        curve.SetControlMode (ZTCurveControl::yDrivenMode);
        curve.SetHorizontal (c.horizontal);
        // Puts the curve back to straight, since the previous case left it at 0.6.
        curve.SetCurveAmount (0.5f);
        curve.edited.clear();

        const juce::Point<int> corner { 3, 190 };   // nowhere near the curve
        curve.mouseDown (mouseAt (curve, corner, leftButton));
        curve.mouseDrag (mouseAt (curve, corner + c.move, leftButton, corner, true));
        EXPECT_TRUE (curve.getMouseCursor() == c.cursor);
        curve.mouseUp (mouseAt (curve, corner + c.move, leftButton, corner, true));

        EXPECT_FLOAT_EQ (curve.GetControlPoint1().y, 0.6f);
        // A drag does store the mirrored coordinate, where setting the amount stores the same
        // number in both.
        EXPECT_EQ (curve.GetControlPoint1().x, 1.0f - curve.GetControlPoint1().y);
        EXPECT_EQ (curve.GetValue(), curve.GetControlPoint1().y);
        EXPECT_EQ (curve.edited, std::vector<int> { ZTCurveControl::curveHandle });
        EXPECT_EQ (takeChanges(), 1);
    }

    // x-driven drags X1 sideways and puts Y1 on the anti-diagonal.
    curve.SetControlMode (ZTCurveControl::xDrivenMode);
    // The loop ended with a vertical curve. Sideways movement drives X1 when the curve is
    // horizontal: 40 pixels to the left take 0.2 from 0.5.
    curve.SetHorizontal (true);
    curve.SetCurveAmount (0.5f);
    drag ({ 100, 100 }, { { 60, 100 } });
    EXPECT_FLOAT_EQ (curve.GetControlPoint1().x, 0.3f);
    EXPECT_EQ (curve.GetControlPoint1().y, 1.0f - curve.GetControlPoint1().x);
}

TEST_F (Curves, PressesThatChangeNothingAreSilent)
{
    curve.SetControlPoint1 (0.2f, 0.3f);
    const auto handle = curve.GetCtrl1HandleBounds().getCentre();

    // Both places get a plain press and release, then one with a drag event of no distance. A
    // curve in free mode is not grabbed by its line, so the second place really is empty.
    for (auto at : { handle, juce::Point<int> { 150, 20 } })   // on the handle, then on nothing
    {
        drag (at, {});
        drag (at, { at + juce::Point<int> (0, 0) });
    }

    drag ({ 150, 20 }, { { 190, 40 } });   // a drag on nothing moves nothing
    EXPECT_EQ (takeChanges(), 0);
    EXPECT_TRUE (curve.edited.empty());
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.2f, 0.3f));
}

TEST_F (Curves, AMappableCurveWrapsEachPressInOneHostGestureAndForwardsItsMouse)
{
    ControlRecorder module ("Shape");
    curve.SetDescriptor (&module.descriptor);
    curve.SetMouseForwarded (true);
    // Gives the curve a host parameter and listens to it. It is declared after the recorder and
    // leaves before the fixture's curve does, so the listener is removed from a parameter that
    // still exists.
    GestureCounter gestures (curve);
    ASSERT_NE (gestures.parameter, nullptr);

    // Having a host parameter is not enough to open a gesture. Forwarding does not depend on it,
    // so the module gets its button-up here as well.
    drag ({ 150, 20 }, { { 160, 30 } });
    EXPECT_EQ (gestures.begins, 0) << "only a mappable widget opens gestures";
    EXPECT_EQ (module.leftUps, 1);

    curve.mappable = true;
    // The press is on an empty part of the curve and moves nothing, yet it opens and closes one
    // gesture: the gesture belongs to the press and not to an edit.
    drag ({ 150, 20 }, { { 160, 30 } });
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (module.leftUps, 2);
}

TEST_F (Curves, HoverTracksTheHandleUnderTheMouseAndShowsTheHandles)
{
    curve.SetCurveColour (juce::Colours::white, 5);
    curve.SetControlPoint1 (0.25f, 0.75f);
    const auto handle = curve.GetCtrl1HandleBounds();
    // The corner of the square is sampled because the curve drawn in white does not have to be
    // kept away from it, as it would be nearer the middle.
    const auto edge = handle.getTopLeft();

    EXPECT_FALSE (coloursMatch (paintToImage (curve).getPixelAt (edge.x, edge.y), curve.handleColours[0]))
        << "no handles outside";

    // Being over the widget and being over a handle are tracked apart: here the state changes to
    // mouse-over while no handle is hovered.
    curve.mouseEnter (mouseAt (curve, { 150, 150 }, {}));
    EXPECT_EQ (curve.GetMouseState(), ZTCurveControl::mouseOver);
    EXPECT_EQ (curve.GetHoverHandle(), ZTCurveControl::noHandle);
    curve.mouseMove (mouseAt (curve, handle.getCentre(), {}));
    EXPECT_EQ (curve.GetHoverHandle(), ZTCurveControl::control1Handle);
    EXPECT_TRUE (curve.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    // The pixel that lacked the handle colour before now has it, so handles appear once the mouse
    // is inside.
    EXPECT_TRUE (coloursMatch (paintToImage (curve).getPixelAt (edge.x, edge.y), curve.handleColours[0]));

    curve.mouseExit (mouseAt (curve, { 250, 250 }, {}));
    EXPECT_EQ (curve.GetMouseState(), ZTCurveControl::mouseOutside);
}

TEST_F (Curves, DoubleClickResetsSilentlyOrOpensTheBubble)
{
    // 0.25 is the reset value. It differs from both end levels and from the points below, so the
    // check can tell which number a reset used.
    curve.SetLevels (0.0f, 0.25f, 1.0f);
    curve.SetControlPoint1 (0.9f, 0.8f);
    curve.SetControlPoint2 (0.1f, 0.2f);

    curve.mouseDoubleClick (mouseAt (curve, { 50, 50 }, leftButton));
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.9f, 0.8f)) << "by default it edits";
    EXPECT_NE (core.GetGuiManager()->GetToolTipManager().FindTip (&curve), nullptr);
    // Takes the bubble away so that it is not left open for the second double click.
    core.GetGuiManager()->GetToolTipManager().DeleteAllTips();

    ZTPrefs::GetInterfaceOptions()->doubleClickToEdit = false;
    // With the option off the same double click resets instead: all four coordinates become 0.25,
    // and listeners hear nothing of it.
    curve.mouseDoubleClick (mouseAt (curve, { 50, 50 }, leftButton));
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.25f, 0.25f));
    EXPECT_EQ (curve.GetControlPoint2(), juce::Point<float> (0.25f, 0.25f));
    EXPECT_EQ (takeChanges(), 0);
}

TEST_F (Curves, StateKeepsTheControlPointsUnderTheNameAndLoadsOnlyWhatIsThere)
{
    // These numbers are exact in binary, so they pass from float to double and back unchanged and
    // can be compared without a tolerance.
    curve.SetControlPoint1 (0.125f, 0.25f);
    curve.SetControlPoint2 (0.5f, 0.75f);
    juce::ValueTree saved ("state");
    curve.SaveState (saved);
    EXPECT_EQ (saved.getNumProperties(), 4);
    EXPECT_EQ ((double) saved.getProperty ("Shape.ctrl1.x"), 0.125);
    EXPECT_EQ ((double) saved.getProperty ("Shape.ctrl2.y"), 0.75);

    juce::ValueTree partial ("state");
    // Just one of the four keys is present, along with one that belongs to another control. Y1 is
    // taken, the other three coordinates stay, and the load sends one change message.
    partial.setProperty ("Shape.ctrl1.y", 0.625, nullptr);
    partial.setProperty ("Other.ctrl1.x", 0.0, nullptr);
    curve.LoadState (partial);
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.125f, 0.625f));
    EXPECT_EQ (curve.GetControlPoint2(), juce::Point<float> (0.5f, 0.75f));
    EXPECT_EQ (takeChanges(), 1);

    curve.LoadState (saved);
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.125f, 0.25f));

    // Throws away the message from the load above; otherwise it would be counted against the
    // unknown keys.
    takeChanges();
    curve.SetDoubleProperty (0.5, "Shape.ctrl3.x", true, false);
    curve.SetDoubleProperty (0.5, "shape.ctrl1.x", true, false);
    EXPECT_EQ (takeChanges(), 0) << "unknown keys, and names compare exactly";
    // A known key is the counterpart to the two above: it sets its one coordinate and does tell
    // the listeners.
    curve.SetDoubleProperty (0.875, "Shape.ctrl2.x", true, false);
    EXPECT_EQ (curve.GetControlPoint2().x, 0.875f);
    EXPECT_EQ (takeChanges(), 1);
}

TEST_F (Curves, TheValueIsTheDrivenCoordinateStoredUnclampedAndSetOnlyOnTheMessageThread)
{
    curve.SetControlMode (ZTCurveControl::xDrivenMode);
    // The value goes into X1 and leaves Y1 alone. It is stored as a float, which is why it is read
    // back as 0.3f widened to double and not as 0.3.
    curve.SetValue (0.3, true, false, false);
    EXPECT_EQ (curve.GetControlPoint1().x, 0.3f);
    EXPECT_DOUBLE_EQ (curve.GetValue(), (double) 0.3f);

    curve.SetControlMode (ZTCurveControl::yDrivenMode);
    // After the mode change the value means Y1. X1 still holds 0.3: setting a value does not
    // mirror the other coordinate as a drag does. 1.5 is outside the range and is kept.
    curve.SetNormalisedValue (1.5, true, false, false);
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.3f, 1.5f));
    EXPECT_EQ (curve.GetNormalisedValue(), 1.5);

    // Another thread's value waits for the update queue instead of racing the paint.
    AudioThread::run ([this] { curve.SetValueThreadSafe (0.2, true, true, false, false); });
    // The audio thread's 0.2 is not there yet. It is applied when the queue is drained, on the
    // thread that runs this test.
    EXPECT_EQ (curve.GetControlPoint1().y, 1.5f);
    drainUpdates (core);
    EXPECT_EQ (curve.GetControlPoint1().y, 0.2f);
    EXPECT_EQ (takeChanges(), 0) << "values set by code are not change messages";
}

TEST_F (Curves, ColourSettersTakeOneStateOrAllAndIgnoreOtherIndexes)
{
    using Colours = std::array<juce::Colour, 4>;
    const juce::Colour clear, red (0xFFFF0000), blue (0xFF0000FF);

    // Indexes 0 to 3 name one mouse state and 5 means all four. The setters are given different
    // indexes so that a mix-up between the colour arrays would show.
    curve.SetBackgroundColour (red, 5);
    curve.SetBorderColour (red, 2);
    curve.SetCurveColour (red, 0);
    curve.SetGuideColour (red, 3);

    // Index 4 lies between the states and "all" and is neither; it must not write past the array
    // of four. The smallest int would go wrong if an index were negated or offset before its
    // check.
    for (int index : { 4, 6, -1, 100, std::numeric_limits<int>::min() })
    {
        curve.SetBackgroundColour (blue, index);
        curve.SetBorderColour (blue, index);
        curve.SetCurveColour (blue, index);
        curve.SetGuideColour (blue, index);
    }

    EXPECT_EQ (curve.backgroundColours, (Colours { red, red, red, red }));
    EXPECT_EQ (curve.borderColours, (Colours { clear, clear, red, clear }));
    EXPECT_EQ (curve.curveColours, (Colours { red, clear, clear, clear }));
    EXPECT_EQ (curve.guideColours, (Colours { clear, clear, clear, red }));
}

TEST_F (Curves, AnUneditableCurveLetsClicksThroughAndDrawsNoHandles)
{
    // This stops JUCE from sending clicks to the curve, so they reach whatever lies beneath it.
    curve.SetEditable (false);
    bool clicks = true, children = true;
    curve.getInterceptsMouseClicks (clicks, children);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (children);

    // Calling the method directly goes round JUCE's click filter and shows that the curve itself
    // also refuses to take a handle. The mouse state still changes to pressed.
    curve.mouseDown (mouseAt (curve, curve.GetCtrl1HandleBounds().getCentre(), leftButton));
    EXPECT_EQ (curve.GetActiveHandle(), ZTCurveControl::noHandle);
    EXPECT_EQ (curve.GetMouseState(), ZTCurveControl::mousePressed);
    const auto edge = curve.GetCtrl1HandleBounds().getTopLeft();
    // Handles are normally shown while the mouse is on the curve, so the pressed state makes this
    // a real test of their absence.
    EXPECT_FALSE (coloursMatch (paintToImage (curve).getPixelAt (edge.x, edge.y), curve.handleColours[0]));
}

TEST_F (Curves, TheTableCellIsYDrivenWithoutAControlMenu)
{
    // The cell must differ from a plain curve without any setter being called; the fixture's curve
    // serves as the counterpart for the control menu.
    MyCurveControl cell (&core);
    EXPECT_EQ (cell.GetControlMode(), ZTCurveControl::yDrivenMode);
    EXPECT_TRUE (cell.IsBendOnly());
    EXPECT_FALSE (cell.HasControlMenu());
    EXPECT_TRUE (curve.HasControlMenu());
    EXPECT_EQ (cell.GetTypeName(), "curveControl");
}

//==============================================================================
TEST_F (Curves, PaintDrawsBackgroundGuideCurveAndBorderInTheMouseStatesColours)
{
    // Five colours far apart, so that a sampled pixel can belong to just one part of the drawing.
    const juce::Colour back (0xFF102030), guide (0xFF00FF00), line (0xFFFFFF00), border (0xFFFF00FF), pressed (0xFF0000FF);
    curve.SetBackgroundColour (back, 5);
    curve.SetGuideColour (guide, 5);
    curve.SetCurveColour (line, 5);
    // Index 2 is the pressed state. It is set after the call for all states, which would otherwise
    // overwrite it.
    curve.SetCurveColour (pressed, 2);
    curve.SetBorderColour (border, 5);
    curve.SetLineThickness (3.0f);
    curve.SetCurveThickness (4.0f);
    curve.SetRoundedCorners (false);
    curve.SetControlMode (ZTCurveControl::yDrivenMode);
    curve.SetLevels (0.0f, 0.5f, 1.0f);
    // An amount of 1 gives the control point (0, 1), which moves the curve well away from the
    // diagonal so that curve and guide can be sampled apart.
    curve.SetCurveAmount (1.0f);   // bends up to the top-left corner

    // Sample the curve itself: Evaluate gives display coordinates of the unit range.
    auto pixelAt = [this] (float t)
    {
        const auto p = curve.Evaluate (t);
        // The thickness of 4 insets the drawing area to 192 pixels from (4, 4), and y is turned
        // for the screen. At t = 0.5 the curve is at (0.25, 0.75), which is pixel (52, 52).
        return juce::Point<float> (4.0f + 192.0f * p.x, 4.0f + 192.0f * (1.0f - p.y)).toInt();
    };

    auto picture = paintToImage (curve);
    // The three samples are a corner well below the curve, a point inside the 3-pixel border, and
    // one near the diagonal, which passes x = 104 at y = 96.
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (150, 170), back));
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (1, 100), border));
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (104, 95), guide)) << "a dash of the guide on the diagonal";

    for (float t : { 0.25f, 0.5f, 0.75f })
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (pixelAt (t).x, pixelAt (t).y), line)) << t;

    // No release follows, so the later pictures are also painted in the pressed colour.
    curve.mouseDown (mouseAt (curve, { 10, 10 }, leftButton));
    picture = paintToImage (curve);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (pixelAt (0.5f).x, pixelAt (0.5f).y), pressed));

    // Straight again: a plain line on the diagonal, also in cubic order with control point 1 in
    // the middle, wherever control point 2 lies.
    curve.SetCurveAmount (0.5f);
    picture = paintToImage (curve);
    // The diagonal again: 136 of the 192 pixels across means y = 4 + 192 - 136 = 60.
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (140, 60), pressed));

    curve.SetOrder (ZTCurveControl::cubicOrder);
    // The amount of 0.5 above left control point 1 in the middle, which is what makes the cubic
    // curve count as straight. This point in the far corner would bend it if it were taken into
    // account.
    curve.SetControlPoint2 (1.0f, 0.0f);
    picture = paintToImage (curve);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (140, 60), pressed));
}

TEST (CurveGallery, EveryCurveFormPaintsIntoOnePicture)
{
    // The inner block makes the widgets go before the matching RemoveUser call at the end.
    ResourceManager::AddUser();

    {
        struct Panel : juce::Component
        {
            // Fills the picture behind the cells, so that the gaps between them are opaque.
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1C2024)); }
        } gallery;
        gallery.setSize (560, 260);

        struct Form { const char* what; Shaping setup; };
        // The forms cover the straight case, both directions of bend, the modes, the cubic order,
        // the vertical orientation and a thick border; their names are there for the reader and
        // are not drawn.
        const Form forms[] = {
            { "straight", [] (auto&) {} },
            { "convex", [] (auto& c) { yDriven (c, 0.85f); } },
            { "concave", [] (auto& c) { yDriven (c, 0.15f); } },
            { "x-driven", [] (auto& c) { c.SetControlMode (ZTCurveControl::xDrivenMode); c.SetLevels (0.0f, 0.5f, 1.0f); c.SetControlPoint1 (0.8f, 0.0f); } },
            { "free", [] (auto& c) { c.SetLevels (0.9f, 0.5f, 0.1f); c.SetControlPoint1 (0.1f, 0.1f); } },
            { "cubic", [] (auto& c) { cubic (c, ZTCurveControl::freeMode); } },
            { "vertical", [] (auto& c) { yDriven (c, 0.85f); c.SetHorizontal (false); } },
            { "border", [] (auto& c) { yDriven (c, 0.3f); c.SetLineThickness (2.0f); c.SetCurveThickness (3.0f); } },
        };

        // Declared after the panel, so the curves are deleted first and take themselves off a
        // parent that still exists.
        juce::OwnedArray<ZTCurveControl> curves;
        int i = 0;

        for (auto& form : forms)
        {
            auto* c = curves.add (new ZTCurveControl (nullptr));
            // Four cells to a row: form 5 has column 1 and row 1, which puts it at (145, 135). The
            // last column ends at x = 540 and the second row at y = 250, inside the panel.
            c->setBounds (10 + (i % 4) * 135, 10 + (i / 4) * 125, 125, 115);
            c->SetBackgroundColour (juce::Colour (0xFF2E3A46), 5);
            c->SetGuideColour (juce::Colour (0x80FFFFFF), 5);
            c->SetCurveColour (juce::Colour (0xFFE0A020), 5);
            c->SetBorderColour (juce::Colour (0xFF20C0E0), 5);
            c->SetCurveThickness (2.0f);
            // Runs after the common settings so that a form can override them, as "border" does
            // with its curve thickness.
            form.setup (*c);
            gallery.addAndMakeVisible (c);
            ++i;
        }

        const auto picture = paintToImage (gallery);
        // This point lies 5 pixels inside the first cell, away from its flat line at half height,
        // so it shows the cell's background.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (15, 15), juce::Colour (0xFF2E3A46)));
        // The path comes from the build. The picture is for looking at; the test itself checks
        // that it could be written.
        EXPECT_TRUE (savePng (picture, juce::File (OLVANE_CURVE_GALLERY_PNG)));
    }

    ResourceManager::RemoveUser();
}

} // namespace olvane::test
