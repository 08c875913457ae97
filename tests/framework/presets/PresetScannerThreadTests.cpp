#include "PresetFixture.h"
#include "StallingFile.h"

#include <map>
#include <thread>

using olvane::test::EventRecorder;
using olvane::test::PresetFixture;
using olvane::test::StallingFile;

namespace
{
struct PresetScannerThread : PresetFixture
{
    int countLines (const juce::String& line) const
    {
        const auto lines = log.getLines();
        return (int) std::count (lines.begin(), lines.end(), line);
    }
};

const juce::String passLine = "Scanning for FACTORY PRESETS";
const juce::String saveLine = "PresetDB::Save() exit";
} // namespace

TEST_F (PresetScannerThread, RequestsDuringAPassGiveOneMorePass)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    StallingFile stall (database(), userRoot().getChildFile ("Mine/Bass/Stall.preset"));
    ASSERT_TRUE (stall.created);

    database().LoadAndStartScanner();
    ASSERT_TRUE (stall.waitForReader());

    for (int i = 0; i < 3; ++i)
        database().RequestRescan();

    EXPECT_TRUE (database().IsScanning());
    stall.release();
    waitForScanner();

    EXPECT_EQ (countLines (passLine), 2);
    EXPECT_EQ (countLines (saveLine), 1);
    EXPECT_GE (database().GetCollectionIndex ("Strings"), 0);
}

TEST_F (PresetScannerThread, ARequestWhileTheRunSavesGetsItsOwnPass)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    StallingFile stallPass (database(), userRoot().getChildFile ("Mine/Bass/Stall.preset"));
    ASSERT_TRUE (stallPass.created);

    database().LoadAndStartScanner();
    ASSERT_TRUE (stallPass.waitForReader());

    // The favourites are reloaded after the save: stall the run there, past its passes.
    StallingFile stallReload (database(), userRoot().getChildFile ("Favorites-And-Recents.xml"));
    ASSERT_TRUE (stallReload.created);
    stallPass.release();
    ASSERT_TRUE (stallReload.waitForReader());
    EXPECT_EQ (countLines (saveLine), 1);

    database().RequestRescan();
    stallReload.release();
    waitForScanner();

    EXPECT_EQ (countLines (passLine), 2);
    EXPECT_EQ (countLines (saveLine), 2);
}

TEST_F (PresetScannerThread, TheDestructorAbandonsAReadThatOutlastsTheGracePeriod)
{
    // The grace period is far above what a call that answers takes on a loaded machine: only
    // the read held throughout outlasts it.
    endGraceMs = 3000;
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    StallingFile stall (database(), userRoot().getChildFile ("Mine/Bass/Stall.preset"));

    database().LoadAndStartScanner();
    ASSERT_TRUE (stall.waitForReader());

    // The read stays stalled throughout: the destructor returns all the same, the scanner
    // thread joined, not killed.
    destroyDatabase();

    EXPECT_TRUE (log.contains ("PresetDB::~PresetDB() - waiting for the scanner to stop"));
    EXPECT_TRUE (log.contains ("PresetDB - a disk call did not end within the grace period; the pass is abandoned"));

    // The pass stopped and the run still saved what it had: into the file, or kept for the next
    // start, as every write the end gives up on is. A write given up on while it was replacing
    // the file ends on its own thread.
    const auto lines = log.getLines();
    EXPECT_GT (lines.indexOf (saveLine), lines.indexOf ("PresetDB::~PresetDB() - waiting for the scanner to stop"));
    const auto strings = userRoot().getChildFile ("Strings.presetdb");
    const auto kept = "PresetDB - " + strings.getFullPathName()
                    + " was not written when the database ended; its changes are kept and merged into it at the next start";
    EXPECT_TRUE (olvane::test::EventRecorder::pumpUntil ([&] { return strings.existsAsFile() || log.contains (kept); }))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (PresetDB::GetInstance(), nullptr);

    // The abandoned read ends later on its own thread, touching nothing of the database.
    stall.release();
}

TEST_F (PresetScannerThread, LookupsRaceChangingScans)
{
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            for (int p = 0; p < 15; ++p)
                writePreset ((p % 2) == 0 ? factoryRoot() : userRoot(),
                             "Col" + juce::String (c) + "/Cat" + juce::String (k) + "/P" + juce::String (p));

    scanOnce();
    const auto files = factoryRoot().findChildFiles (juce::File::findFiles, true, "*.preset");
    int lookups = 0;

    for (int round = 1; round <= 4; ++round)
    {
        // Every pass re-reads the touched files, replacing their nodes while we read.
        for (const auto& f : files)
            touch (f, 1000);

        database().RequestRescan();

        while (database().IsScanning())
        {
            for (int c = 0; c < database().GetNumCollections(); ++c)
            {
                for (int k = 0; k < database().GetNumCategories (c); ++k)
                {
                    for (int p = 0; p < database().GetNumPresets (c, k); ++p)
                    {
                        PresetInfo info;

                        if (database().GetPresetInfo (c, k, p, info))
                        {
                            PresetInfo again;
                            database().FindPresetByID (info.presetID, again);
                            ++lookups;
                        }
                    }
                }

                database().GetCollectionSnapshot (c);
            }
        }
    }

    EXPECT_GT (lookups, 0);

    // Each file has one node, with the id it got first.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (database().GetNumPresetsInCollection (database().GetCollectionIndex ("Col" + juce::String (c))), 45);
}

TEST_F (PresetScannerThread, ALaterManagerIsToldOfTheStateOnlyWhenNoScanRuns)
{
    database().AddUser();
    database().AddUser();
    EXPECT_TRUE (events.waitFor (Events::pdbUpdateEverything));
    EXPECT_EQ (events.count (Events::pdbUpdateEverything), 1);

    StallingFile stall (database(), userRoot().getChildFile ("Mine/Bass/Stall.preset"));
    ASSERT_TRUE (stall.created);
    database().LoadAndStartScanner();
    ASSERT_TRUE (stall.waitForReader());

    // The running scan announces its own end: nothing comes before a marker sent after.
    events.clear();
    database().AddUser();
    database().sendActionMessage ("marker");
    ASSERT_TRUE (events.waitFor ("marker"));
    EXPECT_EQ (events.count (Events::pdbUpdateEverything), 0);

    stall.release();
    waitForScanner();
}

TEST_F (PresetScannerThread, FavouritesSetWhilePassesReloadThemAreKept)
{
    juce::StringArray ids;

    for (int p = 0; p < 8; ++p)
        writePreset (userRoot(), "Mine/Bass/P" + juce::String (p));

    scanOnce();

    for (int p = 0; p < 8; ++p)
        ids.add (node ("Mine", "Bass", "P" + juce::String (p)).getProperty ("id").toString());

    // Every run ends by reloading the favourites file; each favourite is set while one runs.
    std::map<juce::String, bool> wanted;

    for (int round = 0; round < 400; ++round)
    {
        database().RequestRescan();
        const auto& id = ids[round % 8];
        const bool favourite = ((round / 8) % 2) == 0;
        database().SetFavorite (id, favourite);
        wanted[id] = favourite;
    }

    waitForScanner();

    for (const auto& [id, favourite] : wanted)
        EXPECT_EQ (database().IsFavorite (id), favourite) << id;

    // And the file holds what memory holds, once the saves handed to the saving thread ended
    // (a close saves the lists itself before the database ends).
    database().WaitForPendingSaves();
    destroyDatabase();
    database().Load();

    for (const auto& [id, favourite] : wanted)
        EXPECT_EQ (database().IsFavorite (id), favourite) << id;
}
