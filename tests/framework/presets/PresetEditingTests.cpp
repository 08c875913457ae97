/*
 * Runs edits on a preset database over real files in a factory and a user folder, then checks what
 * each edit leaves behind. Each test starts from one scanned collection whose set-up events and
 * log lines are already cleared. It changes the collection through the database, then compares the
 * caller's record, the tree node, the files, and in some tests the messages sent or scanner passes
 * run. Records must be read before the edit that makes them stale, and checks that depend on files
 * changed outside the database need a rescan first.
 */
#include "PresetFixture.h"

using olvane::test::PresetContent;
using olvane::test::PresetFixture;

namespace
{
// Sent through the database's own broadcaster behind the messages of an edit, so its arrival shows
// that those before it have been delivered.
const char* const sentinel = "test_sentinel";

/** "Strings" holds factory presets (Pads/Warm, Keys/Organ), an edited factory preset (Pads/Bright,
    with a user copy), and user presets (Pads/Mine, Leads/Solo). */
struct PresetEdits : PresetFixture
{
    void SetUp() override
    {
        writePreset (factoryRoot(), "Strings/Pads/Warm");
        writePreset (factoryRoot(), "Strings/Pads/Bright");
        writePreset (factoryRoot(), "Strings/Keys/Organ");
        // The copy carries a preset name that differs from its file name, so tests can tell a
        // match by file from a match by name.
        writePreset (userRoot(), "Strings/Pads/Bright", { "Bright Edit" });
        writePreset (userRoot(), "Strings/Pads/Mine");
        writePreset (userRoot(), "Strings/Leads/Solo");
        scanOnce();
        // Cleared only after the scan has ended; otherwise its messages would turn up in the first
        // exact comparison of delivered events.
        events.clear();
        log.clear();
    }

    static juce::File factoryFile (const juce::String& path)   { return factoryRoot().getChildFile ("Strings/" + path + ".preset"); }
    // Takes the same relative path as factoryFile, so a factory preset and its user copy differ
    // only in their root: "Pads/Bright" names both.
    static juce::File userFile (const juce::String& path)      { return userRoot().getChildFile ("Strings/" + path + ".preset"); }

    // Looked up on every call rather than kept, since edits and scans may add or remove
    // collections and shift the rows.
    int strings()   { return database().GetCollectionIndex ("Strings"); }

    // Reads the ID from the tree node and then asks the database for the record, so tests start
    // from what a caller would be given. A failed lookup is reported, but the test goes on with
    // whatever the record then holds.
    PresetInfo record (const juce::String& category, const juce::String& preset)
    {
        PresetInfo info;
        EXPECT_TRUE (database().FindPresetByID (node ("Strings", category, preset).getProperty ("id").toString(), info))
            << preset;
        return info;
    }

    // Returns the messages delivered since the previous call, without the sentinel, and empties
    // the recorder. Waiting for the sentinel is what gives an empty result its meaning: nothing
    // was sent, rather than nothing has arrived yet.
    juce::StringArray deliveredEvents()
    {
        database().sendActionMessage (sentinel);
        EXPECT_TRUE (events.waitFor (sentinel));
        auto messages = events.getMessages();
        messages.removeString (sentinel);
        events.clear();
        return messages;
    }

    /** Runs the request and waits for the scanner pass it must start; returns how many passes ran. */
    int passesDuring (const std::function<void()>& request)
    {
        // Counted before the request, as a pass may start and log at once. The log must not be
        // cleared by the request, or the difference would be wrong.
        const auto before = countPasses();
        request();
        waitForScanner();
        return countPasses() - before;
    }

    // Counts passes by the line each one logs at its start; a change to that wording makes every
    // count zero.
    int countPasses() const
    {
        int n = 0;

        for (const auto& line : log.getLines())
            n += line.startsWith ("Scanning presets from folder") ? 1 : 0;

        return n;
    }

    bool IsFactoryPresetLocationFor (const PresetInfo& info)
    {
        return database().IsFactoryPresetLocation (info.location);
    }

