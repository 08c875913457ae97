/*
 * Builds the context menu of a control, compares it with a one-line text form, and performs its
 * entries. The menu depends on the control, its module, the preferences and the mapping services,
 * so each test sets those up and then calls Build, Perform or the whole path through
 * ShowControlMenu. On that path a scripted runner stands where the popup would open and returns a
 * chosen item id. The effects are read back from the doubles: calls to the MIDI and MPE mappings,
 * events sent to the module, and steps in the undo manager.
 */
#include "ValueWidget.h"

#include "framework/component/ControlMenu.h"
#include "support/CapturingLogger.h"

using namespace olvane::test;

namespace
{
/** The side text of the item with that id, searching sub-menus too. */
juce::String sideText (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem().shortcutKeyDescription;

    // Differs from the empty string on purpose, so that a missing item is not mistaken for one
    // without side text.
    return "<none>";
}

/** An instance whose preferences offer MPE, with MPE mode on. */
struct ControlMenuTest : InstanceFixture
{
    // The members are built before this body runs, so the widget and its descriptor exist here.
    // Both preferences and the descriptor's acceptsMPE are needed for the MPE sub-menu; tests
    // switch single ones off again.
    ControlMenuTest()
    {
        ZTPrefs::getInstance()->GetFrameworkSwitches().HasMPE = true;
        ZTPrefs::GetInterfaceOptions()->mpeMode = true;
        widget->GetDescriptor()->acceptsMPE = 1;
        instance.module.controlText = [] (ZTControlDescriptor*) { return juce::String ("50 %"); };
    }

    // In the text form a number after # is the item id, ~ marks a disabled item, * a ticked one,
    // --- a separator, and >[...] holds a sub-menu.
    juce::String describe (bool learnOnly) { return ScriptedMenuRunner::Describe (ControlMenu (*widget).Build (learnOnly)); }

    // Declared before the widget, which is made from it and therefore has to be destroyed first.
    WidgetInstance instance;
    std::unique_ptr<ValueWidget> widget = instance.MakeWidget();
};
} // namespace

TEST_F (ControlMenuTest, OnlyAnOwnedMappableControlWithAParameterIndexOpensTheMenu)
{
    struct Case { bool mappable; int parameterIndex; int shows; };
    // Index 0 is a valid parameter and -1 is not. Each of the two conditions fails once while the
    // other holds, before the row where both are met.
    const Case cases[] = { { true, -1, 0 }, { false, 3, 0 }, { true, 0, 1 } };

    for (const auto& c : cases)
    {
        widget->mappable = c.mappable;
        widget->parameterIndex = c.parameterIndex;
        instance.runner->shows = 0;
        widget->ShowControlMenu ({ 10, 10 }, false);
        EXPECT_EQ (instance.runner->shows, c.shows) << c.mappable << " " << c.parameterIndex;
    }

    // A ZTComponent without an owner component never shows one either.
    ZTComponent ownerless (instance.core.get(), nullptr);
    ownerless.mappable = true;
    ownerless.parameterIndex = 0;
    instance.runner->shows = 0;
    ownerless.ShowControlMenu ({}, false);
    EXPECT_EQ (instance.runner->shows, 0);
}

TEST_F (ControlMenuTest, TheFullMenuCarriesModuleEntriesValuesMPEAndLearning)
{
    instance.module.menuEntries = { "Randomise", "Copy" };
    instance.mapping->descriptions[widget.get()] = "CC 7 Ch 1";
    // The first field picks dimension 2, which ticks Z at 1002 + 2 = 1004. The second, 1, ticks
    // Bipolar, and the third, 0, leaves Absolute unticked.
    instance.mpe->rows[widget.get()] = { 2, 1, 0, 0.0, 1.0, 1.0 };
    widget->defaultText = "25 %";

    // Module entries get ids from 10000 upwards in the order of the list, far away from the menu's
    // own ids, so a choice can be turned back into an index.
    EXPECT_EQ (describe (false),
               "Randomise#10000, Copy#10001, ---, Edit Value#1, Return To Default Value#2, ---, "
               "MPE Assign>[None#1000, ---, X (Pitch)#1002, Y (Timbre)#1003, Z (Pressure)#1004*, ---, "
               "Absolute#1006, Bipolar#1007*], MIDI Learn#5, Unlearn#6, ---, Unlearn All#8");

    const auto menu = ControlMenu (*widget).Build (false);
    EXPECT_EQ (sideText (menu, 1), " (50 %)");
    EXPECT_EQ (sideText (menu, 2), " (25 %)");
    EXPECT_EQ (sideText (menu, 5), " (CC 7 Ch 1)");
    // The mapping's description belongs to the learn entry; Unlearn shows no side text even for a
    // mapped control.
    EXPECT_EQ (sideText (menu, 6), "");

    // The module heard the request with the control's descriptor.
    ASSERT_FALSE (instance.module.controlEvents.empty());
    // Sent while the menu is being built, before anything is shown, which gives the module the
    // chance to supply its entries.
    EXPECT_EQ (instance.module.controlEvents.front().code, 50);
    EXPECT_EQ (instance.module.controlEvents.front().descriptor, widget->GetDescriptor());
}

