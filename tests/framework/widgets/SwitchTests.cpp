/*
 * Exercises multi-position switches: rounding, clicks, drags, undo, skins and saved state. The
 * fixture builds a switch with a very wide range, and applying a skin then narrows that range to
 * the number of usable images, so most tests depend on the skin having been applied. Mouse input
 * or value calls go in, and the results are read from the switch's value, its module recorder, the
 * undo manager or a painted pixel. Undo and saved state both go by the switch's name, so names
 * matter here.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTSwitch.h"
#include "services/ZTPrefs.h"
#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
using Values = std::vector<double>;

// Indexed by position number in add(), which therefore must not be asked for more than four
// positions.
const std::vector<juce::Colour> positionColours { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                                  juce::Colours::yellow };

/** Switches on the container of one headless instance, each with its own module control and a
    skin of flat-coloured positions. */
struct Switches : ::testing::Test
{
    Switches()
    {
        ResourceManager::AddUser();
        panel.setSize (400, 400);
    }

    // Clearing the switches before the user is removed destroys them while the resources, modules
    // and core they were set up with are still there. The undo option is set back for the tests
    // that follow.
    ~Switches() override
    {
        switches.clear();
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = true;
        ResourceManager::RemoveUser();
    }

    // The order matters. Range, value and default are set while the switch has no positions, and
    // the skin comes last so that it can fit them to its images. Passing 0 positions leaves out
    // the skin, for tests that apply their own or need a bare switch. The initial value is set
    // without notification and so is not reported as a change.
    ZTSwitch& add (int positions, double initial = 0.0, const char* name = "Mode")
    {
        auto* module = modules.add (new ControlRecorder (name));
        auto* s = switches.add (new ZTSwitch (&core));
        s->SetDescriptor (&module->descriptor);
        s->SetName (name);
        s->SetDisplayName (name);
        s->setRange (0.0, 1000000.0, 1.0);
        s->setValue (initial, juce::dontSendNotification);
        s->SetDefaultPosition ((int) initial);
        s->setBounds (0, 0, 40, 40);
        panel.addAndMakeVisible (s);
        core.GetContainer()->RegisterComponent (s);

        std::vector<std::pair<juce::String, juce::Colour>> sections;

        for (int n = 0; n < positions; ++n)
            sections.push_back ({ "state" + juce::String (n), positionColours[(size_t) n] });

        if (positions > 0)
            applySkin (*s, sections);

        return *s;
    }

    ControlRecorder& moduleOf (int index) { return *modules[index]; }
    juce::UndoManager& undo()             { return core.GetGuiManager()->GetUndoManager(); }

    PrefsUser prefs;
    ZTCore core;
    juce::Component& panel { *core.GetContainer() };
    juce::OwnedArray<ControlRecorder> modules;
    juce::OwnedArray<ZTSwitch> switches;
};
} // namespace

TEST_F (Switches, ValuesRoundHalvesToEvenWhileNormalisedConversionTruncates)
{
    auto& s = add (3);
    ASSERT_EQ (s.GetNumPositions(), 3);

    struct Case { double in, out; };

    // Halves go to the even neighbour, so 1.5 and 2.5 both become 2 and 0.5 becomes 0. An input of
    // 7.0 is beyond the last position and shows as 2.
    for (auto [in, out] : { Case { 1.5, 2.0 }, Case { 2.5, 2.0 }, Case { 0.5, 0.0 }, Case { 1.4, 1.0 }, Case { 7.0, 2.0 } })
    {
        s.SetValue (0.0, true, false, false);
        moduleOf (0).clear();
        s.SetValue (in, true, true, false);
        EXPECT_DOUBLE_EQ (s.getValue(), out) << in;
        ASSERT_EQ (moduleOf (0).values.size(), 1u) << "told once, never echoed: " << in;
        // The module's value is rounded but not limited to the positions: for 7.0 the switch shows
        // 2 and the module hears 7.
        EXPECT_DOUBLE_EQ (moduleOf (0).values[0], std::nearbyint (in)) << "the module hears the rounded value";
    }

    auto& four = add (4);
    // Four positions span 0 to 3, so a normalised 0.5 is 1.5 in both calls. Setting it rounds to
    // 2, whereas the plain conversion cuts it to 1.
    four.SetNormalisedValue (0.5, true, false, true);
    EXPECT_DOUBLE_EQ (four.getValue(), 2.0) << "round (1.5)";
    EXPECT_DOUBLE_EQ (four.NormalisedToValue (0.5), 1.0) << "trunc (1.5)";
    EXPECT_DOUBLE_EQ (four.ValueToNormalised (3.0), 1.0);
    EXPECT_DOUBLE_EQ (four.ValueToNormalised (9.0), 1.0);
    EXPECT_EQ (four.GetNumSteps(), 4);
    EXPECT_TRUE (four.IsDiscrete());
    EXPECT_FALSE (four.IsValueEditable());
}

