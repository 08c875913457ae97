/*
 * Feeds mouse events, wheel moves and direct values to knobs on a headless ZTCore and checks the
 * value, the calls each module received, the undo history and the painted pixels. The fixture's
 * add pairs each knob with a ControlRecorder at the same index, so moduleOf gives the recorder of
 * a knob by its order of creation. Drags run through a helper that sends press, moves and release
 * in the order the knob expects. Tests change shared interface options freely, because the
 * fixture's destructor puts them back.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTKnob.h"
#include "services/ZTPrefs.h"
#include "support/ComponentImage.h"
#include "support/ScriptedMenuRunner.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
using Values = std::vector<double>;
using Flags = std::vector<int>;

/** Knobs of 100 x 100 on the container of one headless instance, each with its own module
    control. Every test leaves the preferences as it found them. */
struct Knobs : ::testing::Test
{
    // The members are built before this body runs, so the core and its container already exist
    // when the panel is sized.
    Knobs()
    {
        ResourceManager::AddUser();
        panel.setSize (400, 400);
    }

    ~Knobs() override
    {
        // The knobs must go first, while the resource user, the core and their modules still
        // exist. Left to member destruction, they would be deleted after RemoveUser.
        knobs.clear();
        auto* options = ZTPrefs::GetInterfaceOptions();
        options->addUndoForControls = true;
        options->doubleClickToEdit = true;
        options->mouseWheelingOverControlsAdjustsValue = false;
        ResourceManager::RemoveUser();
    }

    // Creates the module first, so that the knob has its descriptor before its name and range are
    // set. The default is also the starting value, which the drag tests use to choose where a drag
    // begins. All knobs lie on the same 100 x 100 area, which does no harm because events are sent
    // to a knob directly.
    ZTKnob& add (double minimum, double maximum, double defaultValue, int steps, const char* name = "Cutoff")
    {
        auto* module = modules.add (new ControlRecorder (name));
        auto* k = knobs.add (new ZTKnob (&core));
        k->SetDescriptor (&module->descriptor);
        k->SetName (name);
        k->SetDisplayName (name);
        k->SetRange (minimum, maximum, defaultValue, false, steps);
        k->setBounds (0, 0, 100, 100);
        panel.addAndMakeVisible (k);
        core.GetContainer()->RegisterComponent (k);
        return *k;
    }

    ControlRecorder& moduleOf (int index) { return *modules[index]; }
    juce::UndoManager& undo()             { return core.GetGuiManager()->GetUndoManager(); }

    /** Presses at (50, start), drags through the given y positions and releases at the last. */
    static void drag (ZTKnob& k, std::initializer_list<int> ys, int start = 200, juce::ModifierKeys mods = leftButton)
    {
        const juce::Point<int> down { 50, start };
        k.mouseDown (mouseAt (k, down, mods));
        juce::Point<int> at = down;

        for (int y : ys)
        {
            at = { 50, y };
            k.mouseDrag (mouseAt (k, at, mods, down, true));
        }

        // The last argument is false when the drag ends where it began, so such a release is
        // passed on as one without movement.
        k.mouseUp (mouseAt (k, at, mods, down, at != down));
    }

    // Order matters here: the preferences are built before the core and outlive it, and the knobs,
    // declared last, come after everything they use.
    PrefsUser prefs;
    ZTCore core;
    juce::Component& panel { *core.GetContainer() };
    juce::OwnedArray<ControlRecorder> modules;
    juce::OwnedArray<ZTKnob> knobs;
};
} // namespace

TEST_F (Knobs, StepsSetTheIntervalAndValuesSnapHalvesToEven)
{
    struct StepCase { int steps; double interval; };

    // The steps are positions with both ends included, so the interval is the range divided by
    // steps - 1: 12 positions over 0 to 11 lie 1 apart. A single step gives the full range of 11,
    // and zero or fewer give interval 0, a continuous knob.
    for (auto [steps, interval] : { StepCase { 1, 11.0 }, StepCase { 0, 0.0 }, StepCase { -3, 0.0 }, StepCase { 12, 1.0 } })
    {
        auto& k = add (0.0, 11.0, 0.0, steps);
        EXPECT_DOUBLE_EQ (k.getInterval(), interval) << "steps " << steps;
    }

    // The interval is 10 / 4 = 2.5. The value 6.25 is 2.5 intervals and goes to the even 2, or
    // 5.0, while 8.75 is 3.5 intervals and goes to 4, or 10.0. Values beyond the range end at its
    // limits.
    struct SnapCase { double in, out; };
    auto& k = add (0.0, 10.0, 0.0, 5);
    ASSERT_DOUBLE_EQ (k.getInterval(), 2.5);
    // The loop above has already added four knobs, so this knob's module is the last one and not
    // number 0.
    const int module = knobs.size() - 1;

    for (auto [in, out] : { SnapCase { 3.7, 2.5 }, SnapCase { 6.25, 5.0 }, SnapCase { 8.75, 10.0 },
                            SnapCase { 12.0, 10.0 }, SnapCase { -4.0, 0.0 } })
    {
        // Clearing before each call makes the recorded list hold just what this one SetValue sent.
        moduleOf (module).clear();
        k.SetValue (in, true, true, false);
        EXPECT_DOUBLE_EQ (k.getValue(), out) << in;
        EXPECT_EQ (moduleOf (module).values, Values { out }) << in << ": told once, never echoed";
    }
}

