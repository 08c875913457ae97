/*
 * Drives sliders through value calls, mouse events and painting, and checks what the widget shows,
 * what its module hears and what the undo manager records. A test gets its sliders from the
 * fixture, which pairs each with a ControlRecorder whose lists of values and first-change flags
 * are compared with the expected ones. Interface options are shared state: tests switch them and
 * the fixture's destructor sets them back. Handle positions are read after a paint, and the
 * expected numbers follow from slider size, handle size, insets and slant.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTSlider.h"
#include "services/ZTPrefs.h"
#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
using Values = std::vector<double>;
using Flags = std::vector<int>;

/** Sliders on the container of one headless instance, each with its own module control. */
struct Sliders : ::testing::Test
{
    Sliders()
    {
        ResourceManager::AddUser();
        panel.setSize (400, 400);
    }

    // The sliders go first, while the core, their modules and the resource user still exist. The
    // two options that tests change are set back so that a change does not carry over into the
    // next test.
    ~Sliders() override
    {
        sliders.clear();
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = true;
        ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue = false;
        ResourceManager::RemoveUser();
    }

    // Adds one module and one slider per call, so index i names a matching pair in both arrays and
    // moduleOf (i) is the recorder of slider i. The returned reference stays valid when more
    // sliders are added, since the array holds pointers and growing it does not move the sliders
    // themselves.
    ZTSlider& add (bool vertical, double minimum, double maximum, double defaultValue, int steps,
                   juce::Rectangle<int> bounds = { 0, 0, 40, 200 }, const char* name = "Fader")
    {
        auto* module = modules.add (new ControlRecorder (name));
        auto* s = sliders.add (new ZTSlider (&core, vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal));
        s->SetDescriptor (&module->descriptor);
        s->SetName (name);
        s->SetDisplayName (name);
        s->SetRange (minimum, maximum, defaultValue, steps);
        s->setBounds (bounds);
        panel.addAndMakeVisible (s);
        core.GetContainer()->RegisterComponent (s);
        return *s;
    }

    ControlRecorder& moduleOf (int index) { return *modules[index]; }
    juce::UndoManager& undo()             { return core.GetGuiManager()->GetUndoManager(); }

    // Sends a press at x 20, one drag event for each entry of ys, and a release where the last
    // drag ended. The release counts as moved only if it ends away from the press, so { 50, 100 }
    // from 100 releases as unmoved.
    static void drag (ZTSlider& s, int startY, std::initializer_list<int> ys)
    {
        const juce::Point<int> down { 20, startY };
        s.mouseDown (mouseAt (s, down, leftButton));
        auto at = down;

        for (int y : ys)
        {
            at = { 20, y };
            s.mouseDrag (mouseAt (s, at, leftButton, down, true));
        }

        s.mouseUp (mouseAt (s, at, leftButton, down, at != down));
    }

    PrefsUser prefs;
    ZTCore core;
    juce::Component& panel { *core.GetContainer() };
    juce::OwnedArray<ControlRecorder> modules;
    juce::OwnedArray<ZTSlider> sliders;
};
} // namespace

TEST_F (Sliders, StepsSetTheIntervalAndTheModuleHearsSnappedValues)
{
    struct StepCase { int steps; double interval; };

    // Steps count the positions, ends included, so 5 steps over 0 to 1 lie 1 / (5 - 1) = 0.25
    // apart. One step spans the whole range, and 0 or less gives interval 0, which a JUCE slider
    // treats as continuous.
    for (auto [steps, interval] : { StepCase { 1, 1.0 }, StepCase { 0, 0.0 }, StepCase { -1, 0.0 }, StepCase { 5, 0.25 } })
        EXPECT_DOUBLE_EQ (add (true, 0.0, 1.0, 0.0, steps).getInterval(), interval) << steps;

    auto& s = add (true, 0.0, 1.0, 0.0, 5);
    const int m = sliders.size() - 1;
    // The first flag moves the widget and the second tells the module. 2.0 is limited to the
    // maximum first, so both end up with 1.0.
    s.SetValue (2.0, true, true, false);
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0);
    EXPECT_EQ (moduleOf (m).values, Values { 1.0 }) << "told once, never echoed";

    moduleOf (m).clear();
    s.SetValue (0.3, false, true, false);
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0) << "the widget is left alone";
    EXPECT_EQ (moduleOf (m).values, Values { 0.25 });

    struct SnapCase { double in, out; };

    // Halves go up, as the JUCE slider rounds what it shows.
    for (auto [in, out] : { SnapCase { 0.125, 0.25 }, SnapCase { 0.375, 0.5 }, SnapCase { 0.6, 0.5 }, SnapCase { 1.4, 1.0 }, SnapCase { -1.0, 0.0 } })
        EXPECT_DOUBLE_EQ (s.SnapToLegalValue (in), out) << in;

    moduleOf (m).clear();
    s.SetValue (0.125, true, true, false);
    EXPECT_DOUBLE_EQ (s.getValue(), 0.25);
    EXPECT_EQ (moduleOf (m).values, Values { 0.25 }) << "the module hears the value the slider shows";

    EXPECT_TRUE (s.hasDefault);
    // A maximum below the minimum is raised to it, so 5 to 1 leaves 5 as the upper limit instead
    // of swapping the ends.
    auto& reversed = add (true, 5.0, 1.0, 5.0, 0);
    EXPECT_DOUBLE_EQ (reversed.getMaximum(), 5.0) << "JUCE gets the collapsed range the slider keeps";
    EXPECT_DOUBLE_EQ (reversed.GetRangeMaximum(), 5.0);
}

