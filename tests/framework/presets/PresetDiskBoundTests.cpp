// A stalled folder holds no thread of the preset database for longer than its bounds, and a
// write its save gave up on never lands over a newer file.
#include "PresetFixture.h"
#include "StallingDisk.h"

#include "framework/presets/PresetFiles.h"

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

    // The favourites write of the message thread.
    {
        database().Load();
        database().SetDiskTimeout (200);
        StallingDisk stall (database(), favouritesFile);
        database().SetFavorite (warm.presetID, true);
        EXPECT_TRUE (stall.holding());
        EXPECT_TRUE (database().IsFavorite (warm.presetID));
        destroyDatabase();
    }

    // The last user's save at close, on the message thread.
    {
        auto* shared = &PresetDB::GetOrCreateShared();
        shared->SetDiskTimeout (200);
        shared->Load();
        shared->AddUser();
        StallingDisk stall (*shared, favouritesFile);
        shared->RemoveUser();

        EXPECT_EQ (PresetDB::GetShared(), nullptr);
        EXPECT_TRUE (stall.holding());
    }
}
