// The user preset folder's write lock, held by another copy of the program: the writes that need
// it wait off the caller's thread, every other call on the folder goes on, a write given up on
// never lands once the lock is let go, and a link planted under the lock file's name is never
// followed. Then the recents two copies played merge by time.
#include "OtherLockHolder.h"
#include "support/OtherCopy.h"
#include "PresetFixture.h"

#include <cstdlib>

using olvane::test::EventRecorder;
using olvane::test::OtherLockHolder;
using olvane::test::PresetFixture;

namespace
{
const char* const otherCopyVariable = "OLVANE_PRESET_OTHER_COPY";

// Recent presets' times: this copy plays at the first two, the other copy at the third.
constexpr juce::int64 firstPlay = 1'000'000'000'000;
constexpr juce::int64 secondPlay = firstPlay + 60'000;
constexpr juce::int64 otherCopysPlay = firstPlay + 120'000;

struct PresetFolderLock : PresetFixture
{
    PresetFolderLock()
    {
        // Every end here gives up only on the lock another copy holds: its other disk calls
        // have seconds, and its wait for the lock is half of that.
        endGraceMs = 4000;
        writePreset (factoryRoot(), "Strings/Pads/Warm");
        writePreset (factoryRoot(), "Strings/Pads/Cold");
        writePreset (factoryRoot(), "Strings/Pads/Gone");
        writePreset (userRoot(), "Strings/Pads/Mine");
    }

    static PresetInfo presetIn (PresetDB& db, const juce::String& name)
    {
        const auto c = db.GetCollectionIndex ("Strings");
        const auto k = db.GetCategoryIndex (c, "Pads", false);
        PresetInfo p;
        EXPECT_TRUE (db.GetPresetInfo (c, k, db.GetPresetIndexByName (c, k, name), p)) << name;
        return p;
    }

    PresetInfo preset (const juce::String& name)   { return presetIn (database(), name); }
    bool isFavourite (const juce::String& name)    { return database().IsFavorite (preset (name).presetID); }

    /** A fresh database that read the folder as it is now. A lock held elsewhere bounds its
        writes at half a second; its other disk calls have the rest of the bound. */
    void restart()
    {
        destroyDatabase();
        database().SetDiskTimeout (2000);
        database().Load();
    }

    /** The names of the recent presets, newest first. */
    juce::StringArray recentNames()
    {
        juce::StringArray names;

        for (int i = 0; i < database().GetNumRecents(); ++i)
        {
            PresetInfo info;
            EXPECT_TRUE (database().GetRecent (i, info));
            names.add (info.name);
        }

        return names;
    }

    static juce::File favouritesFile()   { return userRoot().getChildFile ("Favorites-And-Recents.xml"); }
    static juce::File lockFile()         { return userRoot().getChildFile (".presetdb.lock"); }
};
} // namespace

TEST_F (PresetFolderLock, AFavouriteMarkedWhileAnotherCopyHoldsTheLockWaitsAloneAndTheFolderGoesOn)
{
    scanOnce();
    database().Save (true, true);
    restart();

    OtherLockHolder other (userRoot());
    ASSERT_TRUE (other.isHolding());

    // The click returns at once; the save waits for the lock on the saving thread, and the
    // folder answers everything else meanwhile: a user preset is deleted.
    database().SetFavorite (preset ("Warm").presetID, true);
    EXPECT_TRUE (isFavourite ("Warm"));

    auto mine = preset ("Mine");
    ASSERT_TRUE (database().DeletePreset (mine, false));
    EXPECT_FALSE (userRoot().getChildFile ("Strings/Pads/Mine.preset").exists());

    // The log says the save waits, and nothing was written under the other copy's lock.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.containsSubstring ("another copy holds the folder's lock"); }, 20000));
    EXPECT_FALSE (favouritesFile().loadFileAsString().contains ("Warm"));

    // Let go, the save lands with the favourite.
    other.letGo();
    database().WaitForPendingSaves();
    EXPECT_TRUE (favouritesFile().loadFileAsString().contains ("Warm"));

    restart();
    EXPECT_TRUE (isFavourite ("Warm"));
}

