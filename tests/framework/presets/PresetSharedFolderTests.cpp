// The user preset folder's favourites, recents and deletions are never written over unread: a
// folder chosen while running, a load given up on, a reload meeting a click, another process.
#include "PresetFixture.h"
#include "support/OtherCopy.h"
#include "StallingDisk.h"

#include <cstdlib>

using olvane::test::PresetFixture;
using olvane::test::StallingDisk;

namespace
{
const char* const otherProcessVariable = "OLVANE_PRESET_OTHER_PROCESS";

struct PresetSharedFolder : PresetFixture
{
    /** The current record of Strings/Pads/<name>. */
    PresetInfo preset (const juce::String& name)
    {
        return presetIn (database(), name);
    }

    static PresetInfo presetIn (PresetDB& db, const juce::String& name)
    {
        const auto c = db.GetCollectionIndex ("Strings");
        const auto k = db.GetCategoryIndex (c, "Pads", false);
        PresetInfo p;
        EXPECT_TRUE (db.GetPresetInfo (c, k, db.GetPresetIndexByName (c, k, name), p)) << name;
        return p;
    }

    bool isFavourite (const juce::String& name)   { return database().IsFavorite (preset (name).presetID); }

    /** Starts this test binary again as the other process, running PresetOtherProcess.<test>. */
    static std::unique_ptr<OtherCopy> startOtherProcess (const char* test)
    {
        ::setenv (otherProcessVariable, "1", 1);
        auto other = std::make_unique<OtherCopy> (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                                      "--gtest_also_run_disabled_tests",
                                                                      juce::String ("--gtest_filter=PresetOtherProcess.") + test },
                                                  juce::File::createTempFile (".log"));
        ::unsetenv (otherProcessVariable);
        return other;
    }

    /** Waits for the other process and tells whether its test passed. */
    static void expectOtherProcessPassed (OtherCopy& other)
    {
        ASSERT_TRUE (other.started());
        ASSERT_TRUE (other.waitForEnd (60000)) << other.output();
        EXPECT_EQ (other.exitCode(), 0) << other.output();
        EXPECT_TRUE (other.output().contains ("[  PASSED  ] 1 test")) << other.output();
    }

    static void writeFactoryPresets (const juce::StringArray& names)
    {
        for (const auto& name : names)
            writePreset (factoryRoot(), "Strings/Pads/" + name);
    }

    static juce::File favouritesFile()   { return userRoot().getChildFile ("Favorites-And-Recents.xml"); }
};
} // namespace

TEST_F (PresetSharedFolder, AFolderChosenWhileRunningIsReadBeforeAnythingIsWrittenThere)
{
    writeFactoryPresets ({ "Warm", "Cold", "Gone" });
    const auto other = userRoot().getSiblingFile ("Other Presets");
    ASSERT_TRUE (other.createDirectory().wasOk());

    // An earlier run that used the other folder stored a favourite and a deletion there.
    ASSERT_TRUE (database().SetUserPresetFolder (other.getFullPathName()));
    scanOnce();
    database().SetFavorite (preset ("Cold").presetID, true);
    auto gone = preset ("Gone");
    ASSERT_TRUE (database().DeletePreset (gone, false));
    database().Save (true, true);
    destroyDatabase();

    // This run starts in the default folder with a favourite of its own; then the user chooses
    // the other folder, and the scanner looks at it while a preset is played.
    scanOnce();
    database().SetFavorite (preset ("Warm").presetID, true);
    ASSERT_TRUE (database().SetUserPresetFolder (other.getFullPathName()));

    EXPECT_TRUE (isFavourite ("Cold"));
    EXPECT_FALSE (isFavourite ("Warm"));
    EXPECT_TRUE (preset ("Gone").isDeletedFactoryPreset);

    // A preset is played: the other folder's lists are saved with the new recent preset.
    database().AddRecent (preset ("Warm").presetID, false);
    database().WaitForPendingSaves();
    waitForScanner();
    destroyDatabase();

    ASSERT_TRUE (database().SetUserPresetFolder (other.getFullPathName()));
    database().Load();
    EXPECT_TRUE (isFavourite ("Cold"));
    EXPECT_FALSE (isFavourite ("Warm"));
    EXPECT_TRUE (preset ("Gone").isDeletedFactoryPreset);
    ASSERT_EQ (database().GetNumRecents(), 1);
    PresetInfo recent;
    ASSERT_TRUE (database().GetRecent (0, recent));
    EXPECT_EQ (recent.name, "Warm");

    // The default folder keeps its own favourite.
    EXPECT_TRUE (favouritesFile().loadFileAsString().contains ("Warm"));
    EXPECT_FALSE (favouritesFile().loadFileAsString().contains ("Cold"));
}

TEST_F (PresetSharedFolder, AFavouriteMarkedWhileTheReloadReadsIsKeptWithTheFilesOwn)
{
    writeFactoryPresets ({ "Warm", "Cold" });
    scanOnce();
    database().SetFavorite (preset ("Warm").presetID, true);
    database().AddRecent (preset ("Warm").presetID, false);
    database().WaitForPendingSaves();
    destroyDatabase();

    // The load gives up on the favourites file; the scanner's reload of it is held too, and the
    // user marks a favourite and plays a preset meanwhile.
    {
        database().SetDiskTimeout (givenUpBoundMs);
        StallingDisk stall (database(), favouritesFile());
        database().LoadAndStartScanner();
        ASSERT_TRUE (stall.waitForHolding (2));
        database().SetFavorite (preset ("Cold").presetID, true);
        database().AddRecent (preset ("Cold").presetID, false);
        database().WaitForPendingSaves();
        EXPECT_TRUE (isFavourite ("Cold"));
    }

    const auto check = [this]
    {
        EXPECT_TRUE (isFavourite ("Warm"));
        EXPECT_TRUE (isFavourite ("Cold"));
        ASSERT_EQ (database().GetNumRecents(), 2);
        PresetInfo first, second;
        ASSERT_TRUE (database().GetRecent (0, first));
        ASSERT_TRUE (database().GetRecent (1, second));
        EXPECT_EQ (first.name, "Cold");
        EXPECT_EQ (second.name, "Warm");
    };

    waitForScanner();
    check();

    database().Save (false, true);
    destroyDatabase();
    database().Load();
    check();
}