TEST_F (Switches, ClicksStepAndBounceAtTheEnds)
{
    struct Case { int positions; Values expected; };

    // A click moves one position on and the direction turns at either end, so three positions give
    // 1, 2, 1, 0. Two positions simply alternate, and a single one has nowhere to go. A new switch
    // is made for each case so that the walk starts upwards from 0.
    for (const auto& [positions, expected] : { Case { 3, { 1, 2, 1, 0, 1, 2 } }, Case { 2, { 1, 0, 1 } }, Case { 1, { 0, 0 } } })
    {
        auto& s = add (positions);
        Values seen;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            click (s, { 20, 20 });
            seen.push_back (s.getValue());
        }

        EXPECT_EQ (seen, expected) << positions << " positions";
    }

    auto& unskinned = add (0, 0.0);
    click (unskinned, { 20, 20 });
    EXPECT_DOUBLE_EQ (unskinned.getValue(), 0.0) << "no positions: clicks are ignored";
}

TEST_F (Switches, EveryClickIsOneUndoStepWhateverTheOptionSays)
{
    // The switch from the first round stays registered during the second. The two need different
    // names, or an undo could reach the wrong one.
    for (bool option : { false, true })
    {
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = option;
        auto& s = add (3, 0.0, option ? "Mode" : "Shape");   // undo finds its switch by name
        undo().clearUndoHistory();
        moduleOf (modules.size() - 1).clear();

        click (s, { 20, 20 });
        click (s, { 20, 20 });
        EXPECT_DOUBLE_EQ (s.getValue(), 2.0);
        EXPECT_EQ (undo().getUndoDescription(), juce::String ("Set ") + (option ? "Mode" : "Shape"));
        // Checked before any undo runs, so the list holds the values from the two clicks alone.
        EXPECT_EQ (moduleOf (modules.size() - 1).values, (Values { 1.0, 2.0 })) << option;

        undo().undo();
        EXPECT_DOUBLE_EQ (s.getValue(), 1.0) << "one click is undone at a time: " << option;
        undo().undo();
        EXPECT_DOUBLE_EQ (s.getValue(), 0.0) << option;
        // Two clicks and two undos leave nothing behind, which shows that each click added exactly
        // one step.
        EXPECT_FALSE (undo().canUndo()) << option;
    }
}

TEST_F (Switches, NoValuesReachTheModuleWhileTheFileDialogIsOpen)
{
    auto& s = add (3);
    // Both ways of changing the value are tried while the dialog is open: the click takes the
    // switch to 1 and the call then to 2. The switch follows them, but its module must hear
    // neither.
    core.GetGuiManager()->SetFileDialogOpen (true);
    click (s, { 20, 20 });
    s.SetValue (2.0, true, false, false);
    core.GetGuiManager()->SetFileDialogOpen (false);

    EXPECT_DOUBLE_EQ (s.getValue(), 2.0);
    EXPECT_TRUE (moduleOf (0).values.empty());

    // From 2, the last of three positions, the click turns back to 1. That is the one value the
    // module may receive, and neither of the earlier ones is delivered late.
    click (s, { 20, 20 });
    EXPECT_EQ (moduleOf (0).values, Values { 1.0 }) << "a code-set value is still never echoed afterwards";
}