TEST_F (ControlMenuTest, LearnModeGreysOutAllButStopLearningAndTheLearnOnlyMenuHasNoSeparatorBeforeUnlearnAll)
{
    instance.module.menuEntries = { "Randomise" };
    instance.mapping->learning = true;

    // The learn-only form leaves out the value entries and MPE. The module's entry stays enabled
    // in learn mode; Unlearn and Unlearn All are greyed out.
    EXPECT_EQ (describe (true), "Randomise#10000, ---, Stop Learning#5, Unlearn#6~, Unlearn All#8~");

    // A learned control keeps its description and stays enabled in learn mode.
    instance.mapping->descriptions[widget.get()] = "CC 1";
    EXPECT_EQ (describe (true), "Randomise#10000, ---, Stop Learning#5, Unlearn#6~, Unlearn All#8~");
    EXPECT_EQ (sideText (ControlMenu (*widget).Build (true), 5), " (CC 1)");
}

TEST_F (ControlMenuTest, WhatDependsOnTheModuleTheDefaultAndThePreferences)
{
    struct Case
    {
        const char* what;
        double value;
        bool hasDefault;
        bool withModule;
        bool mpeMode;
        juce::uint8 acceptsMPE;
        const char* menu;
    };

    // The widget's default is 0.25, so 0.2505 is 0.0005 away and counts as being there: Return To
    // Default Value is greyed out. The MPE sub-menu is missing when the control does not accept
    // MPE, and equally when it does but the mode is off. Without a module just the return to the
    // default stays enabled.
    const Case cases[] = {
        { "within 0.001 of the default", 0.2505, true, true, true, 0,
          "Edit Value#1, Return To Default Value#2~, ---, MIDI Learn#5, Unlearn#6, ---, Unlearn All#8" },
        { "no default", 0.9, false, true, true, 0,
          "Edit Value#1, Return To Default Value#2~, ---, MIDI Learn#5, Unlearn#6, ---, Unlearn All#8" },
        { "no module: nothing to learn with", 0.9, true, false, false, 1,
          "Edit Value#1~, Return To Default Value#2, ---, MIDI Learn#5~, Unlearn#6~, ---, Unlearn All#8~" },
        { "MPE mode off", 0.9, true, true, false, 1,
          "Edit Value#1, Return To Default Value#2, ---, MIDI Learn#5, Unlearn#6, ---, Unlearn All#8" },
    };

    for (const auto& c : cases)
    {
        widget->value = c.value;
        widget->hasDefault = c.hasDefault;
        widget->GetDescriptor()->acceptsMPE = c.acceptsMPE;
        ZTPrefs::GetInterfaceOptions()->mpeMode = c.mpeMode;
        instance.core->SetModule (c.withModule ? &instance.module : nullptr);
        EXPECT_EQ (describe (false), c.menu) << c.what;
    }
}

TEST_F (ControlMenuTest, ReturnToDefaultIsOneUndoableEdit)
{
    CapturingLogger log;
    widget->value = 0.8;
    instance.runner->ChooseId (ControlMenu::returnToDefault);

    widget->ShowControlMenu ({ 300, 200 }, false);

    // The default replaces 0.8 as one undo step named after the control, so a single undo brings
    // 0.8 back. The popup was asked for at a point, which reaches the runner as an area of zero
    // size.
    EXPECT_DOUBLE_EQ (widget->value, 0.25);
    EXPECT_EQ (instance.runner->lastArea, juce::Rectangle<int> (300, 200, 0, 0));
    auto& undo = instance.gui().GetUndoManager();
    EXPECT_EQ (undo.getUndoDescription(), "Edit Cutoff");

    undo.undo();
    EXPECT_DOUBLE_EQ (widget->value, 0.8);

    const auto lines = log.getLines();
    const int before = lines.indexOf ("Before popup");
    // indexOf gives -1 for a missing line. Without this check the next comparison would pass even
    // if "Before popup" had never been logged.
    EXPECT_GE (before, 0);
    EXPECT_GT (lines.indexOf ("Exit popup"), before);
}