TEST_F (Knobs, NormalisedValuesAreLinearForTheWidgetAndSkewedForJuce)
{
    auto& k = add (0.0, 10.0, 0.0, 0);
    // JUCE raises the proportion to 1 / skew, so half the travel gives 0.5 squared, 0.25 of the
    // range, or 2.5. The widget's own conversion ignores the skew and gives 5.0.
    k.SetSkew (0.5, false);
    EXPECT_DOUBLE_EQ (k.NormalisedToValue (0.5), 5.0);
    EXPECT_DOUBLE_EQ (k.proportionOfLengthToValue (0.5), 2.5);
    EXPECT_DOUBLE_EQ (k.NormalisedToValue (1.5), 15.0) << "a continuous knob is not clamped";

    k.SetSkewFromMidPoint (2.0);
    EXPECT_NEAR (k.proportionOfLengthToValue (0.5), 2.0, 1e-9);
    // JUCE derives the skew by dividing by the logarithm of the mid point's share of the range. At
    // the maximum that share is 1 and its logarithm 0, so the call must leave the earlier skew in
    // place.
    k.SetSkewFromMidPoint (10.0);
    EXPECT_NEAR (k.proportionOfLengthToValue (0.5), 2.0, 1e-9) << "a mid point at an end changes nothing";

    auto& stepped = add (0.0, 10.0, 0.0, 5);
    // 0.3 of the range is 3.0, which snaps to 2.5. With steps, 1.5 is held at the maximum of 10,
    // unlike on the continuous knob above.
    EXPECT_DOUBLE_EQ (stepped.NormalisedToValue (0.3), 2.5);
    EXPECT_DOUBLE_EQ (stepped.NormalisedToValue (1.5), 10.0);

    moduleOf (1).clear();
    stepped.SetNormalisedValue (0.9, true, false, false);
    EXPECT_DOUBLE_EQ (stepped.getValue(), 10.0);
    EXPECT_TRUE (moduleOf (1).values.empty()) << "without notify nothing reaches the module";
}

TEST_F (Knobs, ARangeWithItsMaximumBelowTheMinimumCollapsesToTheMinimum)
{
    auto& k = add (5.0, 1.0, 5.0, 0);
    EXPECT_DOUBLE_EQ (k.getMinimum(), 5.0);
    EXPECT_DOUBLE_EQ (k.getMaximum(), 5.0);
    // With both ends at 5.0 the range has no width, and a value of 9.0 can only land on 5.0.
    k.SetValue (9.0, true, false, false);
    EXPECT_DOUBLE_EQ (k.getValue(), 5.0);
}

TEST_F (Knobs, RotaryRangeAndDragSensitivity)
{
    auto& k = add (0.0, 1.0, 0.0, 0);
    const float pi = juce::MathConstants<float>::pi;

    k.SetRotaryRangeDegrees (-135.0f, 135.0f);
    EXPECT_NEAR (k.getRotaryParameters().startAngleRadians, -0.75f * pi, 1e-5f);
    EXPECT_NEAR (k.getRotaryParameters().endAngleRadians, 0.75f * pi, 1e-5f);
    EXPECT_TRUE (k.getRotaryParameters().stopAtEnd);

    // An end angle below the start is taken one full turn further: -135 + 360 = 225 degrees, which
    // is 1.25 pi. The arc thus always runs forwards from its start.
    k.SetRotaryRangeDegrees (135.0f, -135.0f);
    EXPECT_NEAR (k.getRotaryParameters().startAngleRadians, 0.75f * pi, 1e-5f);
    EXPECT_NEAR (k.getRotaryParameters().endAngleRadians, 1.25f * pi, 1e-5f);

    struct Case { double factor; int pixels; };

    // The distance is 250 pixels divided by the factor, kept within 25 to 1000: 3.0 gives 83, 0.1
    // would give 2500 and is held at 1000, and 20.0 would give 12.5 and is held at 25. Zero and
    // negative factors also end at 25.
    for (auto [factor, pixels] : { Case { 1.0, 250 }, Case { 2.0, 125 }, Case { 0.1, 1000 }, Case { 20.0, 25 },
                                   Case { 3.0, 83 }, Case { 0.0, 25 }, Case { -1.0, 25 } })
    {
        k.SetDragSensitivity (factor);
        EXPECT_EQ (k.getMouseDragSensitivity(), pixels) << factor;
    }
}