    // A node that is missing reads as false just like one without the flag, so a false result
    // alone does not prove that the preset is still listed.
    bool fakeDeleted (const juce::String& category, const juce::String& preset)
    {
        return (bool) node ("Strings", category, preset).getProperty ("bFakeDeleted", false);
    }
};
} // namespace

//==============================================================================
TEST_F (PresetEdits, DeletedPresetsKeepFactoryFilesAndFlagTheirNodes)
{
    auto& db = database();

    // The kept file is checked only where the node stays, and an empty deleted file means that no
    // file is expected to go, as for Warm.
    struct Case
    {
        const char* preset;
        bool nodeStays;
        juce::String recordLocation, nodeLocation;
        juce::File kept, deleted;
    };

    const Case cases[] {
        { "Warm", true, factoryFile ("Pads/Warm").getFullPathName(), factoryFile ("Pads/Warm").getFullPathName(),
          factoryFile ("Pads/Warm"), {} },
        // the node still names the deleted copy; the record points at the factory file
        { "Bright", true, factoryFile ("Pads/Bright").getFullPathName(), userFile ("Pads/Bright").getFullPathName(),
          factoryFile ("Pads/Bright"), userFile ("Pads/Bright") },
        { "Mine", false, userFile ("Pads/Mine").getFullPathName(), {}, {}, userFile ("Pads/Mine") },
    };

    for (const auto& c : cases)
    {
        auto info = record ("Pads", c.preset);
        // The caller's path is spoilt on purpose: the delete has to find the file from what the
        // database knows, and to write a proper location back into the record.
        info.location = "stale";

        ASSERT_TRUE (db.DeletePreset (info, true)) << c.preset;
        EXPECT_EQ (info.location, c.recordLocation) << c.preset;
        EXPECT_EQ (info.isDeletedFactoryPreset, c.nodeStays) << c.preset;
        EXPECT_EQ (node ("Strings", "Pads", c.preset).isValid(), c.nodeStays) << c.preset;

        if (c.nodeStays)
        {
            EXPECT_TRUE (fakeDeleted ("Pads", c.preset)) << c.preset;
            EXPECT_EQ (node ("Strings", "Pads", c.preset).getProperty ("location").toString(), c.nodeLocation) << c.preset;
            EXPECT_TRUE (c.kept.existsAsFile()) << c.preset;
        }

        if (c.deleted != juce::File())
        {
            EXPECT_FALSE (c.deleted.exists()) << c.preset;
        }

        // Exactly one message per delete. Reading them here also empties the recorder for the next
        // case.
        EXPECT_EQ (deliveredEvents(), juce::StringArray ({ Events::pdbUpdateEverything })) << c.preset;
    }

    // Gone for good: a second delete finds nothing; without sendUpdate nothing is sent either way.
    PresetInfo mine;
    // A record built by hand with an ID that no node carries, so the delete has nothing to find
    // and must report false.
    mine.collection = "Strings";
    mine.category = "Pads";
    mine.presetID = "no-longer-there";
    EXPECT_FALSE (db.DeletePreset (mine, false));
    EXPECT_TRUE (log.contains (" PresetDB::DeletePreset finished result=false"));

    // Warm was flagged by the first case above but its node is still there, so deleting it again
    // succeeds. The event check below covers this call and the failed one.
    auto warm = record ("Pads", "Warm");
    EXPECT_TRUE (db.DeletePreset (warm, false));
    EXPECT_TRUE (deliveredEvents().isEmpty());
}

