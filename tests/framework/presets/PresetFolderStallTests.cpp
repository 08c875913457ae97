// A preset folder whose system calls hang (a network mount gone quiet) holds no save nor load on
// the message thread past the disk bound, and traps no call that goes elsewhere. The folder is
// stalled at the system calls themselves (support/StalledPaths), not at the program's own hook.
#include "PresetManagerFixture.h"

#include "StallingDisk.h"
#include "support/StalledPaths.h"

using namespace olvane::test;

namespace
{
struct PresetFolderStall : PresetManagerFixture
{
    // Far above what a call that answers takes on a loaded machine: only a held call passes it.
    static constexpr int boundMs = givenUpBoundMs;

    // Far above the bound, far below the 20 s a held call waits: only a thread that waited for
    // the stalled call itself comes back this late.
    static constexpr juce::uint32 lateMs = 10000;

    SavePresetWindow& window() { return manager().GetSaveWindow(); }

    void boundEveryDiskCall()
    {
        shared().SetDiskTimeout (boundMs);
        manager().SetDiskTimeout (boundMs);
    }

    static juce::String shownId (SafeMsgDialog& dialog)
    {
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    /** The message thread is back while the stalled call is still held, and was never held itself. */
    static void expectAnsweredBeside (const StalledPaths& stall)
    {
        deliverQueued();
        EXPECT_GT (stall.heldNow(), 0) << "the stalled call is still held";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the stalled folder";
    }

    /** Lets the held calls go on and waits until the manager's calls reach the folder again (the
        call given up on there has ended). */
    void letGo (StalledPaths& stall, const juce::File& folder)
    {
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            return manager().RunOnDisk ([folder] (const PresetManager::DiskHook& reach) { reach (folder); });
        }));
    }

    static juce::uint32 since (juce::uint32 start)   { return juce::Time::getMillisecondCounter() - start; }

    /** Whether the window was told that a click waits for a slow folder. */
    bool toldSlow() const   { return log.containsSubstring ("the preset folder is slow; the click waits for it"); }
};
} // namespace

TEST_F (PresetFolderStall, TheSaveDialogWaitsForAStalledFolderAndCancelStillCloses)
{
    const auto file = writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    boundEveryDiskCall();
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // The loaded preset saved under its own names: every look at its folder stalls.
    window().ShowSaveDialog ({});
    ASSERT_TRUE (window().IsDialogShowing());

    {
        StalledPaths stall (userRoot());
        window().saveButton.triggerClick();

        // Past the bound the window hears that the folder is slow; the save still waits.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return toldSlow(); }, 30000));
        EXPECT_TRUE (stall.waitForHeldCall (0));
        EXPECT_TRUE (window().IsSaving());
        EXPECT_EQ (shownId (window().GetMessageDialog()), juce::String());
        expectAnsweredBeside (stall);

        // Cancel is heard while the call is still held.
        window().cancelButton.triggerClick();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window().IsDialogShowing(); }));
        expectAnsweredBeside (stall);
        letGo (stall, userRoot());
    }

    settleDisk();
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (PresetFolderStall, SavingTheCurrentPresetInPlaceWaitsForAStalledFolderAndLandsOnceItAnswers)
{
    const auto file = writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    boundEveryDiskCall();
    mpe().SetPitchBendRange (mpe().GetPitchBendRange() + 5, false, false);
    gui().MarkDirty();

    {
        StalledPaths stall (userRoot());
        manager().SaveCurrentPreset();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return toldSlow(); }, 30000));
        expectAnsweredBeside (stall);

        // Not saved yet: the sound stays unsaved, and no dialog offers another place meanwhile.
        EXPECT_TRUE (gui().IsDirty());
        EXPECT_FALSE (window().IsDialogShowing());

        // The folder answers again: the save lands.
        stall.release();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.contains ("SavePreset() saved"); }, 30000))
            << log.getLines().joinIntoString ("\n");
    }

    EXPECT_EQ (savedBend (file), mpe().GetPitchBendRange());
}

