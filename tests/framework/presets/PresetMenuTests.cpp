/*
 * Runs the manager's context menus and the questions that follow them without opening a real menu.
 * A scripted runner installed in the GUI records the menu as text and answers with a chosen id or
 * a dismissal; the manager then acts at once or opens its message dialog, whose content question()
 * reads back. Answers are given by calling DialogResult() directly with the dialog's id, a button
 * number and the category or preset concerned. Deletions and restores finish later, so the tests
 * let edits settle before they look at the disk.
 */
#include "PresetManagerFixture.h"

#include "support/ScriptedMenuRunner.h"

using namespace olvane::test;

namespace
{
/** A scripted runner that also notes whether the manager held its menu flag while showing. */
struct PresetMenuRunner : ScriptedMenuRunner
{
    int Show (const juce::PopupMenu& menu, juce::Rectangle<int> area) override
    {
        // Has to be read during the call, since the flag is down again by the time the manager's
        // menu method returns. Without a manager set the result is false.
        heldWhileShowing = manager != nullptr && manager->bMenuShowing;
        return ScriptedMenuRunner::Show (menu, area);
    }

    // Not owned, and null unless a test sets it; only a test that checks the flag needs it.
    PresetManager* manager = nullptr;
    bool heldWhileShowing = false;
};

// Puts the scripted runner in place before the test body runs, so no menu in these tests can wait
// for a user.
struct PresetMenus : PresetManagerFixture
{
    PresetMenus()
    {
        auto owned = std::make_unique<PresetMenuRunner>();
        // The plain pointer is taken before the move, because the GUI owns the runner from then on
        // and the tests still have to script it.
        runner = owned.get();
        gui().SetMenuRunner (std::move (owned));
    }

    /** The question the manager's message dialog shows: id, title and text joined by "|". */
    juce::String question()
    {
        auto& dialog = manager().GetMessageDialog();

        if (! dialog.IsShowing())
            return {};

        return dialog.GetFrame()->GetDialogId() + "|" + dialog.GetFrame()->GetTitle() + "|"
             + dialog.GetMessageLabel().getText();
    }

    // Leaves the given category selected, which matters to callers: the preset menu's items depend
    // on the selected category. The returned copy keeps the id and location even after the preset
    // is deleted.
    PresetInfo listedPreset (const juce::String& category, const juce::String& displayName)
    {
        manager().SelectCategory (category);
        PresetInfo info;
        manager().GetPresetInfoAt (manager().FindPresetIndexByDisplayName (displayName), info);
        return info;
    }

    PresetMenuRunner* runner = nullptr;
};
} // namespace

//==============================================================================
TEST_F (PresetMenus, TheCategoryMenuOffersDeletingOnlyForRealCategories)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    runner->manager = &manager();

    // In the recorded text "#" precedes the item id, "~" marks a disabled item, "*" a ticked one
    // and "---" a separator. The built-in views thus show Delete Category disabled rather than
    // leaving it out.
    struct Case { const char* category; const char* menu; };
    const Case cases[] = {
        { "<Favorites>", "Delete Category#1~, ---, Restore All Factory Presets#3" },
        { "<Recent>", "Delete Category#1~, ---, Restore All Factory Presets#3" },
        { "<All Presets>", "Delete Category#1~, ---, Restore All Factory Presets#3" },
        { "Pads", "Delete Category#1, ---, Restore All Factory Presets#3" },
    };

    for (const auto& c : cases)
    {
        // The answer is scripted anew before every menu, here as a click outside that chooses
        // nothing.
        runner->Dismiss();
        manager().ShowCategoryMenu ({ 30, 40 }, c.category);
        EXPECT_EQ (runner->lastMenu, c.menu) << c.category;
    }

    // The menu is anchored to a bare point: position 30, 40 with no width or height.
    EXPECT_EQ (runner->lastArea, juce::Rectangle<int> (30, 40, 0, 0));
    EXPECT_TRUE (runner->heldWhileShowing);
    // Together with the check above this shows the flag being raised for the menu and lowered
    // after it, even when nothing was chosen.
    EXPECT_FALSE (manager().bMenuShowing);
    EXPECT_FALSE (manager().GetMessageDialog().IsShowing()) << "a dismissed menu asks nothing";
}