TEST_F (PresetEdits, DeletedCategoriesKeepFactoryPresetsFlagged)
{
    auto& db = database();
    const auto pads = db.GetCategoryIndex (strings(), "Pads", false);
    ASSERT_TRUE (db.DeleteCategory (strings(), pads));

    // Of the three presets only Mine, which has no factory file, loses its node.
    EXPECT_EQ (presetNames ("Strings", "Pads"), juce::StringArray ({ "Warm", "Bright" }));

    for (const auto* name : { "Warm", "Bright" })
    {
        EXPECT_TRUE (fakeDeleted ("Pads", name)) << name;
        // Here Bright's node is moved to its factory file, whereas DeletePreset leaves the node
        // naming the deleted copy.
        EXPECT_EQ (node ("Strings", "Pads", name).getProperty ("location").toString(),
                   factoryFile (juce::String ("Pads/") + name).getFullPathName()) << name;
        EXPECT_TRUE (factoryFile (juce::String ("Pads/") + name).existsAsFile()) << name;
    }

    EXPECT_FALSE (userFile ("Pads/Bright").exists());
    EXPECT_FALSE (userFile ("Pads/Mine").exists());
    // One message for the whole category, not one for each preset in it.
    EXPECT_EQ (deliveredEvents(), juce::StringArray ({ Events::pdbUpdateEverything }));

    // A category of user presets goes as a node; its folder stays.
    ASSERT_TRUE (db.DeleteCategory (strings(), db.GetCategoryIndex (strings(), "Leads", false)));
    EXPECT_EQ (db.GetCategoryIndex (strings(), "Leads", false), -1);
    EXPECT_FALSE (userFile ("Leads/Solo").exists());
    EXPECT_TRUE (userFile ("Leads/Solo").getParentDirectory().isDirectory());
    EXPECT_EQ (deliveredEvents(), juce::StringArray ({ Events::pdbUpdateEverything }));

    // Pads and Keys remain, so the count is 2 and the valid rows are 0 and 1. The loop below tries
    // 2 and -1 as categories, then -1 and one past the end as collections.
    const auto categories = db.GetNumCategories (strings());

    for (const auto& [collection, category] : { std::pair { strings(), categories }, std::pair { strings(), -1 },
                                                std::pair { -1, 0 }, std::pair { db.GetNumCollections(), 0 } })
        EXPECT_FALSE (db.DeleteCategory (collection, category)) << collection << " " << category;

    EXPECT_EQ (db.GetNumCategories (strings()), categories);
    EXPECT_TRUE (deliveredEvents().isEmpty());
}

TEST_F (PresetEdits, RemovingFactoryPresetsKeepsUserAndEditedOnesAndEveryFile)
{
    auto& db = database();
    db.RemoveFactoryPresetsFromCollection ("Strings");

    // Sorted because this test cares which presets remain, not in which rows.
    auto pads = presetNames ("Strings", "Pads");
    pads.sort (false);
    EXPECT_EQ (pads, juce::StringArray ({ "Bright", "Mine" }));
    EXPECT_EQ (presetNames ("Strings", "Leads"), juce::StringArray ({ "Solo" }));
    // Organ was the only preset in Keys, so the category goes along with it.
    EXPECT_EQ (db.GetCategoryIndex (strings(), "Keys", false), -1);

    // Only nodes are removed: the factory files whose presets left the tree are still on disk too.
    for (const auto& file : { factoryFile ("Pads/Warm"), factoryFile ("Pads/Bright"), factoryFile ("Keys/Organ"),
                              userFile ("Pads/Bright"), userFile ("Pads/Mine"), userFile ("Leads/Solo") })
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // An unknown name is not refused: the call leaves an empty collection under that name.
    db.RemoveFactoryPresetsFromCollection ("Fresh");
    const auto fresh = db.GetCollectionIndex ("Fresh");
    ASSERT_GE (fresh, 0);
    EXPECT_EQ (db.GetNumCategories (fresh), 0);
    EXPECT_TRUE (deliveredEvents().isEmpty());
}