TEST_F (Switches, SkinsGivePositionsDirectionAndAValueThatFits)
{
    auto& s = add (0, 5.0);
    EXPECT_EQ (s.GetTypeName(), "switch");
    EXPECT_TRUE (s.isVertical());

    // state1 is broken and skipped; the missing state3 ends the series before state4.
    applySkin (s, { { "state0", positionColours[0] }, { "state2", positionColours[2] }, { "state4", positionColours[3] } },
               [] (SkinBuilder& b) { b.addUnregisteredItem ("state1", "normal"); });
    // Positions are numbered by the images that could be used, not by section names, so state0 and
    // state2 become positions 0 and 1. That is why value 1 paints the colour of state2 below.
    EXPECT_EQ (s.GetNumPositions(), 2);
    EXPECT_DOUBLE_EQ (s.getMaximum(), 1.0);
    EXPECT_FALSE (s.isVertical()) << "no direction means horizontal";
    EXPECT_DOUBLE_EQ (s.getValue(), 0.0) << "a default past the positions falls back to 0";
    EXPECT_DOUBLE_EQ (s.defaultValue, 0.0);

    s.SetValue (1.0, true, false, false);
    EXPECT_TRUE (coloursMatch (paintToImage (s).getPixelAt (20, 20), positionColours[2]));
    s.SetValue (0.0, true, false, false);
    EXPECT_TRUE (coloursMatch (paintToImage (s).getPixelAt (20, 20), positionColours[0]));

    auto& single = add (0, 0.0);
    applySkin (single, { { "state0", positionColours[0] } }, [] (SkinBuilder& b) { b.setProperty ("direction", "vertical"); });
    EXPECT_EQ (single.GetNumPositions(), 1);
    EXPECT_TRUE (single.isVertical());
    EXPECT_DOUBLE_EQ (single.getMaximum(), 1000000.0) << "one position leaves the range alone";
    // The wide range from add() still applies, so 3 is accepted as a value although there is only
    // image 0 to draw.
    single.SetValue (3.0, true, false, false);
    EXPECT_EQ (paintToImage (single).getPixelAt (20, 20).getAlpha(), 0) << "past the only image nothing is drawn";
}

TEST_F (Switches, StateRoundTripsExceptForUnnamedSwitches)
{
    auto& named = add (3, 0.0, "Mode");
    auto& unnamed = add (3, 0.0, "");
    named.SetValue (2.0, true, false, false);
    unnamed.SetValue (2.0, true, false, false);

    juce::ValueTree state ("state");
    named.SaveState (state);
    unnamed.SaveState (state);
    ASSERT_EQ (state.getNumProperties(), 1);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("Mode"), 2.0);

    // This gives the unnamed switch a property it could find. If it did load, it would change from
    // 2 to 1, so its unchanged value shows that the load is skipped.
    state.setProperty ("", 1.0, nullptr);
    named.SetValue (0.0, true, false, false);
    named.LoadState (state);
    unnamed.LoadState (state);
    EXPECT_DOUBLE_EQ (named.getValue(), 2.0);
    EXPECT_DOUBLE_EQ (unnamed.getValue(), 2.0) << "an unnamed switch loads nothing";
}

TEST_F (Switches, ADragMovesThroughThePositionsAsOneGesture)
{
    auto& s = add (3);
    // The skin from add() names no direction and leaves the switch horizontal. It is applied again
    // with a vertical one, since the drag below runs upwards.
    applySkin (s, { { "state0", positionColours[0] }, { "state1", positionColours[1] }, { "state2", positionColours[2] } },
               [] (SkinBuilder& b) { b.setProperty ("direction", "vertical"); });
    ASSERT_TRUE (s.isVertical());
    undo().clearUndoHistory();

    const juce::Point<int> down { 20, 39 };
    s.mouseDown (mouseAt (s, down, leftButton));
    s.mouseDrag (mouseAt (s, { 20, 30 }, leftButton, down, true));
    // The press at y 39 and this point at y 0 span the full height of the switch, enough to go
    // from position 0 to the last one.
    s.mouseDrag (mouseAt (s, { 20, 0 }, leftButton, down, true));
    s.mouseUp (mouseAt (s, { 20, 0 }, leftButton, down, true));

    EXPECT_DOUBLE_EQ (s.getValue(), 2.0) << "an upward drag raises the position";
    ASSERT_FALSE (moduleOf (0).firstFlags.empty());
    EXPECT_EQ (moduleOf (0).firstFlags.front(), 1);
    EXPECT_EQ (undo().getUndoDescription(), "Set Mode");
    // A single undo has to cover the whole drag. If the release were also handled as a click, a
    // second step would remain and canUndo() would be true.
    undo().undo();
    EXPECT_DOUBLE_EQ (s.getValue(), 0.0) << "the drag is one step, and no click step was added";
    EXPECT_FALSE (undo().canUndo());
}

} // namespace olvane::test