TEST_F (Knobs, ADragTellsItsFirstChangeAndRecordsOneUndoStep)
{
    auto& k = add (0.0, 1.0, 0.0, 0);
    drag (k, { 190, 150, 100 });
    EXPECT_GT (k.getValue(), 0.0);
    // Three moves give three changes, and just the first carries the flag that marks the start of
    // a gesture.
    EXPECT_EQ (moduleOf (0).firstFlags, (Flags { 1, 0, 0 }));
    EXPECT_EQ (undo().getUndoDescription(), "Set Cutoff");

    const double dragged = k.getValue();
    // From 200 up to 100 is 100 pixels of the 250 that cover the range, so the value is 0.4. A
    // single undo must go back to 0.0, not to one of the values on the way.
    EXPECT_DOUBLE_EQ (dragged, 100.0 / 250.0);
    undo().undo();
    EXPECT_DOUBLE_EQ (k.getValue(), 0.0);
    undo().redo();
    EXPECT_DOUBLE_EQ (k.getValue(), dragged);
}

TEST_F (Knobs, ADragBackToItsStartLeavesNoUndoStepAndACleanState)
{
    auto& k = add (0.0, 1.0, 0.0, 0);
    // Empties the history so that canUndo answers for this drag alone.
    undo().clearUndoHistory();
    drag (k, { 150, 200 });
    EXPECT_FALSE (undo().canUndo());

    ZTPrefs::GetInterfaceOptions()->addUndoForControls = false;
    drag (k, { 150, 200 });
    // This check must come before the next drag, which really changes the value and sets the dirty
    // mark.
    EXPECT_FALSE (core.GetGuiManager()->IsDirty());

    drag (k, { 150 });
    EXPECT_TRUE (core.GetGuiManager()->IsDirty()) << "with undo off a change marks the state dirty";
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (Knobs, AValueSetWhileTheMouseIsDownIsLost)
{
    auto& k = add (0.0, 10.0, 0.0, 0);
    k.mouseDown (mouseAt (k, { 50, 50 }, leftButton));
    // Both setters are refused between press and release, so an outside value cannot pull the knob
    // away from the user. The check after mouseUp shows that the value was dropped and not held
    // back for later.
    k.SetValue (7.0, true, true, false);
    k.SetNormalisedValue (0.7, true, true, true);
    EXPECT_DOUBLE_EQ (k.getValue(), 0.0);
    k.mouseUp (mouseAt (k, { 50, 50 }, leftButton));
    EXPECT_DOUBLE_EQ (k.getValue(), 0.0);
    EXPECT_TRUE (moduleOf (0).values.empty());

    k.SetValue (7.0, true, true, false);
    EXPECT_DOUBLE_EQ (k.getValue(), 7.0) << "after the release values arrive again";
}

TEST_F (Knobs, WrapAroundCarriesPastOneEndToTheOther)
{
    // In 11 steps of about 22.7 pixels, 46 pixels up are 2.02 steps, so 5 becomes 7, and 10 runs
    // through 11 on to 0. Ten pixels are 0.44 of a step, too little to leave 11, while 25 are 1.1
    // and carry over.
    struct Case { double from; int dy; double to; };
    // 250 pixels cover the range, so one step of 0..11 is 22.7 pixels.
    for (auto [from, dy, to] : { Case { 11.0, -25, 0.0 }, Case { 0.0, 25, 11.0 }, Case { 11.0, -10, 11.0 },
                                 Case { 5.0, -46, 7.0 }, Case { 10.0, -46, 0.0 } })
    {
        auto& k = add (0.0, 11.0, from, 12);
        k.SetWrapAround (true);
        // The distance is sent as two moves, so the carry past the end also has to hold when a
        // drag arrives in pieces.
        drag (k, { 200 + dy / 2, 200 + dy });
        EXPECT_DOUBLE_EQ (k.getValue(), to) << from << " dragged by " << dy;
    }

    auto& plain = add (0.0, 11.0, 11.0, 12);
    drag (plain, { 175 });
    EXPECT_DOUBLE_EQ (plain.getValue(), 11.0) << "without wrap-around the knob stops at the end";
}

TEST_F (Knobs, TheWheelIsSwallowedUnlessTheOptionIsOn)
{
    juce::Viewport view;
    juce::Component content;
    // The content is five times as high as the view, so an unhandled wheel event would have room
    // to scroll it. The view does not own the content, which lives on the stack.
    view.setBounds (0, 0, 200, 200);
    content.setSize (200, 1000);
    view.setViewedComponent (&content, false);
    auto& k = add (0.0, 11.0, 5.0, 12);
    // Adding the knob here takes it off the fixture's panel, since a JUCE component has one parent
    // at a time.
    content.addAndMakeVisible (k);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    k.mouseWheelMove (mouseAt (k, { 50, 50 }, {}), wheel);
    EXPECT_DOUBLE_EQ (k.getValue(), 5.0);
    EXPECT_EQ (view.getViewPositionY(), 0) << "nor does it scroll the enclosing view";

    ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue = true;
    // A move this small would be far less than one step and would snap back to 5, so the knob has
    // to round it up to a whole step.
    wheel.deltaY = 0.01f;
    k.mouseWheelMove (mouseAt (k, { 50, 50 }, juce::ModifierKeys::ctrlModifier), wheel);
    EXPECT_DOUBLE_EQ (k.getValue(), 6.0) << "a fine wheel still moves one step";
    EXPECT_EQ (undo().getUndoDescription(), "Set Cutoff");
}

TEST_F (Knobs, AStillPopupReleaseOpensTheControlMenu)
{
    auto& k = add (0.0, 1.0, 0.5, 0);
    k.parameterIndex = 0;
    auto runner = std::make_unique<ScriptedMenuRunner>();
    // The raw pointer is taken before the move hands ownership to the manager, so that the number
    // of menus shown can still be read.
    auto* menus = runner.get();
    core.GetGuiManager()->SetMenuRunner (std::move (runner));

    k.mouseDown (mouseAt (k, { 50, 50 }, rightButton));
    k.mouseUp (mouseAt (k, { 50, 50 }, rightButton));
    EXPECT_EQ (menus->shows, 1);
    EXPECT_DOUBLE_EQ (k.getValue(), 0.5);
    EXPECT_FALSE (k.IsMouseDownOnKnob());
}

TEST_F (Knobs, DoubleClickReturnsToTheDefaultUnlessItEdits)
{
    auto& k = add (0.0, 10.0, 4.0, 0);
    k.SetValue (9.0, true, false, false);
    // With this option on, a double click would open the editor instead. The fixture's destructor
    // switches it back on.
    ZTPrefs::GetInterfaceOptions()->doubleClickToEdit = false;
    k.mouseDoubleClick (mouseAt (k, { 50, 50 }, leftButton));
    EXPECT_DOUBLE_EQ (k.getValue(), 4.0);
    EXPECT_EQ (undo().getUndoDescription(), "Set Cutoff");
}

TEST_F (Knobs, StateRoundTripsUnderTheName)
{
    auto& k = add (0.0, 10.0, 0.0, 0, "Drive");
    k.SetValue (3.25, true, false, false);
    juce::ValueTree state ("state");
    k.SaveState (state);
    // The property is keyed by the knob's name, here Drive, and 3.25 has an exact binary form, so
    // the comparisons lose nothing.
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("Drive"), 3.25);

    k.SetValue (8.0, true, false, false);
    k.LoadState (state);
    EXPECT_DOUBLE_EQ (k.getValue(), 3.25);
    // Restoring a state also tells the module, which would otherwise go on with 8.0. A tree
    // without the property, as below, leaves the value alone.
    EXPECT_EQ (moduleOf (0).values.back(), 3.25);
    k.LoadState (juce::ValueTree ("other"));
    EXPECT_DOUBLE_EQ (k.getValue(), 3.25);
}