//==============================================================================
TEST_F (PresetEdits, RestoredPresetPointsBackAtItsFactoryFile)
{
    auto& db = database();
    auto bright = record ("Pads", "Bright");
    ASSERT_TRUE (bright.isEditedFactoryPreset);
    // Kept aside because the restore rewrites the record; the ID must still find the same preset
    // afterwards.
    const auto id = bright.presetID;

    db.RestoreFactoryPreset (bright);

    EXPECT_EQ (bright.location, factoryFile ("Pads/Bright").getFullPathName());
    EXPECT_EQ (bright.name, "Bright");
    EXPECT_FALSE (bright.isEditedFactoryPreset);
    EXPECT_FALSE (bright.isDeletedFactoryPreset);
    EXPECT_FALSE (userFile ("Pads/Bright").exists());

    PresetInfo current;
    ASSERT_TRUE (db.FindPresetByID (id, current));
    EXPECT_EQ (current.location, factoryFile ("Pads/Bright").getFullPathName());
    // Warm, Bright and Mine: the restore changes Bright's node in place and neither adds a second
    // one nor drops it.
    EXPECT_EQ (presetNames ("Strings", "Pads").size(), 3);

    // Neither a copy that is already gone nor a factory file is a copy to restore.
    auto gone = record ("Pads", "Mine");
    // Points a user preset's record at a path where no file exists, while the record is otherwise
    // that of a listed preset.
    gone.location = userFile ("Pads/Vanished").getFullPathName();
    auto warm = record ("Pads", "Warm");

    for (auto* info : { &gone, &warm })
    {
        // Both the record and the whole collection tree are kept for comparison, as a refused
        // restore must leave each of them unchanged.
        const auto before = *info;
        const auto tree = db.GetCollectionSnapshot (strings()).tree;
        db.RestoreFactoryPreset (*info);

        EXPECT_EQ (info->location, before.location);
        EXPECT_TRUE (db.GetCollectionSnapshot (strings()).tree.isEquivalentTo (tree)) << before.name;
    }

    // Warm's record names the factory file itself, so a restore that deleted whatever the record
    // names would destroy the original.
    EXPECT_TRUE (factoryFile ("Pads/Warm").existsAsFile());
}

TEST_F (PresetEdits, ACopyThatCannotBeDeletedIsLoggedAndTheRestoreGoesOn)
{
    // A folder that is not empty resists deletion whatever rights the tests run with.
    auto bright = record ("Pads", "Bright");
    const auto copy = userFile ("Pads/Bright");
    ASSERT_TRUE (copy.deleteFile());
    // Creating the child also creates its parents, so the copy's path becomes a folder holding
    // "keep", and a plain delete of that path fails.
    ASSERT_TRUE (copy.getChildFile ("keep").create().wasOk());

    database().RestoreFactoryPreset (bright);

    EXPECT_TRUE (log.contains ("Failed to restore factory preset by deleting file " + copy.getFullPathName()));
    EXPECT_EQ (bright.location, factoryFile ("Pads/Bright").getFullPathName());
    // The record and the node both move to the factory file although something still lies at the
    // copy's path.
    EXPECT_EQ (node ("Strings", "Pads", "Bright").getProperty ("location").toString(), bright.location);
}

TEST_F (PresetEdits, RestoredCollectionLosesFlagsAndEditedCopiesOnly)
{
    auto& db = database();
    // Gives Organ a user copy; the rescan is what turns its node into that of an edited preset.
    writePreset (userRoot(), "Strings/Keys/Organ");
    rescan();
    ASSERT_TRUE (record ("Keys", "Organ").isEditedFactoryPreset);

    // Warm: factory, flagged. Bright: edited, deleted (flagged, naming its deleted copy, whose
    // preset name "Bright Edit" is not its file name).
    // Organ: edited. Mine and Solo: user presets.
    for (const auto& [category, name] : { std::pair { "Pads", "Warm" }, std::pair { "Pads", "Bright" } })
    {
        auto info = record (category, name);
        // For Bright this already deletes the user copy but leaves the node naming it, so the
        // restore below must correct a location whose file is gone.
        ASSERT_TRUE (db.DeletePreset (info, false)) << name;
    }

    // The count is taken once the scanner has finished, so the checks below also show that the
    // pass did not undo the restore.
    EXPECT_EQ (passesDuring ([&] { db.RestoreCollectionFromFactory ("Strings", true); }), 1);

    EXPECT_TRUE (log.contains ("PresetDB::RestoreCollectionFromFactory(Strings)"));

    for (const auto& [category, name] : { std::pair { "Pads", "Warm" }, std::pair { "Pads", "Bright" }, std::pair { "Keys", "Organ" } })
    {
        const auto path = category + juce::String ("/") + name;
        EXPECT_FALSE (fakeDeleted (category, name)) << name;
        EXPECT_EQ (node ("Strings", category, name).getProperty ("location").toString(), factoryFile (path).getFullPathName()) << name;
        EXPECT_TRUE (factoryFile (path).existsAsFile()) << name;
        // Warm never had a copy and Bright's went with its deletion, so Organ's is the one that
        // the restore itself has to remove.
        EXPECT_FALSE (userFile (path).exists()) << name;
    }

    for (const auto& [category, name] : { std::pair { "Pads", "Mine" }, std::pair { "Leads", "Solo" } })
    {
        const auto path = category + juce::String ("/") + name;
        EXPECT_TRUE (userFile (path).existsAsFile()) << name;
        EXPECT_EQ (node ("Strings", category, name).getProperty ("location").toString(), userFile (path).getFullPathName()) << name;
    }
}

