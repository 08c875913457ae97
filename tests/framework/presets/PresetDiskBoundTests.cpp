// A stalled folder holds no thread of the preset database for longer than its bounds, and a
// write its save gave up on never lands over a newer file.
#include "PresetFixture.h"
#include "StallingDisk.h"

#include "framework/presets/PresetFiles.h"
#include "framework/presets/PresetWriteOrder.h"
#include "support/StalledPaths.h"

#include <map>

using olvane::test::EventRecorder;
using olvane::test::PresetFixture;
using olvane::test::StallingDisk;

namespace
{
struct PresetDiskBounds : PresetFixture
{
    /** The collection file's node of a preset, as it is on disk now. */
    static juce::ValueTree storedNode (const juce::File& collectionFile, const juce::String& category, const juce::String& preset)
    {
        const auto root = olvane::presets::ReadValueTreeFile (collectionFile, 8);
        return root.getChildWithName ("Collection_PresetTree").getChildWithName (category).getChildWithName (preset);
    }

    /** Whether the abandoned writes of a file have all ended (their temporaries gone). */
    static bool noTemporariesOf (const juce::File& file)
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "." + file.getFileName() + ".tmp-*").isEmpty();
    }
};
} // namespace

TEST_F (PresetDiskBounds, AnAbandonedCollectionWriteNeverLandsOverANewerOne)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    writePreset (factoryRoot(), "Strings/Pads/Cold");
    scanOnce();

    const auto collectionFile = userRoot().getChildFile ("Strings.presetdb");
    ASSERT_TRUE (collectionFile.existsAsFile());

    // The first database's next save of the collection is held before it replaces the file, and
    // the database ends meanwhile: the scanner gives the write up.
    {
        StallingDisk stall (database(), collectionFile);
        touch (factoryRoot().getChildFile ("Strings/Pads/Warm.preset"), 1000);
        database().RequestRescan();
        ASSERT_TRUE (stall.waitForArrival());
        destroyDatabase();
        ASSERT_TRUE (stall.holding());

        // The next database reads the file, the user deletes a factory preset and it is saved.
        database().Load();
        const auto c = database().GetCollectionIndex ("Strings");
        const auto k = database().GetCategoryIndex (c, "Pads", false);
        PresetInfo cold;
        ASSERT_TRUE (database().GetPresetInfo (c, k, database().GetPresetIndexByName (c, k, "Cold"), cold));
        ASSERT_TRUE (database().DeletePreset (cold, false));
        database().Save (true, false);
        ASSERT_TRUE (storedNode (collectionFile, "Pads", "Cold").getProperty ("bFakeDeleted", false));

        // Then the held write goes on.
    }

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return noTemporariesOf (collectionFile); }, 10000));
    EXPECT_TRUE (storedNode (collectionFile, "Pads", "Cold").getProperty ("bFakeDeleted", false));
    EXPECT_TRUE (log.contains ("PresetDB - a disk call did not end within the grace period; the pass is abandoned"));
}

TEST_F (PresetDiskBounds, TheScannersFileChecksAreAbandonedOnAStalledFolder)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    const auto mine = writePreset (userRoot(), "Mine/Bass/Deep");
    writePreset (userRoot(), "Gone/Lead/Saw");
    scanOnce();

    // The collection "Gone" vanishes: the next run deletes its file, after checking every user
    // preset is still there. Each stall holds one of those calls for good, in a database that
    // has read the files (the load reads the vanished collection's file once).
    const auto goneFile = userRoot().getChildFile ("Gone.presetdb");
    ASSERT_TRUE (goneFile.existsAsFile());
    ASSERT_TRUE (userRoot().getChildFile ("Gone").deleteRecursively());
    destroyDatabase();

    struct Case { const char* what; juce::File stalled; int passing; };
    const Case cases[] { { "a user preset's check", mine, 0 }, { "the vanished collection file's deletion", goneFile, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StallingDisk stall (database(), c.stalled, c.passing);
        database().LoadAndStartScanner();
        ASSERT_TRUE (stall.waitForArrival (5000));

        // The destructor returns while the call is still held.
        destroyDatabase();
        EXPECT_TRUE (stall.holding());
    }
}

