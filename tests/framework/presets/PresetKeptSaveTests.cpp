// Saves that had not reached their folder when the program ended are kept and written at the next
// start: in the order of their clicks, over what the program itself last left in the file, and
// never kept unseen when they cannot be written.
#include "PresetManagerFixture.h"
#include "StallingDisk.h"

using namespace olvane::test;

namespace
{
struct PresetKeptSaves : PresetManagerFixture
{
    SavePresetWindow& window()      { return manager().GetSaveWindow(); }

    static juce::File writeBend (const juce::File& file, int bend)
    {
        auto tree = presetTree (file.getFileNameWithoutExtension());
        tree.getChildWithName ("mpe").setProperty ("pitchBendRange", bend, nullptr);
        return writeTree (file, tree);
    }

    int linesSaying (const juce::String& ending) const
    {
        int count = 0;

        for (const auto& line : log.getLines())
            count += line.endsWith (ending) ? 1 : 0;

        return count;
    }

    /** The saves kept in the folder beside the preferences, whatever their form. */
    static juce::Array<juce::File> keptFiles()
    {
        juce::Array<juce::File> kept;

        for (const auto& f : PresetDB::GetUnsavedChangesFolder().findChildFiles (juce::File::findFiles, false))
            if (! f.hasFileExtension ("lists"))
                kept.add (f);

        return kept;
    }

    /** Does what the user did while every call reaching `held` hangs, then ends the program as a
        quit does and lets the hung calls go. */
    void quitWhileHeld (const juce::File& held, const std::function<void()>& userActs)
    {
        StallingDisk stall (manager(), held);
        userActs();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.holding(); }));

        shared().removeActionListener (&scans);
        gui().SetPresetService (nullptr);
        managers.clear();
        ASSERT_EQ (PresetDB::GetShared(), nullptr);

        stall.release();
        ASSERT_TRUE (stall.waitUntilLetGo());
    }

    /** The next start: the first manager writes what was kept, then the folders are scanned. */
    void nextStart()
    {
        scanned = false;
        scan();
        settleDisk();
        deliverQueued();
    }

    /** Loads a user preset as the browser does, so Ctrl+S saves over its file. */
    void startOn (const juce::File& file)
    {
        if (! file.existsAsFile())
            writeBend (file, 0);

        scan();
        ASSERT_TRUE (loadListed (file.getParentDirectory().getFileName(), file.getFileNameWithoutExtension()));
    }
};
} // namespace

TEST_F (PresetKeptSaves, SavesOfOnePresetKeptAtAQuitLandInTheOrderOfTheirClicks)
{
    const auto file = userRoot().getChildFile ("User Presets/Leads/Held.preset");
    startOn (file);

    // An edit and Ctrl+S, again and again, while the folder holds the first.
    quitWhileHeld (file, [&]
    {
        for (int bend = 1; bend <= 6; ++bend)
        {
            mpe().SetPitchBendRange (bend, false, false);
            manager().SaveCurrentPreset();
        }
    });
    EXPECT_EQ (linesSaying ("the preset is kept and written at the next start: " + file.getFullPathName()), 6);

    nextStart();
    EXPECT_EQ (savedBend (file), 6);
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (PresetKeptSaves, SavesOfTwoInstancesKeptAtAQuitLandInTheOrderOfTheirClicksWhicheverEndsFirst)
{
    const auto file = userRoot().getChildFile ("User Presets/Leads/Shared.preset");
    scan();
    auto& endsFirst = manager();
    auto& endsLast = addManager();

    PresetInfo info;
    info.collection = PresetManager::userPresetsName;
    info.category = "Leads";
    info.name = info.displayName = "Shared";
    info.location = file.getFullPathName();

    {
        StallingDisk heldFirst (endsFirst, file), heldLast (endsLast, file);

        // The earlier click is the instance's that ends last.
        mpe().SetPitchBendRange (1, false, false);
        EXPECT_TRUE (static_cast<PresetService&> (endsLast).SavePreset (std::as_const (info), true, true));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heldLast.holding(); }));
        mpe().SetPitchBendRange (2, false, false);
        EXPECT_TRUE (static_cast<PresetService&> (endsFirst).SavePreset (std::as_const (info), true, true));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heldFirst.holding(); }));

        shared().removeActionListener (&scans);
        gui().SetPresetService (nullptr);
        managers.clear();
        ASSERT_EQ (PresetDB::GetShared(), nullptr);
        heldFirst.release();
        heldLast.release();
        ASSERT_TRUE (heldFirst.waitUntilLetGo());
        ASSERT_TRUE (heldLast.waitUntilLetGo());
    }

    EXPECT_EQ (linesSaying ("the preset is kept and written at the next start: " + file.getFullPathName()), 2);
    nextStart();
    EXPECT_EQ (savedBend (file), 2);
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (PresetKeptSaves, WhetherTheFileWasSavedAgainSinceIsReadFromWhatItHoldsNotFromItsTime)
{
    constexpr int written = 3, kept = 7, otherCopys = 5;

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> since;
        int holds;   // -1: no file
    };

    const Case cases[] = {
        { "its time runs a minute ahead of the click (a share's clock)",
          [] (const juce::File& f) { f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)); }, kept },
        { "its time is older than the click",
          [] (const juce::File& f) { f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)); }, kept },
        { "another copy saved it since", [] (const juce::File& f) { writeBend (f, otherCopys); }, otherCopys },
        { "it was deleted since", [] (const juce::File& f) { f.deleteFile(); }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = userRoot().getChildFile ("User Presets/Leads/Twice.preset");
        file.deleteFile();
        startOn (file);

        // A save that lands, then one the quit keeps.
        mpe().SetPitchBendRange (written, false, false);
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return savedBend (file) == written && ! manager().IsSaving(); }));
        settleDisk();

        quitWhileHeld (file, [&]
        {
            mpe().SetPitchBendRange (kept, false, false);
            manager().SaveCurrentPreset();
        });

        c.since (file);
        nextStart();
        EXPECT_EQ (savedBend (file), c.holds) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (keptFiles().isEmpty());
    }
}