TEST_F (PresetEdits, EditsRaceChangingScans)
{
    // Three categories of six presets make 18, with even numbers in the factory folder and odd
    // ones in the user folder, nine each.
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 6; ++p)
            writePreset ((p % 2) == 0 ? factoryRoot() : userRoot(), "Race/Cat" + juce::String (k) + "/P" + juce::String (p));

    rescan();
    auto& db = database();
    const auto files = factoryRoot().getChildFile ("Race").findChildFiles (juce::File::findFiles, true, "*.preset");
    juce::StringArray deletedIds;
    int edits = 0;

    for (int round = 0; round < 3; ++round)
    {
        // Every pass re-reads the touched files, replacing their nodes while they are edited.
        for (const auto& f : files)
            touch (f, 1000);

        // Requested after the files are touched, so that the pass finds them changed and has nodes
        // to replace.
        db.RequestRescan();

        // Edits run on this thread only while a pass is under way; a pass that ends quickly may
        // allow none in its round.
        while (db.IsScanning())
        {
            // The row is looked up again on each turn, and the loops below ask for their counts at
            // every step, because the scanner changes the tree meanwhile. A row that vanishes
            // between count and read makes GetPresetInfo fail and is skipped.
            const auto race = db.GetCollectionIndex ("Race");

            for (int k = 0; k < db.GetNumCategories (race); ++k)
            {
                for (int p = 0; p < db.GetNumPresets (race, k); ++p)
                {
                    PresetInfo info;

                    // A deleted preset is left alone: saving it (as AddOrUpdatePreset does) would
                    // bring it back, and a re-read moves it away from the first row.
                    if (! db.GetPresetInfo (race, k, p, info) || deletedIds.contains (info.presetID))
                        continue;

                    db.AddOrUpdatePreset (info);
                    db.SetFavorite (info.presetID, (p % 2) == 0);
                    db.AddRecent (info.presetID, false);

                    // The delete comes last in the condition because it acts as well as answers.
                    // Only factory presets may reach it: deleting a user preset would remove its
                    // node and break the count of 18 below.
                    if (p == 0 && IsFactoryPresetLocationFor (info) && db.DeletePreset (info, false))
                        deletedIds.addIfNotAlreadyThere (info.presetID);

                    ++edits;
                }
            }
        }
    }

    // Without this the test could pass having raced nothing, if every pass ended before an edit
    // began.
    EXPECT_GT (edits, 0);
    // A last undisturbed pass settles the tree before the nodes are counted.
    rescan();

    // Each file still has one node; the factory presets deleted stay flagged through the passes.
    EXPECT_EQ (db.GetNumPresetsInCollection (db.GetCollectionIndex ("Race")), 18);

    for (const auto& id : deletedIds)
    {
        PresetInfo info;
        ASSERT_TRUE (db.FindPresetByID (id, info));
        EXPECT_TRUE (info.isDeletedFactoryPreset) << info.name;
        // The flag hides nothing on disk: the location must still name a file that exists.
        EXPECT_TRUE (juce::File (info.location).existsAsFile()) << info.name;
    }
}

