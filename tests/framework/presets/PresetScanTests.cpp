/*
 * Checks what a scan makes of the preset files on disk. Tests write files under the factory and
 * user roots, run scanOnce() on a new database and rescan() on one already scanned, then read the
 * collection trees, the log and the saved .presetdb files. A preset's node keeps its id, location
 * and file_date, and a change of that date is what makes a later scan read the file again. The
 * factory pass runs before the user pass, so a user copy can take over a factory node.
 * destroyDatabase() makes the next database() call start again from what is on disk.
 */
#include "PresetFixture.h"

#include <functional>

using olvane::test::PresetContent;
using olvane::test::PresetFixture;

namespace
{
// An invalid node or a missing property gives an empty string, so callers need no check of their
// own.
juce::String prop (const juce::ValueTree& node, const char* key)   { return node.getProperty (key).toString(); }
} // namespace

using PresetScan = PresetFixture;

TEST_F (PresetScan, AFullPassBuildsTheCollectionsOfBothRoots)
{
    // In the braces the display name comes first, the preset type third and the keywords fourth.
    writePreset (factoryRoot(), "Strings/Pads/Warm", { "Warm Pad", true, 3, "soft", 2 });
    // With no display name in the file, the node takes the file's name, "Cold".
    writePreset (factoryRoot(), "Strings/Pads/Cold", { {}, false, 0 });
    writePreset (factoryRoot(), "Strings/Leads/Saw");
    writePreset (factoryRoot(), "Strings/Loose");   // directly in the collection folder
    // Written under both roots, this folder name must neither become a collection nor appear in
    // the log.
    writePreset (factoryRoot(), "__Module_Presets__/Hidden/Secret");
    factoryRoot().getChildFile ("Strings/Pads/notes.txt").replaceWithText ("not a preset");
    // Same relative path as the factory preset, which makes it that preset's user copy.
    const auto userWarm = writePreset (userRoot(), "Strings/Pads/Warm", { "My Warm", true, 4 });
    writePreset (userRoot(), "Mine/Bass/Sub", { "" });
    writePreset (userRoot(), "__Module_Presets__/Module/Inner");
    const auto bad = userRoot().getChildFile ("Mine/Bass/Bad.preset");
    bad.replaceWithText ("no value tree in here");
    // Has the preset extension but no name in front of it, so no node can be named after it.
    const auto nameless = userRoot().getChildFile ("Mine/Bass/.preset");
    nameless.replaceWithText ("x");
    // Built by hand so that "presetName" is present but empty, which differs from a file without
    // the property.
    juce::MemoryOutputStream emptyName;
    juce::ValueTree ("main").setProperty ("presetName", "", nullptr).writeToStream (emptyName);
    userRoot().getChildFile ("Mine/Bass/Quiet.preset").replaceWithData (emptyName.getData(), emptyName.getDataSize());

    scanOnce();

    auto names = collectionNames();
    // Sorted so that the check does not depend on the order in which folders are found.
    names.sort (false);
    // "User Presets" is listed although no file was written for it.
    EXPECT_EQ (names, juce::StringArray ({ "Mine", "Strings", "User Presets" }));
    EXPECT_TRUE (events.waitFor (Events::pdbUpdateEverything));

    // The user copy took the factory node's place and went last.
    EXPECT_EQ (presetNames ("Strings", "Pads"), juce::StringArray ({ "Cold", "Warm" }));
    EXPECT_EQ (presetNames ("Strings", "Leads"), juce::StringArray ({ "Saw" }));
    auto bass = presetNames ("Mine", "Bass");
    bass.sort (false);
    EXPECT_EQ (bass, juce::StringArray ({ "Quiet", "Sub" }));

    const auto cold = node ("Strings", "Pads", "Cold");
    // The loop compares by position, so a property inserted among these eight or moved fails the
    // test, while one added after them does not.
    const juce::StringArray order { "presetType", "optionalKeywords", "id", "preset_File_Version", "displayName",
                                    "isfactorypreset", "location", "file_date" };

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (cold.getPropertyName (i).toString(), order[i]);

    EXPECT_EQ (prop (cold, "displayName"), "Cold");
    EXPECT_EQ ((int) cold.getProperty ("presetType"), 0);
    EXPECT_TRUE ((bool) cold.getProperty ("isfactorypreset"));
    EXPECT_EQ (prop (cold, "id").length(), 32);

    // Name, type, location and factory flag now come from the user copy.
    const auto warm = node ("Strings", "Pads", "Warm");
    EXPECT_EQ (prop (warm, "displayName"), "My Warm");
    EXPECT_EQ ((int) warm.getProperty ("presetType"), 4);
    EXPECT_EQ (prop (warm, "location"), userWarm.getFullPathName());
    EXPECT_FALSE ((bool) warm.getProperty ("isfactorypreset"));
    EXPECT_EQ (juce::Time::fromISO8601 (prop (warm, "file_date")), userWarm.getLastModificationTime());

    // An empty "presetName" is kept empty; the record then shows the node's name.
    EXPECT_EQ (prop (node ("Mine", "Bass", "Quiet"), "displayName"), "");
    PresetInfo quiet;
    const auto mine = database().GetCollectionIndex ("Mine");
    // "Bass" is the only category in "Mine", hence category index 0.
    ASSERT_TRUE (database().GetPresetInfo (mine, 0, database().GetPresetIndexByName (mine, 0, "Quiet"), quiet));
    EXPECT_EQ (quiet.name, "Quiet");

    EXPECT_TRUE (log.contains ("Scanning presets from folder : " + userRoot().getFullPathName() + "/"));
    EXPECT_TRUE (log.contains ("Scanning for FACTORY PRESETS"));
    EXPECT_TRUE (log.contains ("Scanning for USER PRESETS"));
    EXPECT_TRUE (log.contains ("Scanning for db file = " + factoryRoot().getChildFile ("Strings").getFullPathName()));
    // Warm and Cold; notes.txt is not counted.
    EXPECT_TRUE (log.contains ("Scan folder Pads 2 preset(s) found"));
    // Sub, Quiet, Bad and the nameless file: the count is of files found, so it includes the two
    // that could not be read and got no node.
    EXPECT_TRUE (log.contains ("Scan folder Bass 4 preset(s) found"));
    EXPECT_TRUE (log.contains ("PresetDB - could not read preset file " + bad.getFullPathName()));
    EXPECT_TRUE (log.contains ("PresetDB - could not read preset file " + nameless.getFullPathName()));
    EXPECT_FALSE (log.containsSubstring ("__Module_Presets__"));

    // Collection files go into the user root, even for "Strings", which has a folder under the
    // factory root too.
    EXPECT_TRUE (userRoot().getChildFile ("Strings.presetdb").existsAsFile());
    EXPECT_TRUE (userRoot().getChildFile ("Mine.presetdb").existsAsFile());
}

