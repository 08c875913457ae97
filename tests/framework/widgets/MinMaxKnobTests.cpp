/*
 * Checks the min/max knob and the cell that holds one, inside a real core with its container but
 * without a window. Menus are answered by a scripted runner and a small preset service says
 * whether a preset is loading, so a test can choose both before it acts. Mouse input is sent by
 * direct calls. The tests then compare the knob's value and text with the state kept by
 * GuiManager: whether the preset is dirty, whether there is something to undo and whether the
 * value editor is open.
 */
#include "ControlRecorder.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ControlKnobContainer.h"
#include "services/ZTPrefs.h"
#include "support/ComponentImage.h"
#include "support/ScriptedMenuRunner.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** A preset manager that is loading a preset or not, and nothing else. */
struct LoadingPresets : PresetService
{
    PresetInfo GetCurrentPreset() override                             { return {}; }
    bool IsLoading() override                                          { return loading; }
    bool IsRestoringLastSession() override                             { return false; }
    bool IsFavorite (const juce::String&) override                     { return false; }
    void SetFavorite (const juce::String&, bool) override              {}
    void LoadPresetFile (const juce::File&) override                   {}
    void LoadAdjacentPreset (int) override                             {}
    bool SavePreset (const PresetInfo&, bool, bool) override           { return false; }
    void ShowSaveDialog() override                                     {}
    bool IsDropListShowing() override                                  { return false; }
    void ShowDropList (juce::Point<int>) override                      {}
    void HideDropList (bool) override                                  {}

    // IsLoading reads this at the time of the call, so a test can switch it after the service has
    // been handed over.
    bool loading = false;
};

// Counts change messages. It is a local of a test while the knob belongs to the fixture, so it
// must be removed from the knob before the test ends.
struct SliderListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override                   { ++changes; }
    int changes = 0;
};

/** Min/max knobs on the container of one headless instance, its menus answered by a script. */
struct MinMaxKnobs : ::testing::Test
{
    MinMaxKnobs()
    {
        ResourceManager::AddUser();
        panel.setSize (400, 400);
        auto runner = std::make_unique<ScriptedMenuRunner>();
        // The plain pointer is taken before the runner is moved into GuiManager, which owns it
        // from then on; the tests use it to script and inspect the menus.
        menus = runner.get();
        gui().SetMenuRunner (std::move (runner));
        gui().SetPresetService (&presets);
    }

    ~MinMaxKnobs() override
    {
        // presets is declared after core and so destroyed before it; the pointer must be taken
        // back first.
        gui().SetPresetService (nullptr);
        // The knobs must be gone before the shared resources are released below, and that happens
        // before the members are destroyed.
        knobs.clear();
        // The options are shared by the whole process, so the next test finds undo switched on.
        ZTPrefs::GetInterfaceOptions()->addUndoForControls = true;
        ResourceManager::RemoveUser();
    }

    ControllerMinMaxKnob& add (bool showName = false, double defaultValue = 0.0, const char* name = "")
    {
        // The array owns the knob and the panel only displays it. The array holds pointers, so the
        // returned reference stays valid when more knobs are added.
        auto* k = knobs.add (new ControllerMinMaxKnob (&core, showName, defaultValue));
        k->SetName (name);
        k->SetDisplayName (name);
        panel.addAndMakeVisible (k);
        // Makes a new knob start from a clean state, so that a later dirty flag comes from the
        // action under test.
        gui().MarkPresetClean();
        return *k;
    }

    GuiManager& gui()                                                  { return *core.GetGuiManager(); }

    void rightClick (juce::Component& c)
    {
        c.mouseDown (mouseAt (c, { 16, 16 }, rightButton));
        c.mouseUp (mouseAt (c, { 16, 16 }, rightButton));
    }