TEST_F (PresetMenus, ThePresetMenuShowsTheOriginalCategoryOnlyInViewsAndRestoresOnlyEditedFactoryPresets)
{
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    writePreset (userRoot(), "Synths/Leads/Saw");   // an edited factory preset
    writePreset (userRoot(), "Synths/Leads/Mine");
    scan();

    const auto edited = listedPreset ("Leads", "Saw");
    const auto own = listedPreset ("Leads", "Mine");
    ASSERT_TRUE (edited.isEditedFactoryPreset);
    // Done after the copy in "own" was taken, yet the menus below show the tick, so the favourite
    // state is looked up by id when the menu is built.
    manager().SetFavorite (own.presetID, true);

    struct Case { const char* category; PresetInfo preset; const char* menu; };
    // "Mine" has no factory file, so item 7 is disabled for it; "Saw" exists under both roots,
    // which enables it. Item 2 appears only in the third case, because "<Recent>" is a view and
    // "Leads" is already the original category. The other ids stay the same whether or not item 2
    // is there.
    const Case cases[] = {
        { "Leads", own, "Show File#1, Favorite#3*, ---, Delete#5, ---, Restore Factory Preset#7~, "
                        "Restore All Factory Presets From Collection 'Synths'#8, Restore All From Factory#9" },
        { "Leads", edited, "Show File#1, Favorite#3, ---, Delete#5, ---, Restore Factory Preset#7, "
                           "Restore All Factory Presets From Collection 'Synths'#8, Restore All From Factory#9" },
        { "<Recent>", own, "Show File#1, Show In Original Category#2, Favorite#3*, ---, Delete#5, ---, "
                           "Restore Factory Preset#7~, Restore All Factory Presets From Collection 'Synths'#8, "
                           "Restore All From Factory#9" },
    };

    for (const auto& c : cases)
    {
        manager().SelectCategory (c.category);
        runner->Dismiss();
        manager().ShowPresetMenu ({}, c.preset);
        EXPECT_EQ (runner->lastMenu, c.menu) << c.category << " " << c.preset.name;
    }
}

TEST_F (PresetMenus, PresetChoicesActAtOnceOrAskWithTheirTexts)
{
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    writePreset (userRoot(), "Synths/Leads/Saw");
    writePreset (userRoot(), "Synths/Leads/Mine");
    scan();
    const auto edited = listedPreset ("Leads", "Saw");
    const auto own = listedPreset ("Leads", "Mine");

    // Favourite toggles at once and keeps the browser where it is.
    runner->ChooseId (3);
    manager().ShowPresetMenu ({}, own);
    // Item 3 took effect without a question, and the preset now appears in "<Favorites>", which
    // the next step relies on.
    EXPECT_TRUE (manager().IsFavorite (own.presetID));
    EXPECT_TRUE (manager().GetDropList().bKeepScrollPosition);

    // Show In Original Category selects the preset's own category and row.
    manager().SelectCategory ("<Favorites>");
    // Item 2 is only on the menu because a view is selected at this point.
    runner->ChooseId (2);
    manager().ShowPresetMenu ({}, own);
    EXPECT_EQ (manager().GetCurrentCategoryName (false), "Leads");
    EXPECT_EQ (manager().GetDropList().GetSelectedRow(), manager().FindPresetIndexByName ("Mine"));

    struct Case { int item; PresetInfo preset; juce::String question; };
    // Item 5 words its question by origin: "Mine" can't be undone, while "Saw" has a factory
    // original and the text says how to get it back. Item 8 names the preset's collection, item 9
    // covers all of them.
    const Case cases[] = {
        { 5, own, "del_preset|Delete \"Mine\" ?|The \"Mine\" preset will be deleted and cannot be undone. Are you sure "
                  "you want to delete it?" },
        { 5, edited, "del_preset|Delete \"Saw\" ?|The \"Saw\" preset will be deleted.  Since this is a factory preset, "
                     "you can restore it in the future by right clicking and choosing 'Restore All Factory Presets From "
                     "Collection Synths'.  Are you sure you want to proceed?" },
        { 8, own, "restore_factory|Restore \"Synths\" presets?|\"Synths\" factory presets will be restored. Are you "
                  "sure you want to proceed?" },
        { 9, own, "restore_factory|Restore all factory presets?|All presets will be factory restored. Are you sure you "
                  "want to proceed?" },
    };

    for (const auto& c : cases)
    {
        // The previous question is still open on each later pass, so every case also shows that a
        // new question replaces the old text.
        runner->ChooseId (c.item);
        manager().ShowPresetMenu ({}, c.preset);

        // Delete asks once the disk said whether the preset has a factory original.
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! manager().IsWaitingForDisk(); }));
        EXPECT_EQ (question(), c.question) << c.item;
    }

    // Restore Factory Preset acts without asking: the user copy goes.
    manager().GetMessageDialog().GetFrame()->CloseDialog();
    runner->ChooseId (7);
    manager().ShowPresetMenu ({}, edited);
    // The user copy is removed as a background edit; checking the disk right after the menu
    // returns could still find the file.
    settleEdits();
    EXPECT_FALSE (userRoot().getChildFile ("Synths/Leads/Saw.preset").existsAsFile());
    EXPECT_FALSE (manager().GetMessageDialog().IsShowing());
}