TEST_F (PresetFolderStall, ALoadFromAStalledFolderWaitsKeepingTheCurrentPresetAndTheLastClickLoadsOnceItAnswers)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    const auto saw = writePreset (factoryRoot(), "Synths/Leads/Saw");
    const auto square = writePreset (factoryRoot(), "Synths/Leads/Square");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    const auto current = manager().GetCurrentPreset();
    boundEveryDiskCall();

    manager().SetCurrentCollection ("Synths");
    manager().SelectCategory ("Leads");
    const auto sawIndex = manager().FindPresetIndexByDisplayName ("Saw");
    ASSERT_GE (sawIndex, 0);

    {
        StalledPaths stall (factoryRoot());

        // A listed preset, then a file chosen by path: both start at once and wait, told slow.
        EXPECT_TRUE (manager().LoadPresetAtIndex (sawIndex));
        manager().LoadPresetFile (square);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return toldSlow(); }, 30000));
        expectAnsweredBeside (stall);
        EXPECT_TRUE (manager().IsReadingPreset());
        EXPECT_EQ (shownId (manager().GetMessageDialog()), juce::String());
        EXPECT_EQ (manager().GetCurrentPreset().location, current.location);
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Bright");

        EXPECT_FALSE (log.containsSubstring ("does not answer"));
        stall.release();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().GetCurrentPreset().location == square.getFullPathName(); }, 30000));
        settle();
    }

    settleDisk();
    EXPECT_EQ (manager().GetCurrentPreset().location, square.getFullPathName()) << "the click left loaded later";
}

TEST_F (PresetFolderStall, AHungUserFolderTrapsNoCallElsewhere)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    boundEveryDiskCall();
    const auto local = userRoot().getSiblingFile ("Local Presets");
    ASSERT_TRUE (local.createDirectory().wasOk());
    manager().SelectCategory ("Leads");
    PresetInfo bright;
    manager().GetPresetInfoAt (manager().FindPresetIndexByDisplayName ("Bright"), bright);
    ASSERT_TRUE (bright.presetID.isNotEmpty());

    const auto savedIn = [this] (const juce::File& folder, const juce::String& name)
    {
        PresetInfo info;
        info.collection = "User Presets";
        info.category = "Leads";
        info.name = info.displayName = name;
        info.location = folder.getChildFile ("User Presets/Leads/" + name + ".preset").getFullPathName();
        return manager().SavePreset (info, false, false);
    };

    {
        StalledPaths stall (userRoot());

        // The database's favourites write hangs there and is given up on; so is a save there.
        shared().SetFavorite (bright.presetID, true);
        ASSERT_TRUE (stall.waitForHeldCall());
        EXPECT_FALSE (savedIn (userRoot(), "Held"));

        // Elsewhere the disk answers: the user folder moves to a local disk, and saves land there.
        EXPECT_TRUE (shared().SetUserPresetFolder (local.getFullPathName()));
        EXPECT_EQ (juce::File (shared().GetUserPresetFolder()), local);
        EXPECT_TRUE (savedIn (local, "Moved"));
        EXPECT_TRUE (local.getChildFile ("User Presets/Leads/Moved.preset").existsAsFile());

        // The hung folder still gives up at once.
        log.clear();
        EXPECT_FALSE (savedIn (userRoot(), "Again"));
        EXPECT_TRUE (log.containsSubstring ("a disk call reached a folder where an earlier one has not ended"));
        expectAnsweredBeside (stall);
        letGo (stall, userRoot());
    }

    EXPECT_FALSE (userRoot().getChildFile ("User Presets/Leads/Held.preset").exists());
    EXPECT_FALSE (userRoot().getChildFile ("User Presets/Leads/Again.preset").exists());
}

TEST_F (PresetFolderStall, ALoadFromTheFactoryFolderNeverWaitsBehindACallHeldInTheUserFolder)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));

    // The held call would be given up only long after the load is expected.
    manager().SetDiskTimeout ((int) lateMs);
    manager().SetCurrentCollection ("Synths");
    manager().SelectCategory ("Leads");
    const auto sawIndex = manager().FindPresetIndexByDisplayName ("Saw");
    ASSERT_GE (sawIndex, 0);

    {
        StalledPaths stall (userRoot());

        // Save's look at the current preset's folder hangs there.
        manager().SaveCurrentPreset();
        ASSERT_TRUE (stall.waitForHeldCall());

        ASSERT_TRUE (manager().LoadPresetAtIndex (sawIndex));
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return manager().GetCurrentPresetDisplayName() == "Saw"; }, (int) lateMs / 2));
        expectAnsweredBeside (stall);
        letGo (stall, userRoot());
    }

    // The held save was of the preset left meanwhile: it writes nothing.
    settleDisk();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Saw");
}