TEST_F (PresetDiskBounds, SavesOnOtherThreadsAreAbandonedOnAStalledFolder)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    scanOnce();

    const auto c = database().GetCollectionIndex ("Strings");
    PresetInfo warm;
    ASSERT_TRUE (database().GetPresetInfo (c, 0, 0, warm));
    const auto collectionFile = userRoot().getChildFile ("Strings.presetdb");
    const auto favouritesFile = userRoot().getChildFile ("Favorites-And-Recents.xml");

    // A recent preset saved on the saving thread: the destructor does not wait for its write.
    {
        StallingDisk stall (database(), collectionFile);
        database().AddRecent (warm.presetID, false);
        ASSERT_TRUE (stall.waitForArrival (5000));
        destroyDatabase();
        EXPECT_TRUE (stall.holding());
    }

    // A favourite's write, on the saving thread too.
    {
        database().Load();
        database().SetDiskTimeout (givenUpBoundMs);
        StallingDisk stall (database(), favouritesFile);
        database().SetFavorite (warm.presetID, true);
        ASSERT_TRUE (stall.waitForArrival (5000));
        EXPECT_TRUE (database().IsFavorite (warm.presetID));
        destroyDatabase();
    }

    // The last user's save at close, on the message thread.
    {
        auto* shared = &PresetDB::GetOrCreateShared();
        shared->SetDiskTimeout (givenUpBoundMs);
        shared->Load();
        shared->AddUser();
        StallingDisk stall (*shared, favouritesFile);
        shared->RemoveUser();

        EXPECT_EQ (PresetDB::GetShared(), nullptr);
        EXPECT_TRUE (stall.holding());
    }
}