TEST_F (PresetMenus, DeletingACategoryUnderAllCollectionsRemovesItFromEveryCollection)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    writePreset (userRoot(), "Ambient/Pads/Wide");
    writePreset (userRoot(), "Ambient/Bass/Deep");
    scan();
    // Set on the drop list and followed by an explicit rebuild, since the manager's own
    // SetCurrentCollection() keeps the present collection when given this name.
    manager().GetDropList().SetCurrentCollection (PresetManager::allCollectionsName);
    manager().RebuildLists (PresetManager::allCollectionsName);

    runner->ChooseId (1);
    manager().ShowCategoryMenu ({}, "Pads");
    EXPECT_EQ (question(), "del_category|Delete \"Pads\" category?|The \"Pads\" category will be deleted, including all "
                           "presets.  This cannot be undone unless the presets are factory presets!  Are you sure you "
                           "want to delete this category and its containing presets?");

    manager().DialogResult ("del_category", 2, "Pads");   // No: nothing
    EXPECT_TRUE (userRoot().getChildFile ("Ambient/Pads/Wide.preset").existsAsFile());

    // Button 3 is the confirming answer. "Pads" exists in two collections and both files have to
    // go, while "Bass" next to one of them must survive.
    manager().DialogResult ("del_category", 3, "Pads");
    settleEdits();
    EXPECT_FALSE (userRoot().getChildFile ("User Presets/Pads/Soft.preset").existsAsFile());
    EXPECT_FALSE (userRoot().getChildFile ("Ambient/Pads/Wide.preset").existsAsFile());
    EXPECT_TRUE (userRoot().getChildFile ("Ambient/Bass/Deep.preset").existsAsFile());
    EXPECT_FALSE (categoryList().contains ("Pads"));

    // One chosen collection: only its category goes.
    writePreset (userRoot(), "User Presets/Keys/A");
    writePreset (userRoot(), "Ambient/Keys/B");
    // The new files were written behind the database's back, so it has to scan again before it can
    // delete them.
    scan();
    manager().SetCurrentCollection ("Ambient");
    // Called directly, this asks no question; the confirmation belongs to the menu path alone.
    manager().DeleteCategory ("Keys");
    settleEdits();
    EXPECT_TRUE (userRoot().getChildFile ("User Presets/Keys/A.preset").existsAsFile());
    EXPECT_FALSE (userRoot().getChildFile ("Ambient/Keys/B.preset").existsAsFile());
}

TEST_F (PresetMenus, DeletingAPresetByIdAndAnswersForPresetsThatAreGone)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    const auto soft = listedPreset ("Pads", "Soft");

    // An unknown and an empty id are both refused with false, and nothing is deleted.
    EXPECT_FALSE (manager().DeletePresetByID ("no-such-id"));
    EXPECT_FALSE (manager().DeletePresetByID ({}));
    // The same answer is given twice. The first deletes the file; the second meets an id that no
    // longer exists and still returns true, so a late answer counts as handled.
    EXPECT_TRUE (manager().DialogResult ("del_preset", 3, soft.presetID));
    settleEdits();
    EXPECT_FALSE (juce::File (soft.location).existsAsFile());
    EXPECT_TRUE (manager().DialogResult ("del_preset", 3, soft.presetID)) << "gone: the lists are only rebuilt";
    settleEdits();
    EXPECT_TRUE (listed ("<All Presets>").isEmpty());
}

TEST_F (PresetMenus, ClosingTheLoadQuestionActsAsCancel)
{
    writePreset (userRoot(), "User Presets/Pads/A");
    writePreset (userRoot(), "User Presets/Pads/B");
    scan();
    ASSERT_TRUE (loadListed ("Pads", "B"));
    const int current = manager().GetCurrentPresetIndex();

    // "A" is row 0 and the loaded "B" row 1, so the visible selection now differs from the current
    // preset, as after a click that raised the load question.
    manager().GetDropList().SelectRow (0);   // the row the user clicked
    // Earlier scans have left the same message in the recorder, and the wait below would be met by
    // it without a new scan.
    scans.clear();
    // This is more than a query: for "load" it also moves the selection back to the current preset
    // and asks for a rescan.
    EXPECT_TRUE (manager().CanCloseDialog ("load"));
    EXPECT_EQ (manager().GetDropList().GetSelectedRow(), current);
    EXPECT_EQ (manager().GetCurrentPresetIndex(), current);
    EXPECT_TRUE (scans.waitFor (Events::pdbUpdateEverything, 20000)) << "a rescan was asked for";
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "B");
    EXPECT_TRUE (manager().CanCloseDialog ("del_preset"));
}