    /** Presses at (16, 200), drags through the given y positions and releases at the last. */
    static void drag (juce::Component& c, std::initializer_list<int> ys)
    {
        const juce::Point<int> down { 16, 200 };
        c.mouseDown (mouseAt (c, down, leftButton));
        juce::Point<int> at = down;

        for (int y : ys)
        {
            at = { 16, y };
            c.mouseDrag (mouseAt (c, at, leftButton, down, true));
        }

        // A drag that ends where it began is released with false as the last argument.
        c.mouseUp (mouseAt (c, at, leftButton, down, at != down));
    }

    PrefsUser prefs;
    ZTCore core;
    // Refers to the container owned by core, so core has to be declared first.
    juce::Component& panel { *core.GetContainer() };
    LoadingPresets presets;
    ScriptedMenuRunner* menus = nullptr;
    juce::OwnedArray<ControllerMinMaxKnob> knobs;
};
} // namespace

TEST_F (MinMaxKnobs, AFreshKnobIsASmallUnmappablePercentageWithItsRingInset)
{
    auto& k = add();
    EXPECT_EQ (k.GetTooltipText(), "0.0%");
    EXPECT_EQ (k.getBounds().getWidth(), 33);
    EXPECT_EQ (k.getBounds().getHeight(), 33);
    EXPECT_FALSE (k.mappable);
    EXPECT_FALSE (k.HasControlMenu());
    EXPECT_EQ (k.GetRingOffImages().GetNormalBounds(), juce::Rectangle<int> (0, 0, 33, 33));
    // 5 + 23 + 5 pixels make up the 33 of the ring.
    EXPECT_EQ (k.GetKnobArea(), juce::Rectangle<int> (5, 5, 23, 23)) << "the 23-pixel disc inside the ring";

    k.SetValue (0.5, true, false, false);
    EXPECT_EQ (k.GetTooltipText(), "50.0%");
}

TEST_F (MinMaxKnobs, TypedValuesArePercentagesThatMarkTheStateDirty)
{
    struct Case { bool showName; const char* name; double lo, hi; double typed, value; const char* text; };

    // Typed numbers are divided by 100 and then held in the range: -50 becomes -0.5 and needs the
    // wider range, while 250 becomes 2.5 and ends at 1.0.
    for (auto c : { Case { false, "",       0.0, 1.0,   75.0,  0.75, "75.0%" },
                    Case { true,  "Amount", -1.0, 1.0, -50.0, -0.5,  "Amount: -50.0%" },
                    Case { true,  "Min",    0.0, 1.0,  250.0,  1.0,  "Min: 100.0%" } })
    {
        auto& k = add (c.showName, 0.0, c.name);

        if (c.lo < 0.0)
            k.SetRange (c.lo, c.hi, 0.0, true, 0);

        ASSERT_FALSE (gui().IsDirty());
        k.SetValueFromText (c.typed, juce::String (c.typed));
        EXPECT_DOUBLE_EQ (k.getValue(), c.value) << c.typed;
        EXPECT_EQ (k.GetTooltipText(), c.text) << c.typed;
        EXPECT_TRUE (gui().IsDirty()) << c.typed;
    }

    // A fresh knob with a clean state: typing still changes the value while a preset loads, but
    // leaves the state clean.
    auto& k = add();
    presets.loading = true;
    k.SetValueFromText (20.0, "20");
    EXPECT_DOUBLE_EQ (k.getValue(), 0.2);
    EXPECT_FALSE (gui().IsDirty()) << "a preset being loaded sets the state itself";
}

TEST_F (MinMaxKnobs, EveryDragEndMarksTheStateDirtyWithoutUndo)
{
    auto& k = add();
    auto& undo = gui().GetUndoManager();
    // Empties the history, so that canUndo below answers for the drags alone.
    undo.clearUndoHistory();

    drag (k, { 150, 200 });
    EXPECT_TRUE (gui().IsDirty()) << "even a drag back to its start";
    EXPECT_FALSE (undo.canUndo());

    gui().MarkPresetClean();
    drag (k, { 150 });
    EXPECT_GT (k.getValue(), 0.0);
    EXPECT_DOUBLE_EQ (k.GetValueAtDragStart(), 0.0);
    EXPECT_TRUE (gui().IsDirty());
    EXPECT_FALSE (undo.canUndo());

    gui().MarkPresetClean();
    presets.loading = true;
    drag (k, { 100 });
    EXPECT_FALSE (gui().IsDirty());
}