TEST_F (PresetDiskBounds, EditsOnAStalledFileReportFailureAndChangeNothing)
{
    // "Strings/Pads": a factory preset with a user copy (Warm) and a user preset (Mine).
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    const auto copy = writePreset (userRoot(), "Strings/Pads/Warm", { "Warm Edit" });
    const auto mine = writePreset (userRoot(), "Strings/Pads/Mine");
    const auto otherFolder = userRoot().getSiblingFile ("Elsewhere");
    ASSERT_TRUE (otherFolder.createDirectory().wasOk());
    scanOnce();
    destroyDatabase();

    using Edit = std::function<bool (PresetDB&, PresetInfo&)>;
    const auto strings = [] (PresetDB& db) { return db.GetCollectionIndex ("Strings"); };
    const auto pads = [strings] (PresetDB& db) { return db.GetCategoryIndex (strings (db), "Pads", false); };

    // passing: how many calls reach the file before the one held, so the edit is held at its
    // check, or once checked, at the deletion.
    struct Case { const char* what; juce::File stalled; int passing; Edit edit; };
    const Case cases[] {
        { "record a saved preset", copy, 0, [] (PresetDB& db, PresetInfo& warm) { return db.AddOrUpdatePreset (warm); } },
        { "delete a preset, at its check", copy, 0, [] (PresetDB& db, PresetInfo& warm) { return db.DeletePreset (warm, true); } },
        { "delete a preset, at its deletion", copy, 1, [] (PresetDB& db, PresetInfo& warm) { return db.DeletePreset (warm, true); } },
        { "delete a category", copy, 0, [=] (PresetDB& db, PresetInfo&) { return db.DeleteCategory (strings (db), pads (db)); } },
        { "remove the factory presets", copy, 0, [] (PresetDB& db, PresetInfo&) { return db.RemoveFactoryPresetsFromCollection ("Strings"); } },
        { "restore a preset, at its check", copy, 0, [] (PresetDB& db, PresetInfo& warm) { return db.RestoreFactoryPreset (warm); } },
        { "restore a preset, at its deletion", copy, 1, [] (PresetDB& db, PresetInfo& warm) { return db.RestoreFactoryPreset (warm); } },
        { "restore a collection, at its check", copy, 1, [] (PresetDB& db, PresetInfo&) { return db.RestoreCollectionFromFactory ("Strings", false); } },
        { "restore a collection, at its deletion", copy, 2, [] (PresetDB& db, PresetInfo&) { return db.RestoreCollectionFromFactory ("Strings", false); } },
        { "remove a collection", userRoot().getChildFile ("Strings.presetdb"), 0,
          [] (PresetDB& db, PresetInfo&) { db.RemoveCollection ("Strings"); return db.GetCollectionIndex ("Strings") < 0; } },
        { "set the user preset folder", otherFolder, 0, [=] (PresetDB& db, PresetInfo&) { return db.SetUserPresetFolder (otherFolder.getFullPathName()); } },
        { "ask for a factory collection's folder", factoryRoot().getChildFile ("Strings"), 0,
          [] (PresetDB& db, PresetInfo&) { return db.HasFactoryFile ("Strings"); } },
    };

    const auto trees = [this]
    {
        juce::Array<juce::ValueTree> all;

        for (int c = 0; c < database().GetNumCollections(); ++c)
            all.add (database().GetCollectionSnapshot (c).tree);

        return all;
    };

    // Each in a database of its own, with the files as they were: a folder where a call was
    // given up on answers no other call until that call ends.
    const auto check = [&] (const Case& c)
    {
        SCOPED_TRACE (c.what);
        writePreset (userRoot(), "Strings/Pads/Warm", { "Warm Edit" });
        writePreset (userRoot(), "Strings/Pads/Mine");
        database().Load();
        database().SetDiskTimeout (givenUpBoundMs);
        PresetInfo warm;
        ASSERT_TRUE (database().GetPresetInfo (strings (database()), pads (database()),
                                               database().GetPresetIndexByName (strings (database()), pads (database()), "Warm"), warm));
        ASSERT_EQ (warm.location, copy.getFullPathName());
        ASSERT_TRUE (warm.isEditedFactoryPreset);
        const auto before = trees();
        const auto folderBefore = database().GetUserPresetFolder();
        const auto record = warm;

        {
            StallingDisk stall (database(), c.stalled, c.passing);
            const auto started = juce::Time::getMillisecondCounter();
            EXPECT_FALSE (c.edit (database(), warm));
            EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
            EXPECT_TRUE (stall.holding());
        }

        // Once the held call went on alone and ended, nothing on disk nor in the trees changed.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return database().HasFactoryFile ("Strings"); }, 5000));
        EXPECT_TRUE (copy.existsAsFile());
        EXPECT_TRUE (mine.existsAsFile());
        EXPECT_EQ (database().GetUserPresetFolder(), folderBefore);
        EXPECT_EQ (warm.location, record.location);
        EXPECT_EQ (warm.displayName, record.displayName);
        EXPECT_EQ (warm.isEditedFactoryPreset, record.isEditedFactoryPreset);
        EXPECT_EQ (warm.isDeletedFactoryPreset, record.isDeletedFactoryPreset);

        const auto after = trees();
        ASSERT_EQ (after.size(), before.size());

        for (int i = 0; i < after.size(); ++i)
            EXPECT_TRUE (after[i].isEquivalentTo (before[i])) << after[i].toXmlString();
    };

    for (const auto& c : cases)
    {
        check (c);
        destroyDatabase();
    }
}

