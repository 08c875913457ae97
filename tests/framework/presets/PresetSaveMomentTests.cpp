// A save writes the sound the user heard when they asked for it, into the folder it was asked
// for, whatever loads, folder changes or cancelled dialogs come before its write answers.
#include "PresetManagerFixture.h"
#include "StallingDisk.h"

using namespace olvane::test;

namespace
{
struct PresetSaveMoment : PresetManagerFixture
{
    SavePresetWindow& window()      { return manager().GetSaveWindow(); }
    PresetService& service()        { return manager(); }

    /** Opens the dialog, types the names and presses Save, without waiting for the disk. */
    void clickSaveAs (const juce::String& category, const juce::String& name)
    {
        window().ShowSaveDialog ({});
        window().collectionDrop.setText (PresetManager::userPresetsName, juce::dontSendNotification);
        window().categoryDrop.setText (category, juce::dontSendNotification);
        window().nameEditor.setText (name, false);
        window().buttonClicked (&window().saveButton);
    }

    juce::String askedId()
    {
        auto& dialog = window().GetMessageDialog();
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    PresetInfo userRecord (const juce::String& category, const juce::String& name)
    {
        PresetInfo info;
        info.collection = PresetManager::userPresetsName;
        info.category = category;
        info.name = info.displayName = name;
        info.presetID = juce::Uuid().toString();
        info.location = manager().GetUserPresetFile (info.collection, info.category, info.name, false);
        return info;
    }

    /** Waits until every save, load and disk call the window started has answered. */
    void settleSaves()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this]
        {
            return ! manager().IsSaving() && ! manager().IsWaitingForDisk() && ! manager().IsLoading() && ! window().IsSaving();
        }, 30000));
        deliverQueued();
    }

    int linesSaying (const juce::String& text) const
    {
        int count = 0;

        for (const auto& line : log.getLines())
            count += line == text ? 1 : 0;

        return count;
    }
};
} // namespace

TEST_F (PresetSaveMoment, EverySaveWritesTheSoundOfItsClickAndAPresetLoadedMeanwhileStaysCurrent)
{
    ZTPrefs::GetInterfaceOptions()->askToSave = false;
    const auto a = writePreset (userRoot(), "User Presets/Leads/A");
    writePreset (userRoot(), "User Presets/Leads/B");
    scan();
    constexpr int edited = 12;

    // Each save is asked for with A's sound edited; B is clicked before the disk has answered.
    struct Case { const char* what; std::function<void()> save; juce::File written; };
    const auto module = userRecord ("Leads", "From Module");
    const Case cases[] {
        { "Ctrl+S", [&] { manager().SaveCurrentPreset(); }, a },
        { "the dialog's Save", [&] { clickSaveAs ("Leads", "Copy"); }, a.getSiblingFile ("Copy.preset") },
        { "the dialog's overwrite Yes", [&]
          {
              clickSaveAs ("Leads", "A");
              ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return askedId() == "saveOverExisting"; }));
              window().DialogResult ("saveOverExisting", SafeMsgDialog::yesResult, {});
          }, a },
        { "a module's save", [&] { EXPECT_TRUE (service().SavePreset (module, true, true)); }, juce::File (module.location) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writePreset (userRoot(), "User Presets/Leads/A");
        ASSERT_TRUE (loadListed ("Leads", "A"));
        mpe().SetPitchBendRange (edited, false, false);
        gui().MarkDirty();

        c.save();
        EXPECT_TRUE (manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName ("B")));
        settleSaves();

        EXPECT_NE (mpe().GetPitchBendRange(), edited) << "B plays";
        EXPECT_EQ (savedBend (c.written), edited) << "the file holds the sound of the click";
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "B") << "the window names what plays";
        EXPECT_EQ (juce::File (manager().GetCurrentPreset().location).getFileName(), "B.preset");
        EXPECT_FALSE (window().IsDialogShowing());

        if (askedId().isNotEmpty())
            window().GetMessageDialog().GetFrame()->CloseDialog();
    }
}