TEST_F (ControlMenuTest, EveryEntryReachesItsService)
{
    struct Case { int choice; bool learning; const char* expected; };
    // The learn entry is a switch: it starts learning and sets the target, or stops a learning
    // already under way. Choice 0 is what a popup returns when it is dismissed, and it must do
    // nothing.
    const Case cases[] = {
        { ControlMenu::midiLearn, false, "learning 1, target" },
        { ControlMenu::midiLearn, true, "learning 0" },
        { ControlMenu::unlearn, false, "unlearn" },
        { 0, false, "" },
    };

    for (const auto& c : cases)
    {
        instance.mapping->calls.clear();
        instance.mapping->learning = c.learning;
        ControlMenu (*widget).Perform (c.choice);
        EXPECT_EQ (instance.mapping->calls.joinIntoString (", "), c.expected) << c.choice;
    }

    // This only asks the question. The mappings stay until the dialog's answer comes back through
    // the GUI manager.
    ControlMenu (*widget).Perform (ControlMenu::unlearnAll);
    EXPECT_EQ (instance.shell.calls, juce::StringArray ("message unlearnall"));

    // The answer is the GUI manager's: yes unlearns everything.
    instance.gui().DialogAnswered ("unlearnall", true, {});
    EXPECT_EQ (instance.mapping->unlearnAll, 1);

    ControlMenu (*widget).Perform (ControlMenu::editValue);
    EXPECT_TRUE (instance.tips().IsEditing());
}

TEST_F (ControlMenuTest, MPEEntriesAssignFromTheCurrentRow)
{
    struct Case { const char* what; bool hasRow; MPEControlMapping row; int choice; const char* expected; };
    // A row reads dimension, bipolar, absolute, in the same order as the assign call. Absolute
    // flips the third field, so 1 1 1 becomes 1 1 0, and Bipolar flips the second, so 1 1 0
    // becomes 1 0 0. Without a row the change starts from zeros, giving 0 0 1. None without a row
    // has nothing to remove and makes no call.
    const Case cases[] = {
        { "Absolute without a row", false, {}, ControlMenu::mpeAbsolute, "assign 0 0 1" },
        { "Absolute on a relative row", true, { 1, 1, 1 }, ControlMenu::mpeAbsolute, "assign 1 1 0" },
        { "Bipolar flips the polarity", true, { 1, 1, 0 }, ControlMenu::mpeBipolar, "assign 1 0 0" },
        { "a dimension keeps the modes", true, { 0, 1, 1 }, ControlMenu::mpeFirstDimension + 2, "assign 2 1 1" },
        { "None removes a row with undo", true, { 0, 0, 0 }, ControlMenu::mpeNone, "remove 1" },
        { "None without a row", false, {}, ControlMenu::mpeNone, "" },
    };

    for (const auto& c : cases)
    {
        // Rows and calls live in the shared instance; a leftover row would make the cases without
        // one wrong.
        instance.mpe->rows.clear();
        instance.mpe->calls.clear();

        if (c.hasRow)
            instance.mpe->rows[widget.get()] = c.row;

        instance.runner->ChooseId (c.choice);
        widget->ShowControlMenu ({}, false);
        EXPECT_EQ (instance.mpe->calls.joinIntoString (", "), c.expected) << c.what;
    }
}

TEST_F (ControlMenuTest, AModuleEntryComesBackAsEvent51WithItsIndex)
{
    instance.module.menuEntries = { "Randomise", "Copy", "Paste" };
    instance.runner->ChooseText ("Paste");

    widget->ShowControlMenu ({}, true);

    // Event 50 came first, when the menu was built. "Paste" is the third entry, so event 51
    // carries index 2 and not the item id.
    ASSERT_EQ (instance.module.controlEvents.size(), 2u);
    const auto& chosen = instance.module.controlEvents.back();
    EXPECT_EQ (chosen.code, 51);
    EXPECT_EQ (chosen.b, 2);
    EXPECT_EQ (chosen.descriptor, widget->GetDescriptor());
    EXPECT_EQ (chosen.argument, nullptr);
}

TEST_F (ControlMenuTest, AWidgetDeletedWhileTheMenuIsOpenIsLeftAlone)
{
    // A runner that deletes the widget while "the menu is open", as a module rebuilding its
    // interface would, then answers "Return To Default Value".
    struct DeletingRunner : MenuRunner
    {
        int Show (const juce::PopupMenu&, juce::Rectangle<int>) override { victim.reset(); return 2; }
        // A reference to the fixture's own pointer, so that the reset inside Show really empties
        // it and the test can see that afterwards.
        std::unique_ptr<ValueWidget>& victim;
        explicit DeletingRunner (std::unique_ptr<ValueWidget>& v) : victim (v) {}
    };

    CapturingLogger log;
    instance.gui().SetMenuRunner (std::make_unique<DeletingRunner> (widget));
    widget->value = 0.9;
    auto* raw = widget.get();
    raw->ShowControlMenu ({}, false);

    EXPECT_EQ (widget, nullptr);
    // The answer was to return to the default, yet no edit may be recorded for a widget that no
    // longer exists. The code after the popup still runs to its end, as the log line shows.
    EXPECT_FALSE (instance.gui().GetUndoManager().canUndo());
    EXPECT_TRUE (log.contains ("Exit popup"));
}