TEST_F (PresetScan, RescansFollowChangedAddedAndDeletedFiles)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm");
    const auto cold = writePreset (factoryRoot(), "Strings/Pads/Cold");
    const auto sub = writePreset (userRoot(), "Mine/Bass/Sub");
    const auto old = writePreset (userRoot(), "Mine/Bass/Old");
    scanOnce();

    // Kept to show below that replacing or re-reading a node does not give it a new id.
    const auto warmId = prop (node ("Strings", "Pads", "Warm"), "id");
    const auto coldId = prop (node ("Strings", "Pads", "Cold"), "id");

    // Nothing changed: nothing is re-read, so nothing moves.
    const auto before = database().GetCollectionSnapshot (database().GetCollectionIndex ("Strings"));
    rescan();
    // Compares properties and child order at each level, so a node that was re-read and moved to
    // the end would show.
    EXPECT_TRUE (database().GetCollectionSnapshot (database().GetCollectionIndex ("Strings")).tree.isEquivalentTo (before.tree));

    // A user copy takes the factory node's place with its id; a touched file is re-read.
    const auto userWarm = writePreset (userRoot(), "Strings/Pads/Warm", { "Mine Now" });
    writePreset (factoryRoot(), "Strings/Pads/Cold", { "Colder", true, 7, "ice" });
    // The rewrite may fall so close to the first write that the file's time is the same, and then
    // the scan would see no change.
    touch (cold, 10000);
    rescan();

    // The factory pass re-reads Cold, then the user pass puts the copy of Warm last.
    EXPECT_EQ (presetNames ("Strings", "Pads"), juce::StringArray ({ "Cold", "Warm" }));
    const auto warm = node ("Strings", "Pads", "Warm");
    // Anything that refers to the preset by id still finds it, now as the user copy.
    EXPECT_EQ (prop (warm, "id"), warmId);
    EXPECT_EQ (prop (warm, "location"), userWarm.getFullPathName());
    EXPECT_FALSE ((bool) warm.getProperty ("isfactorypreset"));

    const auto colder = node ("Strings", "Pads", "Cold");
    EXPECT_EQ (prop (colder, "id"), coldId);
    EXPECT_EQ (prop (colder, "displayName"), "Colder");
    EXPECT_EQ (prop (colder, "optionalKeywords"), "ice");
    EXPECT_EQ ((int) colder.getProperty ("presetType"), 7);
    EXPECT_EQ (juce::Time::fromISO8601 (prop (colder, "file_date")), cold.getLastModificationTime());

    // A deleted user file goes, and its category with the last one.
    sub.deleteFile();
    rescan();
    EXPECT_EQ (presetNames ("Mine", "Bass"), juce::StringArray ({ "Old" }));

    old.deleteFile();
    rescan();
    // Only the files were deleted, so the empty folder is still on disk: a category exists through
    // its presets, not through its folder.
    EXPECT_EQ (database().GetNumCategories (database().GetCollectionIndex ("Mine")), 0);
}