// A save given up on while it waits for the lock (this copy quits) never lands once the lock is
// let go: not over the next copy's lists, whose own removal stays.
TEST_F (PresetFolderLock, AFavouritesSaveGivenUpWhileAnotherCopyHoldsTheLockNeverLands)
{
    scanOnce();
    database().SetFavorite (preset ("Warm").presetID, true);
    database().Save (true, true);
    restart();

    OtherLockHolder other (userRoot());
    ASSERT_TRUE (other.isHolding());

    database().SetFavorite (preset ("Cold").presetID, true);
    database().Save (false, true);

    // The next copy removes Warm while the lock is still held elsewhere.
    restart();
    EXPECT_TRUE (isFavourite ("Warm"));
    EXPECT_FALSE (isFavourite ("Cold"));
    database().SetFavorite (preset ("Warm").presetID, false);

    other.letGo();
    database().WaitForPendingSaves();
    database().Save (false, true);

    EXPECT_FALSE (isFavourite ("Warm"));
    EXPECT_FALSE (isFavourite ("Cold"));
    restart();
    EXPECT_FALSE (isFavourite ("Warm"));
    EXPECT_FALSE (isFavourite ("Cold"));
}

// The lock is still held elsewhere when this copy ends: the favourite and the recent preset it
// could not write are kept beside the preferences, and the next start's scanner merges them into
// the folder's file with what another copy did there meanwhile, whose own favourite and removal
// stay.
TEST_F (PresetFolderLock, AFavouriteTheLockKeptOutAtTheEndIsMergedAtTheNextStartWithTheOtherCopysChanges)
{
    scanOnce();
    database().SetFavorite (preset ("Warm").presetID, true);
    database().Save (true, true);
    restart();

    {
        OtherLockHolder other (userRoot());
        ASSERT_TRUE (other.isHolding());
        database().SetFavorite (preset ("Cold").presetID, true);
        database().AddRecent (preset ("Cold").presetID, false);
        destroyDatabase();
    }

    EXPECT_TRUE (log.containsSubstring ("PresetDB - the favourites and recents were not written to " + favouritesFile().getFullPathName()
                                        + " when the database ended; they are kept and merged into it at the next start"))
        << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (favouritesFile().loadFileAsString().contains ("Cold"));

    // Another copy that knows nothing of it marks Mine and removes Warm meanwhile (a database
    // loaded without its scanner merges nothing kept).
    restart();
    database().SetFavorite (preset ("Mine").presetID, true);
    database().SetFavorite (preset ("Warm").presetID, false);
    database().WaitForPendingSaves();
    destroyDatabase();
    ASSERT_TRUE (favouritesFile().loadFileAsString().contains ("Mine"));

    // The next start has all three changes, in memory and in the file.
    scanOnce();
    EXPECT_TRUE (log.containsSubstring ("the favourites and recents kept when the last session ended are merged into "
                                        + favouritesFile().getFullPathName()));
    const auto expectChanges = [this] (const char* when)
    {
        EXPECT_TRUE (isFavourite ("Cold")) << when;
        EXPECT_TRUE (isFavourite ("Mine")) << when;
        EXPECT_FALSE (isFavourite ("Warm")) << when;
        EXPECT_EQ (recentNames(), juce::StringArray { "Cold" }) << when;
    };
    expectChanges ("after the merge");
    EXPECT_TRUE (PresetDB::GetUnsavedChangesFolder().findChildFiles (juce::File::findFiles, false, "*.lists").isEmpty());

    restart();
    expectChanges ("read back");
}

// The same for a collection file: a factory preset deleted while the lock is held elsewhere at
// the end is kept, and the next start merges it with a deletion another copy made meanwhile.
TEST_F (PresetFolderLock, ADeletionTheLockKeptOutAtTheEndIsMergedAtTheNextStartWithTheOtherCopysChanges)
{
    scanOnce();
    database().Save (true, true);
    restart();

    {
        OtherLockHolder other (userRoot());
        ASSERT_TRUE (other.isHolding());
        auto gone = preset ("Gone");
        ASSERT_TRUE (database().DeletePreset (gone, false));
        database().Save (true, false);
        destroyDatabase();
    }

    EXPECT_TRUE (log.containsSubstring (".presetdb was not written when the database ended; its changes are kept and merged into it at the next start"))
        << log.getLines().joinIntoString ("\n");

    // Another copy that knows nothing of it deletes Cold.
    restart();
    EXPECT_FALSE (preset ("Gone").isDeletedFactoryPreset);
    auto cold = preset ("Cold");
    ASSERT_TRUE (database().DeletePreset (cold, false));
    database().Save (true, false);
    database().WaitForPendingSaves();
    destroyDatabase();

    // The next start has both deletions, in memory and in the file.
    scanOnce();
    EXPECT_TRUE (log.containsSubstring ("the changes kept when the last session ended are merged into")) << log.getLines().joinIntoString ("\n");
    const auto expectDeleted = [this] (const char* when)
    {
        EXPECT_TRUE (preset ("Gone").isDeletedFactoryPreset) << when;
        EXPECT_TRUE (preset ("Cold").isDeletedFactoryPreset) << when;
        EXPECT_FALSE (preset ("Warm").isDeletedFactoryPreset) << when;
    };
    expectDeleted ("after the merge");
    EXPECT_TRUE (PresetDB::GetUnsavedChangesFolder().findChildFiles (juce::File::findFiles, false, "*.lists").isEmpty());

    restart();
    expectDeleted ("read back");
}