TEST_F (MinMaxKnobs, ItsMenuEditsOrReturnsToTheDefaultEvenWhileDisabled)
{
    auto& k = add (false, 0.5);
    k.SetValue (0.5, true, false, false);
    SliderListener listener;
    k.addListener (&listener);

    // The answer has to be set before the click, because the menu is answered while the click is
    // handled.
    menus->Dismiss();
    rightClick (k);
    ASSERT_EQ (menus->shows, 1);
    // The number after # is the item's id, and ~ marks an item that cannot be chosen.
    EXPECT_EQ (menus->lastMenu, "Edit Value#1, Return To Default Value#2~") << "nothing to return to at the default";
    // The menu is given a point, not the knob's bounds: an empty area at the screen position of
    // the click.
    EXPECT_TRUE (menus->lastArea.isEmpty());
    EXPECT_EQ (menus->lastArea.getPosition(), k.localPointToGlobal (juce::Point<int> (16, 16)));
    EXPECT_FALSE (gui().IsDirty()) << "a dismissed menu changes nothing";

    k.SetValue (0.2, true, false, false);
    k.setEnabled (false);
    // The SetValue above may have been counted, so counting starts again just before the menu is
    // used.
    listener.changes = 0;
    menus->ChooseId (ControllerMinMaxKnob::returnToDefaultItem);
    rightClick (k);
    EXPECT_EQ (menus->shows, 2) << "a disabled knob still opens its menu";
    EXPECT_EQ (menus->lastMenu, "Edit Value#1, Return To Default Value#2");
    EXPECT_DOUBLE_EQ (k.getValue(), 0.5);
    EXPECT_EQ (listener.changes, 1) << "the tables hear the return";

    k.setEnabled (true);
    menus->ChooseId (ControllerMinMaxKnob::editValueItem);
    rightClick (k);
    EXPECT_TRUE (gui().IsBubbleEditing());
    k.removeListener (&listener);
}

TEST_F (MinMaxKnobs, TheRingShowsTheValueInItsTwoColours)
{
    auto& k = add();
    k.setTopLeftPosition (0, 0);
    const auto lit = juce::Colour (0xffc747b2), unlit = juce::Colour (0xffa7a6a6);

    // The ring's middle circle at nine and three o'clock; half way lights the left side only.
    k.SetValue (0.5, true, false, false);
    // The ring fills clockwise from the lower left, so half the value reaches the top: the left
    // pixel is lit and the right one is not.
    auto image = paintToImage (k);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 16), lit, 12));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 16), unlit, 12));
    EXPECT_EQ (image.getPixelAt (16, 31).getAlpha(), 0) << "the ring is open at the bottom";

    k.SetValue (1.0, true, false, false);
    EXPECT_TRUE (coloursMatch (paintToImage (k).getPixelAt (30, 16), lit, 12));
}

TEST_F (MinMaxKnobs, ACellCentresItsSquareKnobBelowATopMargin)
{
    struct Case { int w, h; juce::Rectangle<int> knob; };

    // In these rows the side is the height less 9, with 5 pixels above and 4 below: 40 gives 31.
    // Across, the knob is centred: (101 - 11) / 2 is 45, and 14.5 in the first row is placed at
    // 15.
    for (auto c : { Case { 60, 40, { 15, 5, 31, 31 } }, Case { 33, 42, { 0, 5, 33, 33 } }, Case { 101, 20, { 45, 5, 11, 11 } } })
    {
        ControlKnobContainer cell (&core);
        cell.setSize (c.w, c.h);
        EXPECT_EQ (cell.GetKnob().getBounds(), c.knob) << c.w << " x " << c.h;
        EXPECT_TRUE (cell.GetKnob().isVisible());
        EXPECT_EQ (cell.GetKnob().getParentComponent(), &cell);
    }
}

} // namespace olvane::test