TEST_F (PresetScan, AFakeDeletedFactoryNodeIsNotReReadEvenWhenItsFileIsNewer)
{
    const auto warm = writePreset (factoryRoot(), "Strings/Pads/Warm", { "New Warm" });
    const auto cold = writePreset (factoryRoot(), "Strings/Pads/Cold", { "New Cold" });

    // Builds a node as an earlier session would have saved it, with an "Old" name to tell it from
    // the "New" one in the file.
    auto storedNode = [] (const juce::String& name, const juce::File& file, bool fakeDeleted)
    {
        juce::ValueTree n (name);
        n.setProperty ("id", name + "-id", nullptr);
        n.setProperty ("displayName", "Old " + name, nullptr);
        n.setProperty ("location", file.getFullPathName(), nullptr);
        // Older than the files just written, so both presets count as changed and the flag is the
        // only thing that sets them apart.
        n.setProperty ("file_date", "20000101T000000.000Z", nullptr);
        n.setProperty ("isfactorypreset", true, nullptr);

        if (fakeDeleted)
            n.setProperty ("bFakeDeleted", true, nullptr);

        return n;
    };

    // The saved layout: the collection's id and name on the root, then the preset tree, then one
    // child per category holding the preset nodes.
    juce::ValueTree stored ("Collection");
    stored.setProperty ("Collection_ID", "c", nullptr);
    stored.setProperty ("Collection_Name", "Strings", nullptr);
    juce::ValueTree tree ("Collection_PresetTree");
    juce::ValueTree pads ("Pads");
    pads.appendChild (storedNode ("Warm", warm, true), nullptr);
    pads.appendChild (storedNode ("Cold", cold, false), nullptr);
    tree.appendChild (pads, nullptr);
    stored.appendChild (tree, nullptr);
    // No scan has run yet, so the folder may not exist, and the stream below cannot create its
    // file without it.
    userRoot().createDirectory();
    juce::FileOutputStream out (userRoot().getChildFile ("Strings.presetdb"));
    stored.writeToStream (out);
    // The stream stays open until the test ends, so the bytes must be pushed to the file before
    // the scan reads it.
    out.flush();

    scanOnce();

    const auto keptWarm = node ("Strings", "Pads", "Warm");
    EXPECT_EQ (prop (keptWarm, "displayName"), "Old Warm");
    EXPECT_TRUE ((bool) keptWarm.getProperty ("bFakeDeleted"));
    // Cold has the same old date but no flag, and it is read again, so the date alone would have
    // been enough for Warm.
    EXPECT_EQ (prop (node ("Strings", "Pads", "Cold"), "displayName"), "New Cold");
    // The id comes from the stored node, not from the scan.
    EXPECT_EQ (prop (node ("Strings", "Pads", "Cold"), "id"), "Cold-id");
}