TEST_F (PresetKeptSaves, ASaveDialogStillAskingWhereItGoesAtAQuitIsKeptAndNeverWritesOverAnUnaskedFile)
{
    constexpr int clicked = 4, found = 8;
    const auto file = userRoot().getChildFile ("User Presets/Leads/Fresh.preset");

    for (const bool anotherFileThere : { false, true })
    {
        SCOPED_TRACE (anotherFileThere ? "another file is there at the next start" : "nothing is there at the next start");
        file.getParentDirectory().deleteRecursively();
        writeBend (userRoot().getChildFile ("User Presets/Leads/Other.preset"), 0);
        scan();
        mpe().SetPitchBendRange (clicked, false, false);

        // Save pressed; the look for where it goes hangs, and the dialog shows "Saving...".
        quitWhileHeld (file, [&]
        {
            window().ShowSaveDialog ({});
            window().collectionDrop.setText (PresetManager::userPresetsName, juce::dontSendNotification);
            window().categoryDrop.setText ("Leads", juce::dontSendNotification);
            window().nameEditor.setText ("Fresh", false);
            window().buttonClicked (&window().saveButton);
            EXPECT_TRUE (window().IsSaving());
        });
        EXPECT_TRUE (log.contains ("SavePreset() - the preset's folder had not answered when the preset manager ended; "
                                   "the preset is kept and written at the next start: " + file.getFullPathName()))
            << log.getLines().joinIntoString ("\n");

        if (anotherFileThere)
            writeBend (file, found);

        nextStart();
        const auto presets = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.preset");
        EXPECT_EQ (presets.size(), anotherFileThere ? 3 : 2);

        if (anotherFileThere)
        {
            // The file the user was never asked about stays; the preset goes beside it.
            EXPECT_EQ (savedBend (file), found);

            for (const auto& p : presets)
            {
                if (p != file && p.getFileNameWithoutExtension() != "Other")
                {
                    EXPECT_EQ (savedBend (p), clicked) << p.getFullPathName();
                }
            }
        }
        else
        {
            EXPECT_EQ (savedBend (file), clicked);
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return listed ("Leads").contains ("Fresh"); }));
        }

        EXPECT_TRUE (keptFiles().isEmpty());
    }
}

TEST_F (PresetKeptSaves, AKeptSaveIsWrittenInTheFolderItWasSavedToOrToldAndDroppedWhenItCanNeverBe)
{
    constexpr int bend = 6;

    // What an earlier version kept: a record whose file lies outside every preset folder, and a
    // sound whose record a kill never let it write.
    const auto keptFolder = PresetDB::GetUnsavedChangesFolder();
    ASSERT_TRUE (keptFolder.createDirectory().wasOk());
    const auto outside = root.root().getChildFile ("Nowhere/Leads/Lost.preset");
    writeBend (keptFolder.getChildFile ("0a1b.preset"), bend);
    juce::XmlElement record ("KEPTSAVE");
    record.setAttribute ("location", outside.getFullPathName());
    record.setAttribute ("taken", "0");
    ASSERT_TRUE (keptFolder.getChildFile ("0a1b.xml").replaceWithText (record.toString()));
    writeBend (keptFolder.getChildFile ("9f8e.preset"), bend);

    for (const bool folderGone : { false, true })
    {
        SCOPED_TRACE (folderGone ? "the folder is gone by the next start" : "the folder is still there, not in use");
        const auto other = root.root().getChildFile (folderGone ? "Gone" : "Left");
        ASSERT_TRUE (other.getChildFile ("User Presets").createDirectory().wasOk());
        scan();
        ASSERT_TRUE (shared().SetUserPresetFolder (other.getFullPathName()));
        const auto file = juce::File (manager().GetUserPresetFile (PresetManager::userPresetsName, "Leads", "Away", false));
        ASSERT_TRUE (file.isAChildOf (other));

        PresetInfo info;
        info.collection = PresetManager::userPresetsName;
        info.category = "Leads";
        info.name = info.displayName = "Away";
        info.location = file.getFullPathName();
        mpe().SetPitchBendRange (bend, false, false);

        quitWhileHeld (file, [&] { EXPECT_TRUE (static_cast<PresetService&> (manager()).SavePreset (std::as_const (info), true, true)); });

        if (folderGone)
        {
            ASSERT_TRUE (other.deleteRecursively());
        }

        // The next start begins in the default folder.
        ZTPrefs::getInstance()->SetUserPresetFolder (userRoot().getFullPathName());
        nextStart();

        if (folderGone)
        {
            EXPECT_FALSE (other.exists());
            EXPECT_TRUE (log.contains ("SavePreset() - a kept preset belongs to a preset folder that is gone, or to none; "
                                       "it cannot be written and is dropped: " + file.getFullPathName()));
        }
        else
        {
            EXPECT_EQ (savedBend (file), bend) << log.getLines().joinIntoString ("\n");
        }

        // Nothing kept stays unseen: the earlier version's leftovers were told and dropped too.
        EXPECT_TRUE (keptFiles().isEmpty()) << keptFiles().size();
        EXPECT_FALSE (outside.exists());
    }

    EXPECT_TRUE (log.contains ("SavePreset() - a kept preset belongs to a preset folder that is gone, or to none; "
                               "it cannot be written and is dropped: " + outside.getFullPathName()));
}