TEST_F (PresetEdits, RestoringAnUnknownCollectionLeavesTheScannerRunning)
{
    auto& db = database();
    const auto before = db.GetCollectionSnapshot (strings()).tree;

    // The first request may or may not still be running when the restore looks: either way a
    // pass follows it.
    EXPECT_EQ (passesDuring ([&] { db.RequestRescan(); db.RestoreCollectionFromFactory ("Nowhere", true); }), 2);

    EXPECT_TRUE (log.contains ("PresetDB::RestoreCollectionFromFactory(Nowhere)"));
    // Unlike RemoveFactoryPresetsFromCollection, a restore adds no collection for a name it does
    // not know.
    EXPECT_EQ (db.GetCollectionIndex ("Nowhere"), -1);
    EXPECT_TRUE (db.GetCollectionSnapshot (strings()).tree.isEquivalentTo (before));
    EXPECT_TRUE (userFile ("Pads/Bright").existsAsFile());
}

TEST_F (PresetEdits, RestoringEverythingRunsOnePass)
{
    auto& db = database();
    // A second collection is needed to show that the restore reaches beyond "Strings".
    writePreset (factoryRoot(), "Brass/Horns/Stab");
    rescan();
    PresetInfo info;
    ASSERT_TRUE (db.FindPresetByID (node ("Brass", "Horns", "Stab").getProperty ("id").toString(), info));
    ASSERT_TRUE (db.DeletePreset (info, false));
    auto warm = record ("Pads", "Warm");
    ASSERT_TRUE (db.DeletePreset (warm, false));

    // One pass in total, although presets in two collections are restored.
    EXPECT_EQ (passesDuring ([&] { db.RestoreAllFromFactory(); }), 1);

    EXPECT_TRUE (log.contains ("PresetDB::RestoreAllFromFactory()"));
    // Read from the node directly, as fakeDeleted looks only in "Strings".
    EXPECT_FALSE ((bool) node ("Brass", "Horns", "Stab").getProperty ("bFakeDeleted", false));
    EXPECT_FALSE (fakeDeleted ("Pads", "Warm"));
    EXPECT_FALSE (userFile ("Pads/Bright").exists());
}

//==============================================================================
TEST_F (PresetEdits, SavedPresetsReadBackAsRecorded)
{
    auto& db = database();
    // Written after the set-up scan and not scanned, so saving the record has to create the
    // collection, the category and the node.
    const auto file = writePreset (userRoot(), "Winds/Flutes/Airy", { "Airy" });

    PresetInfo saved;
    saved.collection = "Winds";
    saved.category = "Flutes";
    saved.name = "Airy";
    saved.displayName = "Airy Flute";
    saved.location = file.getFullPathName();
    saved.keywords = "breath soft";
    saved.presetID = "0123456789abcdef0123456789abcdef";
    saved.presetType = 3;
    // Both flags are wrong on purpose: Airy has no factory file, so the save must clear them in
    // the caller's record.
    saved.isEditedFactoryPreset = saved.isDeletedFactoryPreset = true;
    db.AddOrUpdatePreset (saved);

    EXPECT_FALSE (saved.isEditedFactoryPreset);
    EXPECT_FALSE (saved.isDeletedFactoryPreset);

    const auto winds = db.GetCollectionIndex ("Winds");
    const auto flutes = db.GetCategoryIndex (winds, "Flutes", false);
    PresetInfo read;
    ASSERT_TRUE (db.GetPresetInfo (winds, flutes, 0, read));

    // The name read back is compared with the saved displayName: "Airy Flute" is returned, not
    // "Airy".
    for (const auto& [got, want] : { std::pair { read.collection, saved.collection }, std::pair { read.category, saved.category },
                                     std::pair { read.name, saved.displayName }, std::pair { read.location, saved.location },
                                     std::pair { read.keywords, saved.keywords }, std::pair { read.presetID, saved.presetID } })
        EXPECT_EQ (got, want);

    EXPECT_EQ (read.presetType, 3);

    const auto n = node ("Winds", "Flutes", "Airy");
    juce::StringArray order;

    for (int i = 0; i < n.getNumProperties(); ++i)
        order.add (n.getPropertyName (i).toString());

    // Properties keep the order in which they were set, so this fixes the stored layout as well as
    // the set of names. A new or reordered property fails here.
    EXPECT_EQ (order, juce::StringArray ({ "presetType", "optionalKeywords", "id", "preset_File_Version", "displayName",
                                           "isfactorypreset", "location", "file_date" }));
    // The node holds the file's own modification time, which is what lets the rescan below see
    // nothing newer.
    EXPECT_EQ (juce::Time::fromISO8601 (n.getProperty ("file_date").toString()).toMilliseconds(),
               file.getLastModificationTime().toMilliseconds());

    // A rescan sees nothing newer, so the node stays as recorded.
    rescan();
    // The file was written with "Airy", so the longer name survives only if the pass leaves the
    // node alone.
    EXPECT_EQ (node ("Winds", "Flutes", "Airy").getProperty ("displayName").toString(), "Airy Flute");
}

