/*
 * Tests on/off toggles, both plain ones and members of a radio group, from the press through to
 * the module, the undo history and the host's gesture calls. A change can spread: turning one
 * radio member on turns another off, and that member's module is told as well. The fixture gives
 * each toggle its own recorder, so a test can see exactly which modules heard something. Undo
 * option, file dialog and panel state are shared, so tests that change them either restore them or
 * leave it to the fixture.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTToggle.h"
#include "services/ZTPrefs.h"
#include "support/ComponentImage.h"
#include "support/ScriptedMenuRunner.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** Toggles on a panel of one headless instance; each has its own module control. */
struct Toggles : ::testing::Test
{
    Toggles()
    {
        ResourceManager::AddUser();
        panel.setSize (300, 100);
    }

    // The toggles are destroyed while their modules, the core and the resource user still exist.
    // The undo option is then set back, as one test turns it off.
    ~Toggles() override
    {
        toggles.clear();
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = true;
        ResourceManager::RemoveUser();
    }

    // Group 0 makes a plain toggle, while toggles with the same non-zero number exclude one
    // another. Modules and toggles are added in step, so moduleOf (i) belongs to the i-th toggle.
    ZTToggle& add (int radioGroup, const char* name = "toggle")
    {
        auto* module = modules.add (new ControlRecorder (name));
        auto* t = toggles.add (new ZTToggle (&core, radioGroup));
        t->SetDescriptor (&module->descriptor);
        t->SetName (name);
        t->SetDisplayName (name);
        // The new toggle is already in the array here, so the first lands at x 0, the second at
        // 50, and they do not overlap.
        t->setBounds (50 * (toggles.size() - 1), 0, 40, 40);
        panel.addAndMakeVisible (t);
        core.GetContainer()->RegisterComponent (t);
        return *t;
    }

    ControlRecorder& moduleOf (int index) { return *modules[index]; }
    juce::UndoManager& undo()             { return core.GetGuiManager()->GetUndoManager(); }

    PrefsUser prefs;
    ZTCore core;
    juce::Component& panel { *core.GetContainer() };
    juce::OwnedArray<ControlRecorder> modules;
    juce::OwnedArray<ZTToggle> toggles;
};

using Values = std::vector<double>;
} // namespace

TEST_F (Toggles, InitialStateIsShownTakenAsValueAndDefaultWithoutTellingTheModule)
{
    auto& on = add (0);
    on.SetInitialState (true);
    EXPECT_TRUE (on.getToggleState());
    EXPECT_EQ (on.GetValue(), 1.0);
    EXPECT_EQ (on.defaultValue, 1.0);
    EXPECT_TRUE (on.hasDefault);
    EXPECT_TRUE (moduleOf (0).values.empty());
}

TEST_F (Toggles, SetValueTurnsAPlainToggleOnFromHalfUp)
{
    auto& t = add (0);
    // The threshold is 0.5 itself: 0.5 turns the toggle on and 0.49 turns it off. The module hears
    // the resulting state, 1.0 or 0.0, and not the number passed in.
    t.SetValue (0.5, true, true, false);
    EXPECT_TRUE (t.getToggleState());
    t.SetValue (0.49, true, true, false);
    EXPECT_FALSE (t.getToggleState());
    EXPECT_EQ (moduleOf (0).values, (Values { 1.0, 0.0 }));
}

TEST_F (Toggles, ARadioGroupKeepsOneMemberOnAndMembersIgnoreOff)
{
    auto& a = add (3, "a");
    auto& b = add (3, "b");
    auto& c = add (3, "c");
    auto& plain = add (0, "plain");
    // Setting the initial state does not reach the module, so the 0.0 expected from a below can
    // come only from b's click.
    a.SetInitialState (true);

    click (b);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (c.getToggleState());
    EXPECT_EQ (moduleOf (1).values, Values { 1.0 });
    EXPECT_EQ (moduleOf (0).values, Values { 0.0 }) << "the member turned off is told";
    EXPECT_EQ (a.GetValue(), 0.0);
    EXPECT_TRUE (moduleOf (2).values.empty());
    EXPECT_FALSE (plain.getToggleState());

    // The count is taken before the second press, to show that pressing the member that is already
    // on adds no undo action.
    const int undoSteps = undo().getNumActionsInCurrentTransaction();
    click (b);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_EQ (moduleOf (1).values, Values { 1.0 }) << "pressing the member that is on changes nothing";
    EXPECT_LE (undo().getNumActionsInCurrentTransaction(), undoSteps);

    // 0.0 and 0.2 both mean off. A member cannot be turned off directly, as that would leave the
    // group with none on, so b keeps its state and its module hears nothing.
    b.SetValue (0.0, true, true, false);
    b.SetNormalisedValue (0.2, true, true, false);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_EQ (b.GetValue(), 1.0);
    EXPECT_EQ (moduleOf (1).values, Values { 1.0 });

    // Turning on another member is the way to turn b off, and here b's module does hear the
    // change.
    c.SetValue (1.0, true, true, false);
    EXPECT_FALSE (b.getToggleState()) << "a member set on turns the others off";
    EXPECT_EQ (moduleOf (1).values, (Values { 1.0, 0.0 }));

    b.SetGroupDrag (true);
    EXPECT_FALSE (b.GetGroupDrag()) << "radio members never join a group selection";
}