// What the next start finds kept is read as any file from outside: a damaged record is dropped,
// one naming another folder writes nothing there and waits, and an entry brings only the
// properties the favourites file knows. A kept collection whose bytes are no collection file, or
// whose name leaves the folder, is dropped too.
TEST_F (PresetFolderLock, KeptListsAreCheckedWhereTheNextStartReadsThem)
{
    scanOnce();
    const auto warm = preset ("Warm").presetID;
    destroyDatabase();

    const auto kept = PresetDB::GetUnsavedChangesFolder();
    ASSERT_TRUE (kept.createDirectory().wasOk());
    const auto elsewhere = userRoot().getSiblingFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());

    const auto record = [&] (const juce::File& folder, const juce::String& entry)
    {
        return "<KeptLists folder=\"" + folder.getFullPathName() + "\" taken=\"1\" baseKnown=\"0\">"
               "<Stuff><Favorites>" + entry + "</Favorites></Stuff></KeptLists>";
    };
    const auto entry = "<f0 id=\"" + warm + "\" name=\"Warm\" category=\"Pads\" collection=\"Strings\" planted=\"yes\"/>";
    juce::String deep;

    for (int i = 0; i < 40; ++i)
        deep = "<a>" + deep + "</a>";

    struct Case { const char* file; juce::String text; bool dropped; };
    const Case cases[] {
        { "garbage.lists", "not a record \x01\x02", true },
        { "deep.lists", "<KeptLists folder=\"" + userRoot().getFullPathName() + "\"><Stuff>" + deep + "</Stuff></KeptLists>", true },
        { "doctype.lists", "<!DOCTYPE KeptLists [<!ENTITY e \"x\">]>" + record (userRoot(), entry), true },
        { "huge.lists", record (userRoot(), entry) + juce::String::repeatedString (" ", 5 * 1024 * 1024), true },
        { "elsewhere.lists", record (elsewhere, entry), false },
        { "planted.lists", record (userRoot(), entry), true },
        { "collection-bytes.lists", "<KeptLists folder=\"" + userRoot().getFullPathName() + "\" taken=\"1\">"
                                    "<Collection file=\"Strings.presetdb\" ours=\"bm90IGEgdHJlZQ==\"/></KeptLists>", true },
        { "collection-name.lists", "<KeptLists folder=\"" + userRoot().getFullPathName() + "\" taken=\"1\">"
                                   "<Collection file=\"../Planted.presetdb\" ours=\"\"/></KeptLists>", true },
    };

    for (const auto& c : cases)
        ASSERT_TRUE (kept.getChildFile (c.file).replaceWithText (c.text)) << c.file;

    scanOnce();

    for (const auto& c : cases)
        EXPECT_NE (kept.getChildFile (c.file).existsAsFile(), c.dropped) << c.file;

    for (const auto* damaged : { "garbage.lists", "deep.lists", "doctype.lists", "huge.lists" })
        EXPECT_TRUE (log.containsSubstring ("kept favourites and recents were damaged and are dropped: " + juce::String (damaged))) << damaged;

    for (const auto* damaged : { "collection-bytes.lists", "collection-name.lists" })
        EXPECT_TRUE (log.containsSubstring ("a kept collection file was damaged and is dropped: " + juce::String (damaged))) << damaged;

    EXPECT_FALSE (userRoot().getSiblingFile ("Planted.presetdb").exists());
    EXPECT_TRUE (log.containsSubstring ("belong to another preset folder; they wait for it: " + elsewhere.getFullPathName()));
    EXPECT_FALSE (elsewhere.getChildFile ("Favorites-And-Recents.xml").exists());

    // The well-formed one lands, without its planted property.
    EXPECT_TRUE (isFavourite ("Warm"));
    EXPECT_TRUE (favouritesFile().loadFileAsString().contains (warm));
    EXPECT_FALSE (favouritesFile().loadFileAsString().contains ("planted"));
}