TEST_F (PresetScan, AVanishedCollectionGoesInAFullPassOnly)
{
    writePreset (userRoot(), "Mine/Bass/Sub");
    writePreset (userRoot(), "Other/Keys/Organ");
    scanOnce();
    // Without this, the later check that "Other" is gone could pass without it ever having been
    // listed.
    ASSERT_GE (database().GetCollectionIndex ("Other"), 0);

    userRoot().getChildFile ("Other").deleteRecursively();
    writePreset (userRoot(), "Mine/Bass/Added");

    // A partial pass looks at the queued folder only.
    events.clear();
    // The first scan was a full pass; its event and log lines would otherwise answer for the
    // partial one.
    log.clear();
    // A queued folder turns the next scan into a partial pass over that folder.
    database().QueueFolderToScan (userRoot().getChildFile ("Mine").getFullPathName());
    rescan();
    EXPECT_EQ (presetNames ("Mine", "Bass"), juce::StringArray ({ "Sub", "Added" }));
    // Its folder is already deleted, but the partial pass did not look there, so the record and
    // its file stay.
    EXPECT_GE (database().GetCollectionIndex ("Other"), 0);
    EXPECT_TRUE (userRoot().getChildFile ("Other.presetdb").existsAsFile());
    EXPECT_TRUE (events.waitFor (Events::pdbUpdateEverything));
    EXPECT_FALSE (log.contains ("Scanning for USER PRESETS"));

    // The queue was used up by the pass before, so this one is full and drops "Other" together
    // with its file.
    rescan();
    EXPECT_EQ (database().GetCollectionIndex ("Other"), -1);
    EXPECT_FALSE (userRoot().getChildFile ("Other.presetdb").exists());
    EXPECT_GE (database().GetCollectionIndex ("Mine"), 0);
}

TEST_F (PresetScan, FilesThatAreNoRegularPresetOrAreCutAreSkippedWithoutWaiting)
{
    writePreset (userRoot(), "Mine/Bass/Good");
    const auto category = userRoot().getChildFile ("Mine/Bass");
    // Returns the files it made, and the cut ones are added to the same list for the checks at the
    // end.
    auto skipped = writeUnusualPresets (category);

    // A preset cut short anywhere is damaged, never read past its end.
    juce::MemoryBlock whole;
    ASSERT_TRUE (category.getChildFile ("Good.preset").loadFileAsData (whole));

    // One byte, a third, and everything but the last byte, so the data breaks off at the start, in
    // the middle and right at the end.
    for (const auto size : { (size_t) 1, whole.getSize() / 3, whole.getSize() - 1 })
    {
        // The size in the name keeps the three files apart.
        const auto cut = category.getChildFile ("Cut" + juce::String ((int) size) + ".preset");
        cut.replaceWithData (whole.getData(), size);
        skipped.add (cut);
    }

    scanOnce();

    EXPECT_EQ (presetNames ("Mine", "Bass"), juce::StringArray ({ "Good" }));

    // For a folder, being left out of the list is all that is checked; no log line is expected of
    // it.
    for (const auto& file : skipped)
        if (! file.isDirectory())
            EXPECT_TRUE (log.contains ("PresetDB - could not read preset file " + file.getFullPathName())) << file.getFileName();
}

TEST_F (PresetScan, AFileChangedInTheRepeatedHourOfAClockChangeIsReadAgain)
{
    // Summer time ends on 27 October 2024 at 01:00 UTC: the local hour from 02:00 comes twice.
    const olvane::test::ScopedTimeZone berlin ("Europe/Berlin");
    // JUCE counts months from 0, so 9 is October, and the final false reads the time as UTC.
    const auto changeover = juce::Time (2024, 9, 27, 1, 0, 0, 0, false).toMilliseconds();
    const auto minute = (juce::int64) 60000;

    // Local 02:10 before the change, 02:40 after it, and 02:10 again after it.
    const juce::int64 times[][2] = {
        { changeover - 50 * minute, changeover - 20 * minute },
        { changeover + 10 * minute, changeover + 40 * minute },
        { changeover - 50 * minute, changeover + 10 * minute },
    };

    // The three pairs lie before the change, after it and across it. In the last one, 50 minutes
    // before is 00:10 UTC, or 02:10 at UTC+2, and 10 minutes after is 01:10 UTC, or 02:10 at
    // UTC+1. A stored local time without its offset would read the same for both, and the change
    // would be missed.
    for (const auto& [first, second] : times)
    {
        const auto file = writePreset (userRoot(), "Mine/Bass/Sub", { "Before" });
        // Set after writing, since the write itself gives the file the current time.
        file.setLastModificationTime (juce::Time (first));
        scanOnce();

        // The stored text names the file's own instant, whatever the offset at that hour.
        EXPECT_EQ (juce::Time::fromISO8601 (prop (node ("Mine", "Bass", "Sub"), "file_date")).toMilliseconds(), first);

        writePreset (userRoot(), "Mine/Bass/Sub", { "After" });
        file.setLastModificationTime (juce::Time (second));
        rescan();
        EXPECT_EQ (prop (node ("Mine", "Bass", "Sub"), "displayName"), "After") << first << " " << second;

        // The database goes before its folder, and with the folder goes the saved collection file,
        // so the next pair starts with no stored date.
        destroyDatabase();
        userRoot().deleteRecursively();
    }
}