TEST_F (PresetDiskBounds, ALoadGivenUpOnWritesOverNoFileItDidNotRead)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    writePreset (factoryRoot(), "Strings/Pads/Cold");
    scanOnce();

    // A deleted factory preset and a favourite, stored.
    const auto c = database().GetCollectionIndex ("Strings");
    const auto k = database().GetCategoryIndex (c, "Pads", false);
    PresetInfo warm, cold;
    ASSERT_TRUE (database().GetPresetInfo (c, k, database().GetPresetIndexByName (c, k, "Warm"), warm));
    ASSERT_TRUE (database().GetPresetInfo (c, k, database().GetPresetIndexByName (c, k, "Cold"), cold));
    ASSERT_TRUE (database().DeletePreset (cold, false));
    database().SetFavorite (warm.presetID, true);
    database().Save (true, true);
    destroyDatabase();

    const auto storedFiles = []
    {
        std::map<std::string, std::string> files;

        for (const auto& f : userRoot().findChildFiles (juce::File::findFiles, false, "*"))
            if (f.hasFileExtension ("presetdb") || f.getFileName() == "Favorites-And-Recents.xml")
            {
                juce::MemoryBlock bytes;
                f.loadFileAsData (bytes);
                files[f.getFileName().toStdString()] = bytes.toBase64Encoding().toStdString();
            }

        return files;
    };

    const auto before = storedFiles();
    ASSERT_EQ (before.size(), 3u);

    // The first listing of the user preset folder outlasts the bound: the load gives up, and the
    // scanner lists the folders once they answer and saves the trees it built anew.
    {
        database().SetDiskTimeout (givenUpBoundMs);
        StallingDisk stall (database(), userRoot());
        database().LoadAndStartScanner();
        EXPECT_TRUE (stall.holding());
    }

    waitForScanner();
    EXPECT_EQ (storedFiles(), before);
    destroyDatabase();

    // The same start without the scanner, and a recent preset recorded: the favourites the load
    // did not read are not written over either.
    {
        database().SetDiskTimeout (givenUpBoundMs);
        StallingDisk stall (database(), userRoot());
        database().Load();
        EXPECT_TRUE (stall.holding());
    }

    database().AddRecent (warm.presetID, false);
    database().WaitForPendingSaves();
    EXPECT_EQ (storedFiles(), before);
    EXPECT_TRUE (log.containsSubstring ("Favorites-And-Recents.xml was never read; it is kept as it is"));
}

TEST_F (PresetDiskBounds, TheScannersDeletionsGivenUpOnNeverBeginAfterwards)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    writePreset (userRoot(), "Gone/Lead/Saw");
    scanOnce();

    const auto goneFile = userRoot().getChildFile ("Gone.presetdb");
    ASSERT_TRUE (goneFile.existsAsFile());
    ASSERT_TRUE (userRoot().getChildFile ("Gone").deleteRecursively());
    destroyDatabase();

    // An import's staging folder left behind (the scanner removes it once per database), and the
    // file of a collection whose folder vanished (the load reads it once before the scanner
    // deletes it). Each deletion is held, then given up as the database ends.
    const auto staging = userRoot().getChildFile (olvane::presets::ImportStagingName ("Strings"));
    struct Case { const char* what; juce::File stalled; int passing; };
    const Case cases[] { { "the vanished collection's file", goneFile, 1 }, { "a stale import folder", staging, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (staging.getChildFile ("Pads/Warm.preset").create().wasOk());
        StallingDisk stall (database(), c.stalled, c.passing);
        database().LoadAndStartScanner();
        ASSERT_TRUE (stall.waitForArrival (5000));
        destroyDatabase();
        ASSERT_TRUE (stall.holding());

        // The next database reads what is there; then the held call goes on and ends.
        database().Load();
        stall.release();
        ASSERT_TRUE (stall.waitUntilLetGo());
        EXPECT_TRUE (c.stalled.exists());
        destroyDatabase();
    }
}