//==============================================================================
TEST_F (Knobs, FramesFollowTheValueAndLayersComeBackWithTheirSkin)
{
    const std::vector<juce::Colour> colours { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                              juce::Colours::yellow, juce::Colours::magenta };
    auto& k = add (0.0, 1.0, 0.0, 0);
    applySkin (k, { { "state0", colours[0] }, { "state1", colours[1] }, { "state2", colours[2] },
                    { "state3", colours[3] }, { "state4", colours[4] } });
    ASSERT_TRUE (k.IsFrameForm());
    ASSERT_EQ (k.GetNumFrames(), 5);

    // The frame is the value times 4, the last index, rounded to the nearest: 0.12 gives 0.48 and
    // frame 0, while 0.13 gives 0.52 and frame 1.
    struct Case { double value; int frame; };

    for (auto [value, frame] : { Case { 0.0, 0 }, Case { 0.12, 0 }, Case { 0.13, 1 }, Case { 0.5, 2 }, Case { 1.0, 4 } })
    {
        k.SetValue (value, true, false, false);
        EXPECT_EQ (k.GetFrameIndex(), frame) << value;
        EXPECT_TRUE (coloursMatch (paintToImage (k).getPixelAt (50, 50), colours[(size_t) frame])) << value;
    }

    // The second skin has no state images, so the knob must drop its five frames and go back to
    // painting layers.
    applySkin (k, { { "knobBack", juce::Colours::cyan } });
    EXPECT_FALSE (k.IsFrameForm());
    EXPECT_TRUE (coloursMatch (paintToImage (k).getPixelAt (50, 50), juce::Colours::cyan));
}