TEST_F (PresetFolderLock, ACollectionSaveGivenUpWhileAnotherCopyHoldsTheLockNeverLands)
{
    scanOnce();
    database().Save (true, true);
    restart();

    OtherLockHolder other (userRoot());
    ASSERT_TRUE (other.isHolding());

    auto gone = preset ("Gone");
    ASSERT_TRUE (database().DeletePreset (gone, false));
    database().Save (true, false);

    // The next copy deletes another preset while the lock is still held elsewhere.
    restart();
    EXPECT_FALSE (preset ("Gone").isDeletedFactoryPreset);
    auto cold = preset ("Cold");
    ASSERT_TRUE (database().DeletePreset (cold, false));
    database().Save (true, false);

    other.letGo();
    database().WaitForPendingSaves();
    database().Save (true, false);

    restart();
    EXPECT_TRUE (preset ("Cold").isDeletedFactoryPreset);
    EXPECT_FALSE (preset ("Gone").isDeletedFactoryPreset);
}

TEST_F (PresetFolderLock, ALinkInPlaceOfTheLockFileIsNeverFollowed)
{
    // Another user of a shared folder points the lock file's name at a file of ours elsewhere.
    const auto elsewhere = userRoot().getSiblingFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto target = elsewhere.getChildFile ("made-through-the-link");
    ASSERT_TRUE (userRoot().createDirectory().wasOk());
    ASSERT_TRUE (target.createSymbolicLink (lockFile(), true));

    scanOnce();
    database().SetFavorite (preset ("Warm").presetID, true);
    auto gone = preset ("Gone");
    ASSERT_TRUE (database().DeletePreset (gone, false));
    database().Save (true, true);

    // Nothing was made through the link; the folder's files were written without the lock.
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (lockFile().isSymbolicLink());
    EXPECT_TRUE (favouritesFile().loadFileAsString().contains ("Warm"));

    restart();
    EXPECT_TRUE (isFavourite ("Warm"));
    EXPECT_TRUE (preset ("Gone").isDeletedFactoryPreset);
}

//==============================================================================
// Another process on the same user preset folder: the test binary started again, running only
// the disabled test below, with the machine's folders in its environment.
TEST_F (PresetFolderLock, APresetTheOtherCopyPlayedAgainKeepsItsLaterTime)
{
    scanOnce();
    database().SetClock ([] { return firstPlay; });
    database().AddRecent (preset ("Warm").presetID, false);
    database().WaitForPendingSaves();

    // The other copy plays Warm again, later than this one plays Cold.
    {
        ::setenv (otherCopyVariable, "1", 1);
        OtherCopy other ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                           "--gtest_also_run_disabled_tests", "--gtest_filter=PresetOtherCopy.DISABLED_PlaysWarmAgain" },
                         juce::File::createTempFile (".log"));
        ::unsetenv (otherCopyVariable);
        ASSERT_TRUE (other.started());
        ASSERT_TRUE (other.waitForEnd (60000)) << other.output();
        ASSERT_EQ (other.exitCode(), 0) << other.output();
        ASSERT_TRUE (other.output().contains ("[  PASSED  ] 1 test")) << other.output();
    }

    database().SetClock ([] { return secondPlay; });
    database().AddRecent (preset ("Cold").presetID, false);
    database().WaitForPendingSaves();

    EXPECT_EQ (recentNames(), (juce::StringArray { "Warm", "Cold" }));
    restart();
    EXPECT_EQ (recentNames(), (juce::StringArray { "Warm", "Cold" }));
}

/** Set up as PresetFixture does, in the machine the first process made (its environment). */
struct PresetOtherCopy : ::testing::Test
{
    PresetOtherCopy()
    {
        // Started by hand, outside the first process's machine: nothing here is touched.
        if (! runs)
            return;

        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        ZTPrefs::Retain();
        ZTPrefs::getInstance()->SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "secret", "46", "basic", "0", "6648", "6649");
        ZTPrefs::getInstance()->SetProductID ("6647");
        ZTPrefs::getInstance()->SetStorageOptions();
    }

    ~PresetOtherCopy() override
    {
        while (runs && ZTPrefs::GetUserCount() > 0)
            ZTPrefs::Release();
    }

    const bool runs = std::getenv (otherCopyVariable) != nullptr;
};

TEST_F (PresetOtherCopy, DISABLED_PlaysWarmAgain)
{
    if (! runs)
        GTEST_SKIP();

    auto database = std::make_unique<PresetDB>();
    database->Load();
    database->SetClock ([] { return otherCopysPlay; });
    database->AddRecent (PresetFolderLock::presetIn (*database, "Warm").presetID, false);
    database->Save (false, true);
    database.reset();
}