TEST_F (PresetEdits, SavingOverAFakeDeletedFactoryPresetMakesAnEditedCopy)
{
    auto& db = database();
    auto warm = record ("Pads", "Warm");
    ASSERT_TRUE (db.DeletePreset (warm, false));

    const auto copy = writePreset (userRoot(), "Strings/Pads/Warm");
    auto saved = record ("Pads", "Warm");
    // The record still describes the flagged factory preset; only its location is changed to the
    // new copy, as after a save to the user folder.
    saved.location = copy.getFullPathName();
    db.AddOrUpdatePreset (saved);

    EXPECT_TRUE (saved.isEditedFactoryPreset);
    EXPECT_FALSE (saved.isDeletedFactoryPreset);
    // The flag has to be removed from the node, not merely set to false.
    EXPECT_FALSE (node ("Strings", "Pads", "Warm").hasProperty ("bFakeDeleted"));
    EXPECT_EQ (node ("Strings", "Pads", "Warm").getProperty ("location").toString(), copy.getFullPathName());
    // Still three presets: the copy takes over Warm's node instead of adding one beside it.
    EXPECT_EQ (presetNames ("Strings", "Pads").size(), 3);

    // A record naming no file of its own is found by its name.
    auto renamed = record ("Pads", "Mine");
    // With no location to match, the save must reach the existing node of Mine; the unchanged
    // count below shows that it added no second one.
    renamed.location = {};
    renamed.keywords = "found by name";
    db.AddOrUpdatePreset (renamed);
    EXPECT_EQ (node ("Strings", "Pads", "Mine").getProperty ("optionalKeywords").toString(), "found by name");
    EXPECT_EQ (presetNames ("Strings", "Pads").size(), 3);
}

TEST_F (PresetEdits, DeletingAPresetWhoseFileIsGoneDeletesNoOtherFile)
{
    // Two user presets both named "Pad": the copy's file goes outside the program.
    const auto pad = writePreset (userRoot(), "Strings/Pads/Pad", { "Pad" });
    // Both files carry the preset name "Pad" while their nodes go by file name, so a search by
    // preset name could hit the wrong one.
    const auto copy = writePreset (userRoot(), "Strings/Pads/Pad copy", { "Pad" });
    rescan();
    // Read before the file is removed, and no rescan follows, so the database still lists a preset
    // whose file is gone.
    auto listed = record ("Pads", "Pad copy");
    ASSERT_TRUE (copy.deleteFile());

    // A file already missing does not make the delete fail: the node goes, and the other preset of
    // the same name keeps both its file and its node.
    EXPECT_TRUE (database().DeletePreset (listed, false));

    EXPECT_TRUE (pad.existsAsFile());
    EXPECT_FALSE (node ("Strings", "Pads", "Pad copy").isValid());
    EXPECT_TRUE (node ("Strings", "Pads", "Pad").isValid());
}