TEST_F (Knobs, TheRingInsetsTheLayersAndABipolarRingGrowsFromTheMiddle)
{
    const auto off = juce::Colour (0xFF202020), lit = juce::Colour (0xFFE08000), back = juce::Colour (0xFF3060C0);
    SkinBuilder ring ("ring-" + juce::Uuid().toString());
    ring.addItem ("dialOff", "normal", "image", pngOf (off, 200, 200));
    ring.addItem ("dialOn", "normal", "image", pngOf (lit, 200, 200));
    // A dial size of 20 takes 10 pixels from each side of the 100 x 100 knob, leaving the 80 x 80
    // area expected below.
    ring.setProperty ("dialSize", 20);
    const auto ringId = ring.registerResources();

    auto& k = add (0.0, 1.0, 0.0, 0);
    applySkin (k, { { "knobBack", back } });
    k.LoadDialRing (ringId);
    EXPECT_EQ (k.GetKnobArea(), juce::Rectangle<int> (10, 10, 80, 80));

    auto image = paintToImage (k);
    // x = 11 is just inside the inset layer, while x = 5 lies in the band that belongs to the
    // ring.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (11, 50), back));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 50), off)) << "at the start no arc is lit";

    k.SetValue (1.0, true, false, false);
    EXPECT_TRUE (coloursMatch (paintToImage (k).getPixelAt (5, 50), lit));

    auto& bipolar = add (-1.0, 1.0, 0.0, 0, "Pan");
    SkinBuilder panRing ("pan-" + juce::Uuid().toString());
    panRing.addItem ("dialOff", "normal", "image", pngOf (off, 100, 100));
    panRing.addItem ("dialOn", "normal", "image", pngOf (lit, 100, 100));
    // This property makes the ring bipolar: its lit arc starts at the middle of the range and not
    // at the minimum.
    panRing.setProperty ("panlike", true);
    bipolar.LoadDialRing (panRing.registerResources());
    ASSERT_TRUE (bipolar.IsBipolarRing());

    image = paintToImage (bipolar);

    for (auto p : { juce::Point<int> (5, 50), juce::Point<int> (95, 50), juce::Point<int> (50, 5) })
        EXPECT_TRUE (coloursMatch (image.getPixelAt (p.x, p.y), off)) << p.toString() << ": the middle lights nothing";

    // At the maximum the arc runs from the top down the right side, so the point on the left stays
    // unlit.
    bipolar.SetValue (1.0, true, false, false);
    image = paintToImage (bipolar);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (95, 50), lit)) << "right of the middle";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 50), off)) << "left of the middle";

    // Kept as a copy before the ring is removed, since the next call changes the area to the full
    // bounds.
    const auto keptInset = bipolar.GetKnobArea();
    bipolar.LoadDialRing (juce::Uuid());
    EXPECT_EQ (bipolar.GetKnobArea(), juce::Rectangle<int> (0, 0, 100, 100)) << "an id without a skin leaves no ring";
    EXPECT_NE (keptInset, juce::Rectangle<int>());
}

} // namespace olvane::test
