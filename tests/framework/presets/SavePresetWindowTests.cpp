/*
 * Drives the save dialog from typed names to the files left on disk. Most tests write presets
 * under the user or factory root, scan, load one and then type into the dialog and press Save. The
 * outcome is read from the window's edit record, the id of the message on show and the files
 * themselves. A save finishes later on the message loop, so checks on its result come only after a
 * wait for it to end. Answers to the overwrite question are passed straight to the window's result
 * handler, and that wait is then repeated.
 */
#include "PresetManagerFixture.h"

#include "framework/presets/PresetFiles.h"

using namespace olvane::test;

namespace
{
struct SavePresetWindowFixture : PresetManagerFixture
{
    SavePresetWindow& window() { return manager().GetSaveWindow(); }

    /** Opens the dialog and types into it as a user would, then presses Save. */
    void saveAs (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        // Opening fills the fields from the current preset, so it has to come before the typing,
        // which then replaces what was filled in.
        window().ShowSaveDialog ({});
        window().collectionDrop.setText (collection, juce::dontSendNotification);
        window().categoryDrop.setText (category, juce::dontSendNotification);
        window().nameEditor.setText (name, false);
        window().buttonClicked (&window().saveButton);
        // Also returns when Save led to a question or a message instead of a write: no save is
        // under way then, and the caller looks at askedId() to tell the cases apart.
        answered();
    }

    /** Waits until the save the dialog started has answered. */
    void answered()
    {
        // A failed ASSERT leaves only this helper: after a timeout the failure is recorded and the
        // calling test still runs on.
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! window().IsSaving(); }));
    }

    // The id of the message on show, or an empty string when there is none. The frame is asked
    // only while the dialog is showing.
    juce::String askedId()
    {
        auto& dialog = window().GetMessageDialog();
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    // Exactly 32 lower-case hex digits. The length is checked as well because containsOnly() is
    // also true for an empty string.
    static bool isFreshId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }
};
} // namespace

//==============================================================================
TEST_F (SavePresetWindowFixture, NamesBecomeLegalFileNamesOrAnIdAndTheRecordKeepsTheTypedName)
{
    scan();

    // A null fileName means that the file must be named by an id. In "Lead: 1/2" the colon and the
    // slash are dropped and the space stays, which gives "Lead 12".
    struct Case { const char* name; const char* fileName; };
    const Case cases[] = {
        { "Lead: 1/2", "Lead 12" },
        { "???", nullptr },   // nothing legal is left: the fresh id names the file
    };

    for (const auto& c : cases)
    {
        saveAs ("User Presets", "Leads", c.name);
        const auto& saved = window().GetEditInfo();

        EXPECT_FALSE (window().IsDialogShowing()) << c.name;
        EXPECT_EQ (saved.name, c.name);
        EXPECT_EQ (saved.displayName, c.name);
        EXPECT_TRUE (isFreshId (saved.presetID)) << saved.presetID;

        const auto file = juce::File (saved.location);
        EXPECT_TRUE (file.existsAsFile()) << saved.location;
        // The slash in "1/2" must not turn into a folder level: the file sits directly in the
        // category's folder.
        EXPECT_EQ (file.getParentDirectory(), userRoot().getChildFile ("User Presets/Leads"));

        if (c.fileName != nullptr)
            EXPECT_EQ (file.getFileNameWithoutExtension(), c.fileName);
        else
            EXPECT_TRUE (isFreshId (file.getFileNameWithoutExtension())) << file.getFileName();

        EXPECT_EQ (manager().GetCurrentPreset().presetID, saved.presetID) << "the saved preset is current";
    }
}

TEST_F (SavePresetWindowFixture, SavingTheLoadedUserPresetUnderItsOwnNameAsksAndKeepsItsFileAndId)
{
    // The file name differs from the preset's name: the preset goes back into its own file.
    writePreset (userRoot(), "User Presets/Leads/old-file", { "Bright" });
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    // A copy, taken before the save can change the current preset, so that location and id can be
    // compared afterwards.
    const auto loaded = manager().GetCurrentPreset();
    // The dirty mark shows whether a save went through: it must outlast the answers 2 and 0 and be
    // gone after 3.
    gui().MarkDirty();

    saveAs ("User Presets", "Leads", "Bright");
    EXPECT_EQ (askedId(), "saveOverExisting");
    EXPECT_EQ (window().GetMessageDialog().GetFrame()->GetTitle(), "Overwrite existing preset?");
    EXPECT_TRUE (window().IsDialogShowing());

    // No and Cancel leave the dialog and the file alone.
    const auto before = juce::File (loaded.location).getLastModificationTime();
    window().DialogResult ("saveOverExisting", 2, {});
    window().DialogResult ("saveOverExisting", 0, {});
    EXPECT_TRUE (window().IsDialogShowing());
    EXPECT_TRUE (gui().IsDirty());

    window().DialogResult ("saveOverExisting", 3, {});
    answered();
    EXPECT_FALSE (window().IsDialogShowing());
    EXPECT_FALSE (gui().IsDirty());
    EXPECT_EQ (window().GetEditInfo().location, loaded.location);
    EXPECT_EQ (window().GetEditInfo().presetID, loaded.presetID);
    // A second file named after the preset would mean that the save had not gone back into
    // old-file.
    EXPECT_FALSE (userRoot().getChildFile ("User Presets/Leads/Bright.preset").existsAsFile());
    // Not earlier, rather than strictly later: both writes can fall within one tick of the file
    // system's clock.
    EXPECT_GE (juce::File (loaded.location).getLastModificationTime(), before);
}