TEST_F (PresetFolderStall, OnASlowFolderTheLastPresetClickedLoadsAndTheClicksBetweenLoadNothing)
{
    // Every call in the folder answers, after slowMs; a load makes at most two of them between
    // its steps and four in all, so only a bound on the whole load would give it up.
    constexpr int slowMs = 400, stepBoundMs = 1200;
    const juce::StringArray names { "Amber", "Brass", "Coral", "Dusk" };

    for (const auto& name : names)
        writePreset (userRoot(), "User Presets/Leads/" + name);

    scan();
    manager().SelectCategory ("Leads");
    manager().SetDiskTimeout (stepBoundMs);

    struct Reached { std::mutex mutex; juce::StringArray names; };
    auto reached = std::make_shared<Reached>();
    manager().SetDiskHook ([reached] (const juce::File& file)
    {
        const std::lock_guard<std::mutex> guard (reached->mutex);
        reached->names.addIfNotAlreadyThere (file.getFileNameWithoutExtension());
    });

    {
        StalledPaths stall (userRoot());
        stall.slowEachCall (slowMs);

        const auto click = [this] (const juce::String& name)
        {
            ASSERT_TRUE (manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName (name)));
            EXPECT_TRUE (manager().IsReadingPreset()) << "the row shows \"(loading...)\"";
        };

        // The first read is under way, in the middle of a slow call, when the others are clicked.
        click (names[0]);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            const std::lock_guard<std::mutex> guard (reached->mutex);
            return reached->names.contains (names[0]);
        }));

        for (int i = 1; i < names.size(); ++i)
            click (names[i]);

        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().GetCurrentPresetDisplayName() == "Dusk"; }, (int) lateMs));
        settle();
        EXPECT_EQ (shownId (manager().GetMessageDialog()), juce::String());
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the slow folder";
    }

    // The clicks between ran beside the others (each file in a lane of its own) and were stopped
    // at their next step: none of them loaded.
    for (const auto* between : { "Brass", "Coral" })
        EXPECT_FALSE (log.contains (juce::String ("Loading preset with name ") + between)) << between;

    const std::lock_guard<std::mutex> guard (reached->mutex);
    EXPECT_TRUE (reached->names.contains ("Dusk"));
}

TEST_F (PresetFolderStall, ASavedPresetIsRecordedWithoutADatabaseDiskCall)
{
    const auto bright = writePreset (userRoot(), "User Presets/Leads/Bright");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));

    // Every database call that reaches the file hangs until its bound: one made for the record,
    // as the message thread waits for it, would be given up and logged.
    shared().SetDiskTimeout (boundMs);
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (bright.setLastModificationTime (before));
    StallingDisk stall (shared(), bright);
    log.clear();

    manager().SaveCurrentPreset();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsSaving() && ! manager().IsWaitingForDisk(); }));
    EXPECT_GT (bright.getLastModificationTime(), before) << "not saved";
    EXPECT_FALSE (log.containsSubstring ("PresetDB::AddOrUpdatePreset")) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (manager().GetCurrentPreset().location, bright.getFullPathName());
}

TEST_F (PresetFolderStall, DeletingAPresetOnAStalledFolderHoldsNoClickAndLandsOnceItAnswers)
{
    const auto soft = writePreset (userRoot(), "User Presets/Pads/Soft");
    writePreset (userRoot(), "User Presets/Pads/Warm");
    scan();
    manager().SelectCategory ("Pads");
    PresetInfo listed;
    manager().GetPresetInfoAt (manager().FindPresetIndexByDisplayName ("Soft"), listed);
    ASSERT_TRUE (listed.presetID.isNotEmpty());

    // Only the end of the 20 s hold could let a message thread that waited for the disk go.
    shared().SetDiskTimeout (60000);

    {
        StalledPaths stall (userRoot());
        EXPECT_TRUE (manager().DialogResult ("del_preset", SafeMsgDialog::yesResult, listed.presetID));
        ASSERT_TRUE (stall.waitForHeldCall());
        expectAnsweredBeside (stall);
        EXPECT_TRUE (shared().IsEditing());
        stall.release();
    }

    settleEdits();
    EXPECT_FALSE (soft.existsAsFile());
    manager().SelectCategory ("Pads");
    EXPECT_LT (manager().FindPresetIndexByDisplayName ("Soft"), 0);
    EXPECT_GE (manager().FindPresetIndexByDisplayName ("Warm"), 0);
}