TEST_F (Toggles, PressesAreUndoableAndGroupSkipsUndoSparesTheOtherMembers)
{
    auto& plain = add (0, "Drive");
    click (plain);
    EXPECT_TRUE (plain.getToggleState());
    EXPECT_EQ (moduleOf (0).values, Values { 1.0 }) << "a plain toggle tells its state at the release";
    EXPECT_EQ (undo().getUndoDescription(), "Push Drive");

    undo().undo();
    EXPECT_FALSE (plain.getToggleState());

    auto& a = add (5, "a");
    auto& b = add (5, "b");
    a.SetInitialState (true);
    undo().clearUndoHistory();
    // Turning b on also turns a off. The call asks for the other members to be left out of the
    // undo history, so a's change uses up its skip flag and b's action is the only one recorded.
    b.SetValueThreadSafe (1.0, true, true, true, false);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_FALSE (a.skipNextUndo) << "the flag is used by the member's next change";
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 1) << "b's step only";

    // With the option off, a press still marks the state as changed but leaves nothing to undo.
    ZTPrefs::GetInterfaceOptions()->addUndoForControls = false;
    undo().clearUndoHistory();
    click (plain);
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (core.GetGuiManager()->IsDirty());
}

TEST_F (Toggles, HostGesturesPairAndAFileDialogSilencesPresses)
{
    auto& plain = add (0, "plain");
    auto& a = add (2, "a");
    add (2, "b");
    GestureCounter plainGestures (plain), radioGestures (a);

    click (plain);
    click (a);
    plain.mouseDown (mouseAt (plain, { 5, 5 }, leftButton));
    // Disabling the parent between press and release checks that the gesture begun by the press is
    // still ended. Without that end, the begin and end counts would differ.
    panel.setEnabled (false);
    plain.mouseUp (mouseAt (plain, { 5, 5 }, leftButton));
    panel.setEnabled (true);

    // The plain toggle has one full click and one interrupted press, so two pairs are expected.
    // The radio member was clicked once and has one pair.
    EXPECT_EQ (plainGestures.begins, 2);
    EXPECT_EQ (plainGestures.ends, 2);
    EXPECT_EQ (radioGestures.begins, 1);
    EXPECT_EQ (radioGestures.ends, 1);
    EXPECT_EQ (moduleOf (0).values, (Values { 1.0, 0.0 })) << "a release while disabled still tells the new state";

    for (auto& m : modules)
        m->clear();

    // The recorders were cleared just before, so an empty list afterwards means that this press
    // told the module nothing.
    core.GetGuiManager()->SetFileDialogOpen (true);
    click (plain);
    EXPECT_TRUE (plain.getToggleState()) << "the state still flips";
    EXPECT_TRUE (moduleOf (0).values.empty());
    core.GetGuiManager()->SetFileDialogOpen (false);
}

TEST_F (Toggles, AStillPopupReleaseOpensTheControlMenuAndKeepsTheState)
{
    auto& t = add (0);
    t.parameterIndex = 0;
    auto runner = std::make_unique<ScriptedMenuRunner>();
    // The manager takes ownership of the runner below, so this plain pointer is kept to read the
    // count and is valid only as long as the manager holds the runner.
    auto* menus = runner.get();
    core.GetGuiManager()->SetMenuRunner (std::move (runner));

    // Press and release are at the same point, so the right button counts as still and opens the
    // menu instead of flipping the toggle.
    t.mouseDown (mouseAt (t, { 5, 5 }, rightButton));
    t.mouseUp (mouseAt (t, { 5, 5 }, rightButton));
    EXPECT_EQ (menus->shows, 1);
    EXPECT_FALSE (t.getToggleState());
    EXPECT_TRUE (moduleOf (0).values.empty());
}

TEST_F (Toggles, StateIsSavedUnderTheNameAndLoadedBackTellingTheModule)
{
    auto& t = add (0, "Bypass");
    t.SetInitialState (true);
    juce::ValueTree state ("state");
    t.SaveState (state);
    EXPECT_TRUE ((bool) state.getProperty ("Bypass"));

    // The stored state is changed by hand to differ from the toggle, so loading has a real change
    // to make and to report.
    state.setProperty ("Bypass", false, nullptr);
    t.LoadState (state);
    EXPECT_FALSE (t.getToggleState());
    EXPECT_EQ (moduleOf (0).values, Values { 0.0 });

    t.LoadState (state);
    EXPECT_EQ (moduleOf (0).values.size(), 1u) << "an unchanged value is not told again";
    // A tree without the toggle's name has nothing to load, and the toggle stays off.
    t.LoadState (juce::ValueTree ("other"));
    EXPECT_FALSE (t.getToggleState());
}

TEST_F (Toggles, PaintsTheOffAndOnSkinsAndOnTextColours)
{
    auto& t = add (0);
    const auto off = juce::Colour (0xFF303030), on = juce::Colour (0xFFE0A020);
    applySkin (t, { { "button", off }, { "buttonDown", on } });

    EXPECT_TRUE (coloursMatch (paintToImage (t).getPixelAt (2, 2), off));
    // Only the widget flag is set, which is enough to switch the painted image from "button" to
    // "buttonDown".
    t.SetValue (1.0, true, false, false);
    EXPECT_TRUE (coloursMatch (paintToImage (t).getPixelAt (2, 2), on));

    t.SetOnTextColour (juce::Colour (0x00FFFFFF), 1);
    t.SetOnTextColour (juce::Colour (0xFF00FF00), 0);
    // Index 5 is not taken up: the read of index 4 below still gives a fully clear colour, and
    // index 0 keeps its green.
    t.SetOnTextColour (juce::Colours::red, 5);
    EXPECT_EQ (t.GetOnTextColour (0), juce::Colour (0xFF00FF00));
    EXPECT_EQ (t.GetOnTextColour (4), juce::Colour (0x00000000));
}

} // namespace olvane::test