TEST_F (SavePresetWindowFixture, YesToOverwriteGoesOverOnlyTheFileTheUserWasShown)
{
    // The pitch bend range marks whose sound a file holds: 3 for this window's, 7 for the other
    // instance's.
    constexpr int mine = 3, theirs = 7;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Bright.preset");

    // What happens to the file between the question and the answer.
    struct Case { const char* what; std::function<void()> meanwhile; int holds, beside; };
    // holds is the range expected in Bright.preset, beside the one in "Bright (2).preset", with -1
    // for no such file. If the other instance saved in between, its 7 stays in Bright.preset and
    // the 3 goes beside it. If the file was deleted or left alone, Bright.preset itself gets the
    // 3.
    const Case cases[] {
        { "another instance saved it", [&]
          {
              auto& other = managers.size() > 1 ? *managers.back() : addManager();
              // The copied record keeps its location, so the other manager writes into the very
              // file the question is about.
              auto info = manager().GetCurrentPreset();
              // The range stays at 7 when Yes is given, yet the copy beside must hold 3, the range
              // at the time Save was pressed.
              mpe().SetPitchBendRange (theirs, false, false);
              EXPECT_TRUE (static_cast<PresetService&> (other).SavePreset (std::as_const (info), true, false));
              // SavePreset() returning true only means that the write was started, so the file
              // counts as changed once this wait is over.
              ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! other.IsSaving(); }));
          }, theirs, mine },
        { "another copy deleted it", [&] { ASSERT_TRUE (file.deleteFile()); }, mine, -1 },
        { "nothing", [] {}, mine, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the "Bright (2)" of an earlier round, which would otherwise upset the check for a
        // file beside.
        file.getParentDirectory().deleteRecursively();
        writePreset (userRoot(), "User Presets/Leads/Bright", { "Bright" });
        scan();
        ASSERT_TRUE (loadListed ("Leads", "Bright"));

        mpe().SetPitchBendRange (mine, false, false);
        saveAs ("User Presets", "Leads", "Bright");
        // The question must be up before the file is changed, or the change would not fall between
        // question and answer.
        ASSERT_EQ (askedId(), "saveOverExisting");
        c.meanwhile();
        settleDisk();

        window().DialogResult ("saveOverExisting", 3, {});
        answered();
        EXPECT_FALSE (window().IsDialogShowing());

        EXPECT_EQ (savedBend (file), c.holds) << log.getLines().joinIntoString ("\n");
        const auto beside = file.getSiblingFile ("Bright (2).preset");
        EXPECT_EQ (beside.existsAsFile() ? savedBend (beside) : -1, c.beside);

        // Once the sound went beside, the current preset has to point at that copy and no longer
        // at the other instance's file.
        if (c.beside >= 0)
            EXPECT_EQ (manager().GetCurrentPreset().location, beside.getFullPathName());
    }
}

TEST_F (SavePresetWindowFixture, TheLoadedFactoryPresetSavesToItsUserCopyWithoutAskingAndKeepsItsId)
{
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Saw"));
    const auto loaded = manager().GetCurrentPreset();

    saveAs ("Synths", "Leads", "Saw");
    EXPECT_EQ (askedId(), "");
    EXPECT_FALSE (window().IsDialogShowing());
    // The collection and category are kept and only the root changes: Synths/Leads/Saw goes from
    // the factory root to the same path under the user root.
    EXPECT_EQ (juce::File (window().GetEditInfo().location), userRoot().getChildFile ("Synths/Leads/Saw.preset"));
    EXPECT_TRUE (userRoot().getChildFile ("Synths/Leads/Saw.preset").existsAsFile());
    EXPECT_EQ (window().GetEditInfo().presetID, loaded.presetID);
}