TEST_F (PresetSharedFolder, AfterAGivenUpLoadTheScannersNextLookReadsAndMergesTheFiles)
{
    writeFactoryPresets ({ "Warm", "Cold", "Gone" });
    scanOnce();
    database().SetFavorite (preset ("Warm").presetID, true);
    auto cold = preset ("Cold");
    ASSERT_TRUE (database().DeletePreset (cold, false));
    database().Save (true, true);
    destroyDatabase();

    // The load gives up on the collection file (and so on the favourites); the scanner builds
    // the trees anew and waits at the file, and the user marks a favourite meanwhile.
    {
        database().SetDiskTimeout (givenUpBoundMs);
        StallingDisk stall (database(), userRoot().getChildFile ("Strings.presetdb"));
        database().LoadAndStartScanner();
        ASSERT_TRUE (stall.waitForHolding (2));
        database().SetFavorite (preset ("Gone").presetID, true);
        EXPECT_TRUE (isFavourite ("Gone"));
    }

    // The folder answers: the session has the old favourite, the new one and the deletion.
    waitForScanner();
    const auto check = [this]
    {
        EXPECT_TRUE (isFavourite ("Warm"));
        EXPECT_TRUE (isFavourite ("Gone"));
        EXPECT_TRUE (preset ("Cold").isDeletedFactoryPreset);
    };

    check();
    database().Save (true, true);
    destroyDatabase();
    database().Load();
    check();
}

//==============================================================================
// Another process on the same user preset folder: the test binary started again, running only
// the disabled test below, with the machine's folders in its environment.
TEST_F (PresetSharedFolder, AnotherProcesssFavouriteAndDeletionSurviveThisOnesSave)
{
    writeFactoryPresets ({ "Warm", "Cold", "Gone", "Old" });
    scanOnce();
    database().Save (true, true);

    // Both processes have read the folder; the other one marks Cold, deletes Gone and saves.
    {
        const auto other = startOtherProcess ("DISABLED_MarksAFavouriteAndDeletesAPreset");
        expectOtherProcessPassed (*other);
        ASSERT_FALSE (HasFailure());
    }

    // This one, from its own memory, marks Warm, deletes Old and saves.
    database().SetFavorite (preset ("Warm").presetID, true);
    auto old = preset ("Old");
    ASSERT_TRUE (database().DeletePreset (old, false));
    database().Save (true, true);

    // Its lists and trees have the other's changes too, and so has the folder.
    const auto check = [this]
    {
        EXPECT_TRUE (isFavourite ("Warm"));
        EXPECT_TRUE (isFavourite ("Cold"));
        EXPECT_TRUE (preset ("Gone").isDeletedFactoryPreset);
        EXPECT_TRUE (preset ("Old").isDeletedFactoryPreset);
    };

    check();
    destroyDatabase();
    database().Load();
    check();
}

TEST_F (PresetSharedFolder, TwoProcessesMarkingFavouritesAtOnceLoseNone)
{
    juce::StringArray names;

    for (int i = 0; i < 16; ++i)
        names.add ("Pad " + juce::String (i));

    writeFactoryPresets (names);
    scanOnce();
    database().Save (true, true);

    // Each process marks its half one by one, each mark a save, while the other does the same.
    const auto other = startOtherProcess ("DISABLED_MarksTheSecondHalf");
    ASSERT_TRUE (other->started());

    for (int i = 0; i < 8; ++i)
        database().SetFavorite (preset (names[i]).presetID, true);

    expectOtherProcessPassed (*other);
    destroyDatabase();
    database().Load();

    for (const auto& name : names)
        EXPECT_TRUE (isFavourite (name)) << name;
}

/** Set up as PresetFixture does, in the machine the first process made (its environment). */
struct PresetOtherProcess : ::testing::Test
{
    PresetOtherProcess()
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

    ~PresetOtherProcess() override
    {
        while (runs && ZTPrefs::GetUserCount() > 0)
            ZTPrefs::Release();
    }

    const bool runs = std::getenv (otherProcessVariable) != nullptr;
};

TEST_F (PresetOtherProcess, DISABLED_MarksAFavouriteAndDeletesAPreset)
{
    if (! runs)
        GTEST_SKIP();

    auto database = std::make_unique<PresetDB>();
    database->Load();
    database->SetFavorite (PresetSharedFolder::presetIn (*database, "Cold").presetID, true);
    auto gone = PresetSharedFolder::presetIn (*database, "Gone");
    ASSERT_TRUE (database->DeletePreset (gone, false));
    database->Save (true, true);
    database.reset();
}

TEST_F (PresetOtherProcess, DISABLED_MarksTheSecondHalf)
{
    if (! runs)
        GTEST_SKIP();

    auto database = std::make_unique<PresetDB>();
    database->Load();
    database->AddUser();

    for (int i = 8; i < 16; ++i)
        database->SetFavorite (PresetSharedFolder::presetIn (*database, "Pad " + juce::String (i)).presetID, true);

    // The program's close: the last user saves, then the database ends.
    database->RemoveUser();
    database.reset();
}