TEST_F (Sliders, DragsTellTheirFirstChangeRecordUndoAndIgnoreTheHost)
{
    auto& s = add (true, 0.0, 1.0, 0.0, 0);
    drag (s, 150, { 120, 60 });
    EXPECT_GT (s.getValue(), 0.5);
    ASSERT_GE (moduleOf (0).firstFlags.size(), 2u);
    EXPECT_EQ (moduleOf (0).firstFlags.front(), 1);
    // The first-change flag marks the start of a gesture, so it must be 1 once at the front and 0
    // for all later changes of the same drag.
    EXPECT_TRUE (std::all_of (moduleOf (0).firstFlags.begin() + 1, moduleOf (0).firstFlags.end(), [] (int f) { return f == 0; }));
    EXPECT_EQ (undo().getUndoDescription(), "Set Fader");
    undo().undo();
    EXPECT_DOUBLE_EQ (s.getValue(), 0.0);

    const double before = s.getValue();
    // The press is at the bottom, where a slider at 0 has its handle, so it hardly moves the value
    // itself. The tolerance of 0.01 covers that, while a host value of 0.7 getting through would
    // fail.
    s.mouseDown (mouseAt (s, { 20, 199 }, leftButton));
    s.SetValue (0.7, true, true, false);
    s.SetNormalisedValue (0.7, true, true, true);
    s.mouseUp (mouseAt (s, { 20, 199 }, leftButton));
    EXPECT_NEAR (s.getValue(), before, 0.01) << "a host value during the press is lost";

    undo().clearUndoHistory();
    ZTPrefs::GetInterfaceOptions()->addUndoForControls = false;
    const double start = s.getValue();
    s.mouseDown (mouseAt (s, { 20, 100 }, leftButton));
    s.mouseDrag (mouseAt (s, { 20, 50 }, leftButton, { 20, 100 }, true));
    s.mouseDrag (mouseAt (s, { 20, 199 }, leftButton, { 20, 100 }, true));
    s.SetValue (start, false, false, false);
    s.mouseUp (mouseAt (s, { 20, 199 }, leftButton, { 20, 100 }, true));
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (Sliders, ADragBackToItsStartLeavesTheStateClean)
{
    auto& s = add (true, 0.0, 1.0, 0.0, 0);
    ZTPrefs::GetInterfaceOptions()->addUndoForControls = false;
    // Without snapping, the press does not make the value jump and the drag counts from where it
    // began. Returning to y 100 therefore restores the starting value exactly; with snapping, the
    // press alone would already change it.
    s.setSliderSnapsToMousePosition (false);
    drag (s, 100, { 50, 100 });
    EXPECT_FALSE (core.GetGuiManager()->IsDirty());
    drag (s, 100, { 50 });
    EXPECT_TRUE (core.GetGuiManager()->IsDirty());
}

TEST_F (Sliders, HandlePositionsFollowInsetsRatioAndSlant)
{
    auto& v = add (true, 0.0, 1.0, 0.0, 0);
    // The slider is 200 high and the handle 20, with 10 kept free at the top and 20 at the bottom.
    // Value 0 puts the handle at 200 - 20 - 20 = 160 and value 1 at 10.
    v.SetHandleSize (40, 20);
    v.SetHandleTravelInsets (10, 20);
    paintToImage (v);
    EXPECT_EQ (v.GetHandleBounds().getY(), 160);
    v.SetValue (1.0, true, false, false);
    paintToImage (v);
    EXPECT_EQ (v.GetHandleBounds().getY(), 10);

    auto& h = add (false, 0.0, 1.0, 0.0, 0, { 0, 0, 100, 30 });
    // With no handle size set, the handle takes 0.2 of the length: 20 of 100 pixels, at full
    // height. Its last position is therefore 100 - 20 = 80.
    EXPECT_FLOAT_EQ (h.GetHandleRatio(), 0.2f);
    paintToImage (h);
    EXPECT_EQ (h.GetHandleBounds(), juce::Rectangle<int> (0, 0, 20, 30));
    h.SetValue (1.0, true, false, false);
    paintToImage (h);
    EXPECT_EQ (h.GetHandleBounds().getX(), 80);

    auto& slanted = add (true, 0.0, 1.0, 0.0, 0, { 0, 0, 60, 200 });
    slanted.SetHandleSize (20, 20);
    paintToImage (slanted);
    const int straightX = slanted.GetHandleBounds().getX();
    // The first offset applies at value 0 and the second at value 1, with a straight line between
    // them, so 0.5 shifts the handle by 15.
    slanted.SetSlant (0, 30);

    struct Case { double value; int shift; };

    for (auto [value, shift] : { Case { 0.0, 0 }, Case { 0.5, 15 }, Case { 1.0, 30 } })
    {
        slanted.SetValue (value, true, false, false);
        paintToImage (slanted);
        EXPECT_EQ (slanted.GetHandleBounds().getX() - straightX, shift) << value;
    }

    slanted.SetSlant (10, 10);
    slanted.SetUseHitShape (true);
    paintToImage (slanted);
    EXPECT_EQ (slanted.GetHandleBounds().getX(), straightX) << "equal offsets do not move the handle";
    // The terms are the middle of the 60 wide slider, the slant offset, and half of the 20 wide
    // handle.
    EXPECT_EQ (slanted.GetHitShape().getBounds().getX(), 30.0f + 10.0f - 10.0f) << "but they shift the hit band";

    juce::Path shape;
    // The result tells the two kinds of slider apart: 1 with a hit shape in use, 2 for one that
    // has none.
    EXPECT_EQ (slanted.GetShape (nullptr, &shape), 1);
    EXPECT_EQ (v.GetShape (nullptr, &shape), 2);
}

TEST_F (Sliders, AHitBandWithoutACustomHandleIsTwoPixelsWide)
{
    auto& s = add (true, 0.0, 1.0, 0.0, 0, { 0, 0, 40, 200 });
    s.SetUseHitShape (true);
    // The band is centred at x 20 of the 40 wide slider, so 20 is inside it and 5 is outside
    // although still within the bounds.
    EXPECT_FLOAT_EQ (s.GetHitShape().getBounds().getWidth(), 2.0f);
    EXPECT_TRUE (s.hitTest (20, 100));
    EXPECT_FALSE (s.hitTest (5, 100));
}

TEST_F (Sliders, MultiStateSkinsShowTheImageTheValuePicks)
{
    const std::vector<juce::Colour> colours { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                              juce::Colours::yellow, juce::Colours::magenta };
    auto& s = add (true, 0.0, 1.0, 0.0, 0, { 0, 0, 40, 40 });
    applySkin (s, { { "state0", colours[0] }, { "state1", colours[1] }, { "state2", colours[2] },
                    { "state3", colours[3] }, { "state4", colours[4] } });
    ASSERT_TRUE (s.IsMultiState());
    // A handle as large as the slider has no room to travel, so the middle pixel can be compared
    // at every value.
    s.SetHandleSize (40, 40);

    struct Case { double value; int index; };

    // Five images divide the range into four parts and the nearest one wins: 0.12 * 4 = 0.48 picks
    // image 0, while 0.13 * 4 = 0.52 picks image 1.
    for (auto [value, index] : { Case { 0.0, 0 }, Case { 0.12, 0 }, Case { 0.13, 1 }, Case { 1.0, 4 } })
    {
        s.SetValue (value, true, false, false);
        EXPECT_EQ (s.GetStateIndex(), index) << value;
        EXPECT_TRUE (coloursMatch (paintToImage (s).getPixelAt (20, 20), colours[(size_t) index])) << value;
    }
}

TEST_F (Sliders, CtrlWheelMovesAStepAndUnnamedSlidersSaveUnderAnEmptyName)
{
    auto& s = add (true, 0.0, 1.0, 0.5, 5, { 0, 0, 40, 200 }, "");
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    s.mouseWheelMove (mouseAt (s, { 20, 20 }, {}), wheel);
    EXPECT_DOUBLE_EQ (s.getValue(), 0.5) << "the wheel does nothing without the option";

    ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue = true;
    // Even this small movement gives a full step with ctrl held: 0.5 + 0.25 = 0.75.
    wheel.deltaY = 0.02f;
    s.mouseWheelMove (mouseAt (s, { 20, 20 }, juce::ModifierKeys::ctrlModifier), wheel);
    EXPECT_DOUBLE_EQ (s.getValue(), 0.75);

    juce::ValueTree state ("state");
    s.SaveState (state);
    ASSERT_EQ (state.getNumProperties(), 1);
    EXPECT_EQ (state.getPropertyName (0).toString(), "");
    EXPECT_DOUBLE_EQ ((double) state.getProperty (state.getPropertyName (0)), 0.75);

    // Moving away from the saved value first means that 0.75 can come back only through LoadState.
    s.SetValue (0.0, true, false, false);
    s.LoadState (state);
    EXPECT_DOUBLE_EQ (s.getValue(), 0.75);
}

} // namespace olvane::test