TEST_F (SavePresetWindowFixture, AFailedSaveKeepsTheWindowOpenSaysSoAndStartsNoPendingLoad)
{
    writePreset (userRoot(), "User Presets/Leads/A");
    writePreset (userRoot(), "User Presets/Leads/B");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "A"));
    gui().MarkDirty();

    // A file where the category folder should be: the folder cannot be made.
    userRoot().getChildFile ("User Presets/Blocked").replaceWithText ("not a folder");
    // Set by hand to stand for a load of B that waits for the save. The failure must put it back
    // to -1, which means none is waiting.
    manager().pendingLoadIndex = manager().FindPresetIndexByDisplayName ("B");

    saveAs ("User Presets", "Blocked", "New");
    EXPECT_TRUE (window().IsDialogShowing());
    EXPECT_EQ (askedId(), "saveFailed");
    EXPECT_TRUE (gui().IsDirty()) << "the sound is still unsaved";
    EXPECT_EQ (manager().pendingLoadIndex, -1);
    // Runs what is already posted, so a load started by mistake would show in the next check.
    deliverQueued();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "A") << "the waiting load did not start";

    // The user picks another category: saved, and the dialog closes.
    window().GetMessageDialog().GetFrame()->CloseDialog();
    // Only the category is changed: the name "New" and the collection are still in the fields from
    // the failed try.
    window().categoryDrop.setText ("Leads", juce::dontSendNotification);
    window().buttonClicked (&window().saveButton);
    answered();
    EXPECT_FALSE (window().IsDialogShowing());
    EXPECT_TRUE (userRoot().getChildFile ("User Presets/Leads/New.preset").existsAsFile());
}

TEST_F (SavePresetWindowFixture, OpeningFillsTheFieldsAndOffersNoPseudoCategory)
{
    writePreset (userRoot(), "User Presets/Leads/Bright", { "Bright", true, 1, "shiny" });
    writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));

    window().ShowSaveDialog ({});
    EXPECT_TRUE (window().IsDialogShowing());
    EXPECT_EQ (window().GetDialog()->GetDialogId(), "SavePreset");
    EXPECT_EQ (window().GetDialog()->GetTitle(), "Save Preset");
    EXPECT_EQ (window().getWidth(), 425);
    EXPECT_EQ (window().getHeight(), 310);
    EXPECT_EQ (window().nameEditor.getText(), "Bright");
    EXPECT_EQ (window().keywordsEditor.getText(), "shiny");
    EXPECT_TRUE (window().effectButton.getToggleState());
    EXPECT_EQ (window().collectionDrop.getText(), "User Presets");
    EXPECT_EQ (window().categoryDrop.getText(), "Leads");

    juce::StringArray offered;
    for (int i = 0; i < window().categoryDrop.getNumItems(); ++i)
        offered.add (window().categoryDrop.getItemText (i));
    // Compares the whole list, so an extra entry such as "<Recent>" or a different order fails
    // too.
    EXPECT_EQ (offered, juce::StringArray ({ "Leads", "Pads" }));

    // Empty category or name: Save says what is missing, saves nothing and leaves the dialog as
    // it was typed.
    struct Missing { const char* category; const char* name; const char* told; };
    // With both fields empty, the category is the one reported.
    for (const auto& m : { Missing { "", "Fresh", "category" }, Missing { "Leads", "", "name" }, Missing { "", "", "category" } })
    {
        SCOPED_TRACE (m.told);
        window().categoryDrop.setText (m.category, juce::dontSendNotification);
        window().nameEditor.setText (m.name, false);
        window().buttonClicked (&window().saveButton);
        // Checked without running the message loop: buttonClicked() is a direct call, and no save
        // may have been started by it.
        EXPECT_FALSE (window().IsSaving());
        ASSERT_EQ (askedId(), "saveFieldMissing");
        EXPECT_EQ (window().GetMessageDialog().GetFrame()->GetTitle(), "Preset Not Saved");
        EXPECT_TRUE (window().GetMessageDialog().GetMessageLabel().getText().contains (m.told));
        EXPECT_TRUE (window().IsDialogShowing());
        EXPECT_EQ (window().categoryDrop.getText(), m.category);
        EXPECT_EQ (window().nameEditor.getText(), m.name);
        // Closed in each round, so that the next askedId() sees a new message and not this one.
        window().GetMessageDialog().GetFrame()->CloseDialog();
    }

    window().buttonClicked (&window().cancelButton);
    EXPECT_FALSE (window().IsDialogShowing());

    // A blank preset in a pseudo-category remembers no category.
    manager().ResetToNewPreset();
    // The blank preset has no category of its own to offer, which leaves the selected view as the
    // one thing that could wrongly fill the field.
    manager().SelectCategory ("<Recent>");
    window().ShowSaveDialog ({});
    EXPECT_EQ (window().categoryDrop.getText(), "") << "never a view";
    window().buttonClicked (&window().cancelButton);
}