TEST_F (PresetFolderStall, TheWindowsDatabaseCallsReturnAtOnceOnAStalledFolderAndLandOnceItAnswers)
{
    writePreset (userRoot(), "User Presets/Pads/Soft");
    writePreset (factoryRoot(), "Synths/Leads/Saw");
    writePreset (factoryRoot(), "Synths/Leads/Square");
    writePreset (userRoot(), "Synths/Leads/Square");   // an edited factory preset
    const auto share = userRoot().getSiblingFile ("Share Presets");
    const auto otherShare = userRoot().getSiblingFile ("Other Share");
    const auto local = userRoot().getSiblingFile ("Local Presets");
    writePreset (share, "User Presets/Pads/Far");

    for (const auto& folder : { otherShare, local })
        ASSERT_TRUE (folder.createDirectory().wasOk());

    scan();

    // Only the user collection is listed: the factory collection's file checks are still to make.
    manager().SetCurrentCollection ("User Presets");
    scan();
    ASSERT_TRUE (factoryRoot().getChildFile ("Empty Pack").createDirectory().wasOk());
    shared().AddCollection ("Empty Pack");

    // Only the end of the 20 s hold could let a message thread that waited for the disk go.
    shared().SetDiskTimeout (60000);
    manager().SetDiskTimeout (60000);

    PresetInfo soft, saw;
    ASSERT_TRUE (shared().FindPresetByID (shared().GetCollectionSnapshot (shared().GetCollectionIndex ("User Presets"))
                                              .tree.getChildWithName ("Pads").getChild (0).getProperty ("id").toString(), soft));
    ASSERT_TRUE (shared().FindPresetByID (shared().GetCollectionSnapshot (shared().GetCollectionIndex ("Synths"))
                                              .tree.getChildWithName ("Leads").getChildWithName ("Saw").getProperty ("id").toString(), saw));
    ASSERT_EQ (soft.name, "Soft");
    ASSERT_EQ (saw.name, "Saw");

    // A favourite in the user folder: every rebuild of the lists looks its record up.
    manager().SetFavorite (soft.presetID, true);
    settleChecks();

    const auto favourites = userRoot().getChildFile ("Favorites-And-Recents.xml");
    const auto listedSquare = [this]
    {
        for (const auto& c : manager().GetCategories())
            for (const auto& p : c.presets)
                if (c.name == "Leads" && p.displayName == "Square")
                    return p;

        return PresetInfo();
    };
    const auto folderIs = [this] (const juce::File& folder) { return juce::File (shared().GetUserPresetFolder()) == folder; };
    int shareAnswers = 0, otherShareAnswers = 0, localAnswers = 0;
    bool shareAccepted = false;

    struct Case
    {
        const char* what;
        juce::File held;
        std::function<void()> act;
        std::function<bool()> meanwhile, landed;
    };

    const Case cases[] {
        { "a star clicked on, off and on, another on and off", userRoot(),
          [&]
          {
              for (const auto on : { true, false, true })
                  manager().SetFavorite (soft.presetID, on);

              for (const auto on : { true, false })
                  manager().SetFavorite (saw.presetID, on);
          },
          [&] { return manager().IsFavorite (soft.presetID) && ! manager().IsFavorite (saw.presetID); },
          [&]
          {
              const auto text = favourites.loadFileAsString();
              return text.contains (soft.presetID) && ! text.contains (saw.presetID);
          } },

        // The lists rebuilt after a change of the database come from memory: the checks of the
        // user folder's files wait for it, the factory folder's do not.
        { "the lists rebuilt after an edit", userRoot(),
          [&]
          {
              manager().SetCurrentCollection ("Synths");
              shared().StartEdit ([] (PresetDB&) {});
          },
          [&]
          {
              return ! shared().IsEditing() && listed ("Leads") == juce::StringArray { "Saw", "Square" }
                     && ! manager().GetCollectionNames().contains ("Empty Pack")
                     && listed (PresetManager::favoritesName) == juce::StringArray { "Soft" };
          },
          [&] { return ! shared().IsChecking() && listedSquare().isEditedFactoryPreset; } },

        { "a folder chosen in the preferences", share,
          [&] { shared().StartUserPresetFolder (share.getFullPathName(), false, [&] (bool ok) { ++shareAnswers; shareAccepted = ok; }); },
          [&] { return shareAnswers == 0 && folderIs (userRoot()) && shared().IsChecking(); },
          [&]
          {
              manager().SelectCategory ("Pads");
              return shareAnswers == 1 && shareAccepted && folderIs (share) && listed ("Pads").contains ("Far");
          } },

        // The folder asked for last stands, whichever answers first.
        { "a folder chosen, then another", otherShare,
          [&]
          {
              shared().StartUserPresetFolder (otherShare.getFullPathName(), false, [&] (bool) { ++otherShareAnswers; });
              shared().StartUserPresetFolder (local.getFullPathName(), false, [&] (bool ok) { localAnswers += ok ? 1 : 100; });
          },
          [&] { return localAnswers == 1 && folderIs (local); },
          [&] { return ! shared().IsChecking() && otherShareAnswers == 0 && folderIs (local); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StalledPaths stall (c.held);
        const auto start = juce::Time::getMillisecondCounter();
        c.act();
        EXPECT_LT (since (start), lateMs);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }));
        EXPECT_TRUE (EventRecorder::pumpUntil (c.meanwhile, 10000));
        EXPECT_LT (since (start), lateMs);
        expectAnsweredBeside (stall);

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
        EXPECT_TRUE (EventRecorder::pumpUntil (c.landed, 20000));
        settleEdits();
    }
}