TEST_F (PresetScan, AnImportsHiddenFolderIsNoCollectionAndAStaleOneGoesAtStart)
{
    writePreset (userRoot(), "Mine/Bass/Sub");
    writePreset (userRoot(), ".Spaces.importing/Rooms/Hall");
    writePreset (factoryRoot(), ".Strings.importing/Pads/Warm");
    // Starts with a dot but lacks the ".importing" ending.
    writePreset (userRoot(), ".hidden/Pads/Warm");

    scanOnce();

    auto names = collectionNames();
    names.sort (false);
    // "Strings" is absent because its only folder was the hidden one of an import.
    EXPECT_EQ (names, juce::StringArray ({ "Mine", "User Presets" }));
    EXPECT_FALSE (userRoot().getChildFile (".Spaces.importing").exists());
    // Stale import folders are cleared from the factory root too.
    EXPECT_FALSE (factoryRoot().getChildFile (".Strings.importing").exists());

    // Only an import's own folders are removed.
    EXPECT_TRUE (userRoot().getChildFile (".hidden").isDirectory());
}

TEST_F (PresetScan, AFolderWhoseCollectionFilesWereWrittenUnderAnotherPathListsWhatItHolds)
{
    // The collection files were written while the folder was reached under one path; this start
    // reaches the same files under another, their times unchanged.
    struct Case { const char* name; std::function<juce::File (const juce::File& written)> reachAgain; };
    const Case cases[] {
        { "moved", [] (const juce::File& written)
          {
              // After the move the stored locations point at files that no longer exist.
              const auto moved = written.getSiblingFile ("Restored Presets");
              EXPECT_TRUE (written.moveFileTo (moved));
              return moved;
          } },
        { "linked", [] (const juce::File& written)
          {
              // Here the old path still works, so the stored locations name real files, only not
              // under the folder now in use.
              const auto link = written.getSiblingFile ("Linked Presets");
              EXPECT_TRUE (written.createSymbolicLink (link, true));
              return link;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto written = userRoot().getSiblingFile ("Presets Before");
        ASSERT_TRUE (written.createDirectory().wasOk());
        writePreset (written, "Mine/Bass/Sub");
        writePreset (written, "Mine/Bass/Low");
        ASSERT_TRUE (database().SetUserPresetFolder (written.getFullPathName()));
        scanOnce();
        // Both presets must be in the saved file, or the second start would not be tested against
        // old paths.
        ASSERT_EQ (presetNames ("Mine", "Bass").size(), 2);
        // The next database has to read the collection file, whose locations still name the first
        // path.
        destroyDatabase();

        const auto now = c.reachAgain (written);
        ASSERT_TRUE (database().SetUserPresetFolder (now.getFullPathName()));
        scanOnce();

        // Listed at once, each under the path it is found under now, and kept so in the file.
        auto listed = presetNames ("Mine", "Bass");
        listed.sort (false);
        EXPECT_EQ (listed, juce::StringArray ({ "Low", "Sub" }));
        EXPECT_EQ (prop (node ("Mine", "Bass", "Sub"), "location"), now.getChildFile ("Mine/Bass/Sub.preset").getFullPathName());
        destroyDatabase();

        ASSERT_TRUE (database().SetUserPresetFolder (now.getFullPathName()));
        // Load() takes the place of a scan here, so the new location must come from the saved
        // file.
        database().Load();
        EXPECT_EQ (prop (node ("Mine", "Bass", "Low"), "location"), now.getChildFile ("Mine/Bass/Low.preset").getFullPathName());
        destroyDatabase();

        // A link is deleted as a file, so only the link itself goes. In the moved case the first
        // path is already gone, and the results are ignored.
        for (const auto& f : { written, now })
            f.isSymbolicLink() ? (void) f.deleteFile() : (void) f.deleteRecursively();
    }
}