TEST_F (PresetDiskBounds, AScannerSaveOnAStalledFolderHoldsNoOtherSaveNorTheClose)
{
    const auto warmFile = writePreset (factoryRoot(), "Strings/Pads/Warm");
    scanOnce();
    destroyDatabase();

    const auto collectionFile = userRoot().getChildFile ("Strings.presetdb");
    const auto favouritesFile = userRoot().getChildFile ("Favorites-And-Recents.xml");

    // The scanner's save of the collection file is held before it replaces the file (the load's
    // read of it passes): the preset changed since the file was written.
    const auto holdTheScannersSave = [&] (PresetDB& db, std::unique_ptr<StallingDisk>& stall)
    {
        touch (warmFile, 1000);
        stall = std::make_unique<StallingDisk> (db, collectionFile, 1);
        db.LoadAndStartScanner();
        return stall->waitForArrival (5000);
    };

    // A favourite click saves (its files answer), and the destructor returns, while the scanner's
    // save is held.
    {
        std::unique_ptr<StallingDisk> stall;
        ASSERT_TRUE (holdTheScannersSave (database(), stall));
        const auto c = database().GetCollectionIndex ("Strings");
        PresetInfo warm;
        ASSERT_TRUE (database().GetPresetInfo (c, 0, 0, warm));

        database().SetFavorite (warm.presetID, true);
        database().WaitForPendingSaves();
        EXPECT_TRUE (stall->holding());
        EXPECT_TRUE (favouritesFile.loadFileAsString().contains (warm.presetID));

        destroyDatabase();
        EXPECT_TRUE (stall->holding());
    }

    // The last instance's close: its own save and the destructor.
    {
        std::unique_ptr<StallingDisk> stall;
        auto* shared = &PresetDB::GetOrCreateShared();
        shared->AddUser();
        ASSERT_TRUE (holdTheScannersSave (*shared, stall));

        // Its own write of the collection file meets the stall too, and gives up at the bound.
        shared->SetDiskTimeout (givenUpBoundMs);

        shared->RemoveUser();
        EXPECT_EQ (PresetDB::GetShared(), nullptr);
        EXPECT_TRUE (stall->holding());
    }
}

TEST_F (PresetDiskBounds, ACallGivenUpOnLeavesTheDiskAsItWas)
{
    // A write whose ticket is given up while it waits at the disk (its hook) makes no folder and
    // no temporary once it goes on.
    {
        const auto file = userRoot().getChildFile ("Missing/Deeper/Strings.presetdb");
        PresetWriteOrder::Ticket ticket;
        const juce::MemoryBlock bytes ("bytes", 5);

        EXPECT_FALSE (PresetWriteOrder::ReplaceInTurn (ticket, file, bytes, [&] (const juce::File&) { PresetWriteOrder::Abandon (ticket); }));
        EXPECT_FALSE (userRoot().getChildFile ("Missing").exists());
    }

    // A collection's folder whose creation was given up on is not made when the disk answers.
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    database().Load();
    database().SetDiskTimeout (givenUpBoundMs);
    const auto brass = userRoot().getChildFile ("Brass");

    StallingDisk stall (database(), brass);
    EXPECT_GE (database().AddCollection ("Brass"), 0);
    EXPECT_TRUE (stall.holding());

    // The held call goes on and ends (its job lets the hook go).
    database().SetDiskHook ({});
    stall.release();
    ASSERT_TRUE (stall.waitUntilLetGo());
    EXPECT_FALSE (brass.exists());
}

TEST_F (PresetDiskBounds, TheLastUsersSaveOnAStalledFolderHoldsTheEndNoLongerThanTheGracePeriod)
{
    writePreset (userRoot(), "Mine/Bass/Deep");
    scanOnce();
    destroyDatabase();

    // Only the end's own bound can let it go: the disk timeout outlasts the 20 s a call is held.
    auto* shared = &PresetDB::GetOrCreateShared();
    shared->SetDiskTimeout (60000);
    shared->Load();
    shared->AddUser();

    olvane::test::StalledPaths stall (userRoot());
    shared->RemoveUser();

    EXPECT_EQ (PresetDB::GetShared(), nullptr);
    EXPECT_GT (stall.heldNow(), 0) << "the end waited for the stalled call";
    EXPECT_EQ (stall.heldOnArmingThread(), 0);
}