TEST_F (PresetSaveMoment, CancelInTheSaveDialogDropsItsOwnSaveOnly)
{
    const auto a = writePreset (userRoot(), "User Presets/Leads/A");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "A"));
    constexpr int edited = 7;
    mpe().SetPitchBendRange (edited, false, false);
    const auto module = userRecord ("Leads", "From Module");
    const auto fromDialog = a.getSiblingFile ("From Dialog.preset");
    log.clear();

    {
        // Ctrl+S's write is held at its file (its look before passes); the module's save and the
        // dialog's wait behind it on the disk thread while the dialog is cancelled.
        StallingDisk stall (manager(), a, 1);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }));
        EXPECT_TRUE (service().SavePreset (module, true, false));
        clickSaveAs ("Leads", "From Dialog");
        ASSERT_TRUE (window().IsSaving());

        window().buttonClicked (&window().cancelButton);
        EXPECT_FALSE (window().IsDialogShowing());
        EXPECT_TRUE (manager().IsSaving()) << "the other saves go on";
        stall.release();
    }

    settleSaves();
    EXPECT_EQ (savedBend (a), edited);
    EXPECT_EQ (savedBend (juce::File (module.location)), edited);
    EXPECT_FALSE (fromDialog.exists());
    EXPECT_EQ (linesSaying ("SavePreset() saved"), 2) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (linesSaying ("SavePreset() not saved"), 0);
    EXPECT_TRUE (listed ("Leads").contains ("From Module"));
}

TEST_F (PresetSaveMoment, ASaveLandingAfterTheUserLeftItsFolderIsNotRecordedInTheNewOne)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    const auto local = userRoot().getSiblingFile ("Local Presets");
    ASSERT_TRUE (local.createDirectory().wasOk());
    writePreset (local, "User Presets/Leads/Local");
    const auto held = userRecord ("Leads", "Held");
    const juce::File file (held.location);

    {
        // The write is held at its file while the user moves the preset folder.
        StallingDisk stall (manager(), file);
        EXPECT_TRUE (service().SavePreset (held, true, true));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }));
        ASSERT_TRUE (shared().SetUserPresetFolder (local.getFullPathName()));
        scan();
        stall.release();
    }

    settleSaves();
    EXPECT_TRUE (file.existsAsFile()) << "written where it was asked to go";
    EXPECT_TRUE (log.containsSubstring ("saved in a preset folder the user has since left"));

    // The new folder's lists and recent presets never name it.
    EXPECT_EQ (listed ("Leads"), juce::StringArray ({ "Local" }));
    PresetInfo found;
    EXPECT_FALSE (shared().FindPresetByID (held.presetID, found));

    for (int i = 0; i < shared().GetNumRecents(); ++i)
    {
        PresetInfo recent;
        ASSERT_TRUE (shared().GetRecent (i, recent));
        EXPECT_NE (recent.presetID, held.presetID);
        EXPECT_NE (recent.location, held.location);
    }

    // Back in its own folder, its scan lists it.
    ASSERT_TRUE (shared().SetUserPresetFolder (userRoot().getFullPathName()));
    scan();
    EXPECT_TRUE (listed ("Leads").contains ("Held"));
}

TEST_F (PresetSaveMoment, ASaveHeldWhenThePluginEndsIsKeptAndWrittenAtTheNextStart)
{
    scan();
    const auto held = userRecord ("Leads", "Held");
    const juce::File file (held.location);
    constexpr int edited = 9;
    mpe().SetPitchBendRange (edited, false, false);

    {
        // The write hangs at its file when the last instance ends, as at a quit.
        StallingDisk stall (manager(), file);
        EXPECT_TRUE (service().SavePreset (held, true, true));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }));

        shared().removeActionListener (&scans);
        gui().SetPresetService (nullptr);
        managers.clear();
        EXPECT_EQ (PresetDB::GetShared(), nullptr);
        EXPECT_TRUE (log.contains ("SavePreset() - the preset's folder had not answered when the preset manager ended; "
                                   "the preset is kept and written at the next start: " + held.location))
            << log.getLines().joinIntoString ("\n");

        // The write given up on never lands afterwards.
        stall.release();
        ASSERT_TRUE (stall.waitUntilLetGo());
        EXPECT_FALSE (file.exists());
    }

    // The next start writes it, with the sound of the click, and lists it.
    mpe().SetPitchBendRange (edited + 1, false, false);
    scanned = false;
    scan();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("a preset kept when the last session ended is written now: " + held.location); }));
    EXPECT_EQ (savedBend (file), edited);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return listed ("Leads").contains ("Held"); }));
    EXPECT_TRUE (file.getParentDirectory().getParentDirectory().getParentDirectory().getSiblingFile ("Unsaved Presets")
                     .findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false).isEmpty());
}
