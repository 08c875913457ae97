/*
 * Exercises the preset database against real files in the fixture's user and factory folders.
 * Small builders assemble collection trees and turn them into bytes, tests write those as
 * .presetdb files, load them through the database and compare the resulting records, log lines and
 * rewritten files. The checks cover record lookup with its fallbacks, damaged input, saving, the
 * shared instance's lifetime and the XML file of favourites and recents. The order inside a test
 * matters: files go down before Load() or scanOnce(), and a save or wait comes before the written
 * bytes are read back.
 */
#include "PresetFixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/resource.h>

using olvane::test::PresetContent;
using olvane::test::PresetFixture;

namespace
{
// The preset's name is the node's type, not a property. The extras are set after id and location
// and keep their given order, so an extra with the key "location" would replace the value set
// here.
juce::ValueTree presetNode (const juce::String& type, const juce::String& id, const juce::String& location,
                            std::initializer_list<std::pair<const char*, juce::var>> extra = {})
{
    juce::ValueTree node (type);
    node.setProperty ("id", id, nullptr);
    node.setProperty ("location", location, nullptr);

    for (const auto& [key, value] : extra)
        node.setProperty (key, value, nullptr);

    return node;
}

// The list copies only references to the nodes, and appending gives each node its parent. A
// ValueTree node can have one parent, so pass freshly built nodes and not ones already placed in
// another category.
juce::ValueTree category (const juce::String& name, std::initializer_list<juce::ValueTree> presets)
{
    juce::ValueTree node (name);

    for (const auto& p : presets)
        node.appendChild (p, nullptr);

    return node;
}

// Builds the stored shape of a collection: a root with id and name, and a single child whose
// children are the categories. Nothing is checked here, so tests can also pass names that the
// loader must refuse, such as "" or "..".
juce::MemoryBlock collectionBytes (const juce::String& id, const juce::String& name, std::initializer_list<juce::ValueTree> categories)
{
    juce::ValueTree root ("Collection");
    root.setProperty ("Collection_ID", id, nullptr);
    root.setProperty ("Collection_Name", name, nullptr);
    juce::ValueTree tree ("Collection_PresetTree");

    for (const auto& c : categories)
        tree.appendChild (c, nullptr);

    root.appendChild (tree, nullptr);
    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

// ASSERT_TRUE needs a function returning void, and its failure leaves this helper only: the
// calling test carries on with its next line.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// A file that does not exist gives an empty block, so comparing against expected bytes then fails
// as an ordinary mismatch.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The binary value-tree stream written out by hand: names end with a zero byte; a count is its
    byte count followed by its bytes, lowest first; a value is its size, a type marker and its data. */
struct HandWrittenTree
{
    // The length is counted in UTF-8 bytes, not characters, so accented names come out whole. Like
    // the other writers it returns the object, which lets a chained call read in the order of the
    // bytes.
    HandWrittenTree& name (const juce::String& text)
    {
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return *this;
    }

    // Writes only as many bytes as the number needs: 0 becomes the single byte 00, 8 becomes 01
    // 08, and 300 becomes 02 2c 01. Four value bytes are the most a 32-bit number takes, which
    // with the leading length fills the array of five.
    HandWrittenTree& count (juce::uint32 n)
    {
        juce::uint8 bytes[5] {};
        int used = 0;

        // The pre-increment leaves bytes[0] free for the length, which is known only once the loop
        // has ended.
        for (; n > 0; n >>= 8)
            bytes[++used] = (juce::uint8) (n & 0xff);

        bytes[0] = (juce::uint8) used;
        out.write (bytes, (size_t) used + 1);
        return *this;
    }

    HandWrittenTree& text (const juce::String& value)
    {
        // The two extra bytes are the type marker and the closing zero that name() adds. "soft"
        // has 4 bytes, so its size is 6 and the output is 01 06 05, the four letters, 00.
        count ((juce::uint32) value.getNumBytesAsUTF8() + 2);
        out.writeByte (5);
        return name (value);
    }

    // The size of 5 is one marker byte plus four data bytes, lowest first, whatever the value. The
    // number 3 becomes 01 05 01 03 00 00 00.
    HandWrittenTree& integer (juce::int32 value)
    {
        count (5);
        out.writeByte (1);

        for (int shift = 0; shift < 32; shift += 8)
            out.writeByte ((char) ((juce::uint32) value >> shift));

        return *this;
    }

    // A boolean has no data after its marker; the marker itself tells true (2) from false (3). So
    // the size is 1 and false is written as 01 01 03.
    HandWrittenTree& boolean (bool value)
    {
        count (1);
        out.writeByte (value ? 2 : 3);
        return *this;
    }

    juce::MemoryBlock bytes() const   { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};
} // namespace

//==============================================================================
using PresetLookups = PresetFixture;

// Sets up one preset per way a location can resolve. Warm has its factory file, Cold has only a
// user file although its node names the factory path, Edited has a file in both folders, and Gone
// has none.
TEST_F (PresetLookups, RecordsComeFromNodesWithDefaultsAndFileFallbacks)
{
    const auto factoryWarm = writePreset (factoryRoot(), "Strings/Pads/Warm");
    const auto userCold = writePreset (userRoot(), "Strings/Pads/Cold");
    const auto editedWarm = writePreset (userRoot(), "Strings/Pads/Edited");
    // This factory twin makes Edited the one preset present under both roots, and it is the only
    // row below that expects isEditedFactoryPreset to be true.
    writePreset (factoryRoot(), "Strings/Pads/Edited");
    const auto gone = userRoot().getChildFile ("Strings/Pads/Gone.preset").getFullPathName();

    writeBytes (userRoot().getChildFile ("Strings.presetdb"), collectionBytes ("c1", "Strings", {
        category ("Pads", {
            presetNode ("Warm", "w", factoryWarm.getFullPathName(), { { "presetType", 0 }, { "displayName", "Warm Pad" },
                                                                       { "optionalKeywords", "soft" }, { "isfactorypreset", true } }),
            presetNode ("Cold", "dup", factoryRoot().getChildFile ("Strings/Pads/Cold.preset").getFullPathName()),
            presetNode ("Edited", "e", editedWarm.getFullPathName(), { { "presetType", 5 }, { "bFakeDeleted", true } }),
            presetNode ("Gone", "g", gone),
        }),
        category ("Empty", {}),
        category ("Leads", { presetNode ("A", "a", ""), presetNode ("B", "b", ""), presetNode ("C", "c", "") }),
    }));
    // Reuses the id "dup" that Cold already has in the other collection, which sets up the
    // FindPresetByID check at the end.
    writeBytes (userRoot().getChildFile ("Other.presetdb"), collectionBytes ("c2", "Other", {
        category ("Keys", { presetNode ("Dup", "dup", "") }),
    }));

    auto& db = database();
    db.Load();

    const auto strings = db.GetCollectionIndex ("Strings");
    ASSERT_GE (strings, 0);
    // 4 in Pads, 0 in Empty and 3 in Leads. The count includes the preset flagged as deleted and
    // those without a file.
    EXPECT_EQ (db.GetNumPresetsInCollection (strings), 7);
    EXPECT_EQ (db.GetNumPresetsInCollection (-1), 0);
    EXPECT_EQ (db.GetNumPresets (strings, 1), 0);
    // Indexes are positions among the category's nodes, so "e" is third and gives 2. Names match
    // by exact case, and a category index past the end gives -1 like an unknown name.
    EXPECT_EQ (db.GetPresetIndexByID (strings, 0, "e"), 2);
    EXPECT_EQ (db.GetPresetIndexByName (strings, 0, "Gone"), 3);
    EXPECT_EQ (db.GetPresetIndexByName (strings, 0, "gone"), -1);
    EXPECT_EQ (db.GetPresetIndexByID (strings, 5, "e"), -1);

    // Each row holds the preset's index in Pads and the record expected for it. The index is also
    // streamed into the checks so that a failure names its row.
    struct Case { int preset; juce::String name, location, keywords; int type; bool edited, deleted; };
    const Case cases[] {
        // type 0 reads as 2; the display name wins over the node type
        { 0, "Warm Pad", factoryWarm.getFullPathName(), "soft", 2, false, false },
        // the stored factory file is gone: the user copy of the same name takes its place
        { 1, "Cold", userCold.getFullPathName(), "", 2, false, false },
        { 2, "Edited", editedWarm.getFullPathName(), "", 5, true, true },
        // neither the file nor a user copy nor a factory file: no location
        { 3, "Gone", "", "", 2, false, false },
    };

    for (const auto& c : cases)
    {
        PresetInfo info;
        ASSERT_TRUE (db.GetPresetInfo (strings, 0, c.preset, info)) << c.preset;
        EXPECT_EQ (info.collection, "Strings");
        EXPECT_EQ (info.category, "Pads");
        EXPECT_EQ (info.name, c.name) << c.preset;
        EXPECT_EQ (info.displayName, c.name) << c.preset;
        EXPECT_EQ (info.location, c.location) << c.preset;
        EXPECT_EQ (info.keywords, c.keywords) << c.preset;
        EXPECT_EQ (info.presetType, c.type) << c.preset;
        EXPECT_EQ (info.isEditedFactoryPreset, c.edited) << c.preset;
        EXPECT_EQ (info.isDeletedFactoryPreset, c.deleted) << c.preset;
    }

    PresetInfo untouched;
    untouched.name = "keep";

    // In turn: a negative collection, the category that has no presets, preset 4 where the last
    // valid index is 3, and a collection past the end. A failed lookup must leave the caller's
    // record as it was, which the name "keep" proves after the loop.
    for (auto [c, k, p] : { std::tuple { -1, 0, 0 }, { strings, 1, 0 }, { strings, 0, 4 }, { 99, 0, 0 } })
        EXPECT_FALSE (db.GetPresetInfo (c, k, p, untouched));

    EXPECT_FALSE (db.FindPresetByID ("nope", untouched));
    EXPECT_EQ (untouched.name, "keep");

    // The same id in two collections: the one listed first wins.
    PresetInfo found;
    ASSERT_TRUE (db.FindPresetByID ("dup", found));
    // The test does not assume an order for the two collections. It asks the database for their
    // indexes and expects the hit to come from the lower one.
    EXPECT_EQ (found.collection, db.GetCollectionIndex ("Strings") < db.GetCollectionIndex ("Other") ? "Strings" : "Other");
}

//==============================================================================
using PresetStorage = PresetFixture;

// Each damaged file stands beside one good file, so the test shows both that the bad ones add no
// collection and that they do not stop the good one from loading.
TEST_F (PresetStorage, LoadingSkipsDamagedCollectionFilesAndAlwaysHasUserPresets)
{
    const auto valid = collectionBytes ("c1", "Strings", { category ("Pads", {}) });

    // A tree that announces 2147483647 properties and then ends. A reader that believed the count
    // would loop or allocate for data that is not there.
    juce::MemoryOutputStream bomb;
    bomb.writeString ("Collection");
    bomb.writeCompressedInt (0x7fffffff);

    struct Case { const char* file; juce::MemoryBlock bytes; };
    // The bytes cut from Truncated are the zero ending the name "Pads" and its two zero counts, so
    // the stream stops in the middle of a name. The last two bad files parse as trees but carry an
    // empty name and "..", which must not become collections.
    const Case cases[] {
        { "Empty.presetdb", {} },
        { "Text.presetdb", juce::MemoryBlock ("not a tree at all", 17) },
        { "Truncated.presetdb", juce::MemoryBlock (valid.getData(), valid.getSize() - 3) },
        { "Bomb.presetdb", bomb.getMemoryBlock() },
        { "NoTree.presetdb", [] { juce::MemoryOutputStream o; juce::ValueTree ("Collection").writeToStream (o); return o.getMemoryBlock(); }() },
        { "NoName.presetdb", collectionBytes ("c2", "", { category ("Pads", {}) }) },
        { "Escape.presetdb", collectionBytes ("c3", "..", { category ("Pads", {}) }) },
        { "Good.presetdb", valid },
    };

    for (const auto& c : cases)
        writeBytes (userRoot().getChildFile (c.file), c.bytes);

    auto& db = database();
    db.Load();

    // Sorted before comparing, so the test does not depend on the order in which the collections
    // were loaded.
    juce::StringArray names = collectionNames();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Strings", "User Presets" }));
    // No file was written for "User Presets", so the database made it itself and marks it new,
    // while "Strings" came from disk and is not new.
    EXPECT_TRUE (db.GetCollectionSnapshot (db.GetCollectionIndex ("User Presets")).isNew);
    EXPECT_FALSE (db.GetCollectionSnapshot (db.GetCollectionIndex ("Strings")).isNew);
    EXPECT_TRUE (log.contains ("PresetDB::Load() enter"));
    EXPECT_TRUE (log.contains ("PresetDB::Load() exit"));
}

TEST_F (PresetStorage, SavedCollectionsLoadBackAndEachHalfLeavesTheOtherFileAlone)
{
    writePreset (factoryRoot(), "Strings/Pads/Warm", { "Warm Pad", true, 3, "soft" });
    writePreset (userRoot(), "Mine/Bass/Sub");
    scanOnce();

    // Taken before any further save, this snapshot is what the stored file and the collection
    // loaded by a new database are both measured against.
    const auto stringsBefore = database().GetCollectionSnapshot (database().GetCollectionIndex ("Strings"));
    const auto stringsFile = juce::File (stringsBefore.dbFilePath);
    const auto favourites = userRoot().getChildFile ("Favorites-And-Recents.xml");
    ASSERT_TRUE (stringsFile.existsAsFile());
    EXPECT_FALSE (favourites.exists());   // the scanner saves the collections only

    // The file's root as the format has it: "Collection" with the id and the name, then the tree.
    juce::MemoryBlock bytes;
    stringsFile.loadFileAsData (bytes);
    const auto stored = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (stored.getType().toString(), "Collection");
    // Properties are looked up by position here, because their order is part of the stored form.
    EXPECT_EQ (stored.getPropertyName (0).toString(), "Collection_ID");
    EXPECT_EQ (stored.getPropertyName (1).toString(), "Collection_Name");
    EXPECT_EQ (stored.getProperty ("Collection_ID").toString(), stringsBefore.id);
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_TRUE (stored.getChild (0).isEquivalentTo (stringsBefore.tree));

    // (false, true) writes the favourites and leaves the collection file as it was.
    touch (stringsFile, -60000);
    // Read back from the file after the time was changed, so the comparison holds at whatever
    // precision the file system keeps. Without the shift, a rewrite soon after the first save
    // could carry the same time and go unnoticed.
    const auto stringsTime = stringsFile.getLastModificationTime();
    database().Save (false, true);
    EXPECT_TRUE (log.contains ("PresetDB::Save : saveCollections = false saveRecentsAndFavs = true"));
    EXPECT_EQ (stringsFile.getLastModificationTime(), stringsTime);
    ASSERT_TRUE (favourites.existsAsFile());

    // (true, false) leaves the favourites alone, and a collection file whose bytes would not
    // change too; one that is gone is written again.
    touch (favourites, -60000);
    const auto favouritesTime = favourites.getLastModificationTime();
    database().Save (true, false);
    EXPECT_EQ (favourites.getLastModificationTime(), favouritesTime);
    EXPECT_EQ (stringsFile.getLastModificationTime(), stringsTime);

    // The collection itself has not changed since the last save, so this shows that unchanged
    // content is skipped only while its file exists.
    ASSERT_TRUE (stringsFile.deleteFile());
    database().Save (true, false);
    EXPECT_TRUE (stringsFile.existsAsFile());

    // The next database() call must not find the old records in memory, otherwise the checks below
    // would pass without the file having been read.
    destroyDatabase();
    database().Load();

    const auto again = database().GetCollectionSnapshot (database().GetCollectionIndex ("Strings"));
    EXPECT_EQ (again.id, stringsBefore.id);
    EXPECT_EQ (again.dbFilePath, stringsBefore.dbFilePath);
    EXPECT_TRUE (again.tree.isEquivalentTo (stringsBefore.tree));
    EXPECT_GE (database().GetCollectionIndex ("Mine"), 0);
}

TEST_F (PresetStorage, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    // The 400 letters of keywords make the collection far larger than the 16 bytes the save will
    // be allowed to write.
    writeBytes (userRoot().getChildFile ("Strings.presetdb"), collectionBytes ("c1", "Strings", {
        category ("Pads", { presetNode ("Warm", "w", "", { { "bFakeDeleted", true }, { "optionalKeywords", juce::String::repeatedString ("k", 400) } }) }),
    }));

    auto& db = database();
    db.Load();
    const auto file = userRoot().getChildFile ("Strings.presetdb");
    const auto before = file.loadFileAsString();

    // A change, so that the save has something to write.
    ASSERT_GE (db.GetCategoryIndex (db.GetCollectionIndex ("Strings"), "Keys", true), 0);

    // No file may grow past 16 bytes while the save runs: every write fails as on a full disk.
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which is the case under test. It must be in place before the limit
    // drops.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary process
    // could not raise it again afterwards.
    rlimit tiny { 16, previous.rlim_max };
    ::setrlimit (RLIMIT_FSIZE, &tiny);

    // The limit holds for the whole process, including test output sent to a file, so nothing but
    // the save belongs between the two setrlimit calls.
    db.Save (true, false);

    ::setrlimit (RLIMIT_FSIZE, &previous);
    // The handler goes back only after the limit has, so no write can meet the small limit with
    // the default action active.
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (log.contains ("PresetDB::Save() - could not write " + file.getFullPathName()));
    EXPECT_TRUE (log.contains ("PresetDB::Save() exit"));

    // No temporary is left beside it (the folder's lock file stays, as it always does).
    const auto left = userRoot().findChildFiles (juce::File::findFiles, false, "*");
    // The two are Strings.presetdb and the lock file; the search pattern also matches names that
    // begin with a dot. A third would be a leftover of the failed write.
    EXPECT_EQ (left.size(), 2);
    EXPECT_TRUE (left.contains (userRoot().getChildFile (".presetdb.lock")));
}

TEST_F (PresetStorage, ACollectionFileMatchesTheStoredFormToTheByte)
{
    // JUCE writes a time in ISO form with the local offset, and only an offset of zero gives the
    // "Z" expected below. The object must live until the scan and the checks are done.
    const olvane::test::ScopedTimeZone utc ("UTC0");   // stored times have one spelling
    const auto warm = writePreset (userRoot(), "Strings/Pads/Warm", { "Warm Pad", true, 3, "soft" });
    // Months count from zero and the last argument asks for UTC, so this is 2 January 2024,
    // 03:04:05, stored as "20240102T030405.000Z".
    ASSERT_TRUE (warm.setLastModificationTime (juce::Time (2024, 0, 2, 3, 4, 5, 0, false)));
    scanOnce();

    const auto record = database().GetCollectionSnapshot (database().GetCollectionIndex ("Strings"));
    // The ids are not chosen by the test, so both are read back and put into the expected bytes.
    // Only the form of the collection's id is checked: 32 lowercase hex digits.
    const auto presetID = node ("Strings", "Pads", "Warm").getProperty ("id").toString();
    EXPECT_EQ (record.dbFilePath, userRoot().getChildFile ("Strings.presetdb").getFullPathName());
    EXPECT_EQ (record.id.length(), 32);
    EXPECT_TRUE (record.id.containsOnly ("0123456789abcdef"));

    // After each node name comes its property count, then the properties, then its child count.
    // The root has 2 properties and 1 child, and Warm has 8 properties and no children. A property
    // added, dropped or moved in the stored form has to be changed here too.
    HandWrittenTree expected;
    expected.name ("Collection").count (2)
            .name ("Collection_ID").text (record.id)
            .name ("Collection_Name").text ("Strings")
            .count (1)
            .name ("Collection_PresetTree").count (0).count (1)
            .name ("Pads").count (0).count (1)
            .name ("Warm").count (8)
            .name ("presetType").integer (3)
            .name ("optionalKeywords").text ("soft")
            .name ("id").text (presetID)
            .name ("preset_File_Version").integer (1)
            .name ("displayName").text ("Warm Pad")
            .name ("isfactorypreset").boolean (false)
            .name ("location").text (warm.getFullPathName())
            .name ("file_date").text ("20240102T030405.000Z")
            .count (0);

    EXPECT_EQ (contentOf (juce::File (record.dbFilePath)), expected.bytes());
}

TEST_F (PresetStorage, TheLastUserOfTheSharedDatabaseSavesOnceAndDeletesIt)
{
    writePreset (userRoot(), "Strings/Pads/Warm");

    auto& shared = PresetDB::GetOrCreateShared();
    EXPECT_EQ (&PresetDB::GetOrCreateShared(), &shared);
    EXPECT_EQ (PresetDB::GetShared(), &shared);
    EXPECT_EQ (PresetDB::GetInstance(), &shared);

    shared.AddUser();
    shared.AddUser();
    shared.LoadAndStartScanner();
    // The scan must be over before the log is cleared, so that the save lines found later come
    // from the RemoveUser calls.
    ASSERT_TRUE (olvane::test::EventRecorder::pumpUntil ([&] { return ! shared.IsScanning(); }, 20000));

    const auto favourites = userRoot().getChildFile ("Favorites-And-Recents.xml");
    const juce::String saveLine = "PresetDB::Save : saveCollections = true saveRecentsAndFavs = true";
    log.clear();

    // One of two users leaves: the instance stays, nothing is saved and no favourites file
    // appears.
    shared.RemoveUser();
    EXPECT_EQ (PresetDB::GetShared(), &shared);
    EXPECT_FALSE (log.containsSubstring ("PresetDB::Save"));
    EXPECT_FALSE (favourites.exists());

    // The count reaches zero here, which saves both halves and deletes the database. The reference
    // `shared` must not be used after this line.
    shared.RemoveUser();
    const auto lines = log.getLines();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), saveLine), 1);
    EXPECT_TRUE (favourites.existsAsFile());
    EXPECT_TRUE (userRoot().getChildFile ("Strings.presetdb").existsAsFile());
    EXPECT_EQ (PresetDB::GetShared(), nullptr);
    EXPECT_EQ (PresetDB::GetInstance(), nullptr);
}

//==============================================================================
using PresetFavourites = PresetFixture;

TEST_F (PresetFavourites, TheFileMatchesTheStoredFormToTheByteAndSkippedEntriesLeaveGaps)
{
    const olvane::test::ScopedTimeZone utc ("UTC0");   // stored times have one spelling
    // Deliberately out of order, so the sequence in the file must come from the database's sorting
    // and not from the order of adding.
    const juce::StringArray names { "Pad 10", "Pad 4", "Pad 2", "Pad 3", "Pad 1" };
    const auto idOf = [] (const juce::String& presetName)
    {
        // 28 fixed characters plus the number padded to four digits make an id of 32, so "Pad 10"
        // ends in 0010. The length matters because it decides where the XML lines wrap.
        return "0123456789abcdef0123456789ab" + juce::String (presetName.getTrailingIntValue()).paddedLeft ('0', 4);
    };

    juce::ValueTree pads ("Pads");

    for (const auto& presetName : names)
    {
        const auto file = writePreset (userRoot(), "Strings/Pads/" + presetName);
        pads.appendChild (presetNode (presetName, idOf (presetName), file.getFullPathName(), { { "displayName", presetName } }), nullptr);
    }

    writeBytes (userRoot().getChildFile ("Strings.presetdb"), collectionBytes ("c1", "Strings", { pads }));

    auto& db = database();
    db.Load();

    for (const auto& presetName : names)
        db.SetFavorite (idOf (presetName), true);

    const auto start = juce::Time (2024, 0, 2, 3, 4, 0, 0, false).toMilliseconds();
    juce::int64 now = start;
    // The clock captures `now` by reference, so assigning to the variable moves the database's
    // time. The second recent comes 5006 ms after 03:04:00, which gives 03:04:05.006 and puts Pad
    // 10 ahead of Pad 2.
    db.SetClock ([&now] { return now; });
    db.AddRecent (idOf ("Pad 2"), false);
    now = start + 5006;
    db.AddRecent (idOf ("Pad 10"), false);

    // The favourite at position 3 (Pad 4 in natural order) lost its file: "f4" follows "f2".
    db.WaitForPendingSaves();
    userRoot().getChildFile ("Strings/Pads/Pad 4.preset").deleteFile();
    db.Save (false, true);

    const auto entry = [&] (const juce::String& tag, const juce::String& presetName)
    {
        // JUCE starts a new line once the attributes on the current one pass 60 characters. For
        // Pad 1 the id takes 38, the name 13 and the category 16, 67 in all, so the break falls
        // before collection.
        return "    <" + tag + " id=\"" + idOf (presetName) + "\" name=\"" + presetName + "\" category=\"Pads\"\r\n"
               "        collection=\"Strings\" location=\"" + userRoot().getFullPathName() + "/Strings/Pads/" + presetName + ".preset\"/>\r\n";
    };

    const auto recent = [&] (const juce::String& tag, const juce::String& presetName, const juce::String& time)
    {
        // Here presetID takes 44 characters and timeUsed 32, so the line already breaks after two
        // attributes.
        return "    <" + tag + " presetID=\"" + idOf (presetName) + "\" timeUsed=\"" + time + "\"\r\n"
               "        name=\"" + presetName + "\" category=\"Pads\" collection=\"Strings\" location=\""
               + userRoot().getFullPathName() + "/Strings/Pads/" + presetName + ".preset\"/>\r\n";
    };

    const auto expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "\r\n"
                          "<Stuff>\r\n"
                          "  <Favorites>\r\n"
                          + entry ("f0", "Pad 1") + entry ("f1", "Pad 2") + entry ("f2", "Pad 3") + entry ("f4", "Pad 10")
                          + "  </Favorites>\r\n"
                            "  <RecentPresets>\r\n"
                          + recent ("r0", "Pad 10", "20240102T030405.006Z") + recent ("r1", "Pad 2", "20240102T030400.000Z")
                          + "  </RecentPresets>\r\n"
                            "</Stuff>\r\n";

    juce::MemoryBlock expectedBytes (expected.toRawUTF8(), expected.getNumBytesAsUTF8() + 1);   // with its zero byte
    EXPECT_EQ (contentOf (userRoot().getChildFile ("Favorites-And-Recents.xml")), expectedBytes);
}

TEST_F (PresetFavourites, TheFileKeepsFoundEntriesInItsOwnTextForm)
{
    const auto pad9 = writePreset (userRoot(), "Strings/Pads/Pad 9");
    const auto pad10 = writePreset (userRoot(), "Strings/Pads/Pad 10");
    const auto lead = writePreset (userRoot(), "Strings/Leads/Lead");

    writeBytes (userRoot().getChildFile ("Strings.presetdb"), collectionBytes ("c1", "Strings", {
        category ("Pads", { presetNode ("Pad 10", "p10", pad10.getFullPathName(), { { "displayName", "Pad 10" } }),
                            presetNode ("Pad 9", "p9", pad9.getFullPathName(), { { "displayName", "Pad 9" } }) }),
        category ("Leads", { presetNode ("Lead", "l", lead.getFullPathName(), { { "displayName", "Lead" } }) }),
    }));

    // The entries cover three outcomes: f0 and f2 match by id, f1 has an outdated id but a name,
    // category and collection that exist, and f3 matches nothing. Locations are empty and line
    // ends are plain \n, so the later save has to fill in and rewrite both.
    userRoot().getChildFile ("Favorites-And-Recents.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Stuff>\n"
        "<Favorites>\n"
        "  <f0 id=\"p10\" name=\"Pad 10\" category=\"Pads\" collection=\"Strings\" location=\"\"/>\n"
        "  <f1 id=\"old-id\" name=\"Lead\" category=\"Leads\" collection=\"Strings\" location=\"\"/>\n"
        "  <f2 id=\"p9\" name=\"Pad 9\" category=\"Pads\" collection=\"Strings\" location=\"\"/>\n"
        "  <f3 id=\"gone\" name=\"Gone\" category=\"Pads\" collection=\"Strings\" location=\"\"/>\n"
        "</Favorites>\n"
        "<RecentPresets>\n"
        "  <r0 presetID=\"l\" timeUsed=\"20240102T030405.006Z\"/>\n"
        "  <r1 presetID=\"p9\" timeUsed=\"\"/>\n"
        "  <r2 presetID=\"p10\" timeUsed=\"20240101T000000.000Z\"/>\n"
        "</RecentPresets>\n</Stuff>\n");

    auto& db = database();
    db.Load();

    // Natural order: the numbers compare as numbers; an entry found by name takes the node's id.
    ASSERT_EQ (db.GetNumFavorites(), 3);
    juce::StringArray names;

    for (int i = 0; i < 3; ++i)
    {
        PresetInfo info;
        ASSERT_TRUE (db.GetFavorite (i, info));
        names.add (info.name);
    }

    // Compared as plain text, "Pad 10" would come before "Pad 9", since "1" sorts below "9".
    EXPECT_EQ (names, juce::StringArray ({ "Lead", "Pad 9", "Pad 10" }));
    PresetInfo untouched;
    untouched.name = "keep";
    EXPECT_FALSE (db.GetFavorite (-1, untouched));
    EXPECT_FALSE (db.GetFavorite (3, untouched));
    EXPECT_EQ (untouched.name, "keep");
    ASSERT_EQ (db.GetNumRecents(), 2);   // the empty time is dropped

    // A favourite whose file went is left out when saving, leaving a gap in the numbering.
    pad9.deleteFile();
    // The positions are Lead 0, Pad 9 1 and Pad 10 2. With Pad 9 skipped, the saved tags are f0
    // and f2.
    db.Save (false, true);

    juce::MemoryBlock bytes;
    userRoot().getChildFile ("Favorites-And-Recents.xml").loadFileAsData (bytes);
    ASSERT_GT (bytes.getSize(), 1u);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0);

    // The length leaves out the final zero byte, which belongs to the file but not to the XML
    // text.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Stuff");
    // Parsing and writing again must give the same text, so the file has exactly the layout of
    // JUCE's default XML output.
    EXPECT_EQ (text, xml->toString());

    const auto* favourites = xml->getChildByName ("Favorites");
    ASSERT_NE (favourites, nullptr);
    ASSERT_EQ (favourites->getNumChildElements(), 2);
    EXPECT_EQ (favourites->getChildElement (0)->getTagName(), "f0");
    EXPECT_EQ (favourites->getChildElement (1)->getTagName(), "f2");
    EXPECT_EQ (favourites->getChildElement (0)->getStringAttribute ("id"), "l");
    EXPECT_EQ (favourites->getChildElement (1)->getStringAttribute ("id"), "p10");

    const juce::StringArray attributes { "id", "name", "category", "collection", "location" };

    for (int a = 0; a < attributes.size(); ++a)
        EXPECT_EQ (favourites->getChildElement (1)->getAttributeName (a), attributes[a]);

    EXPECT_EQ (favourites->getChildElement (1)->getStringAttribute ("location"), pad10.getFullPathName());
    EXPECT_EQ (favourites->getChildElement (1)->getStringAttribute ("name"), "Pad 10");

    const auto* recents = xml->getChildByName ("RecentPresets");
    ASSERT_NE (recents, nullptr);
    ASSERT_EQ (recents->getNumChildElements(), 2);
    const auto* first = recents->getChildElement (0);
    EXPECT_EQ (first->getStringAttribute ("presetID"), "l");
    // No time zone is fixed in this test, so the stored spelling may carry another offset. Both
    // sides are parsed and compared as moments.
    EXPECT_EQ (juce::Time::fromISO8601 (first->getStringAttribute ("timeUsed")),
               juce::Time::fromISO8601 ("20240102T030405.006Z"));
    EXPECT_EQ (first->getAttributeName (1), "timeUsed");
    // The entry loaded from r0 had only an id and a time; the collection was filled in from the
    // preset that was found.
    EXPECT_EQ (first->getStringAttribute ("collection"), "Strings");
}

TEST_F (PresetFavourites, EmptyListsWriteABareRootAndHostileFilesGiveEmptyLists)
{
    const auto file = userRoot().getChildFile ("Favorites-And-Recents.xml");
    auto& db = database();
    // Nothing has been written to the folder yet, and both the save and the direct writes below
    // need it to exist.
    userRoot().createDirectory();

    db.Save (false, true);
    const char bareRoot[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Stuff/>\r\n";
    EXPECT_EQ (contentOf (file), juce::MemoryBlock (bareRoot, sizeof (bareRoot)));   // with its zero byte

    // Nesting this deep would exhaust the stack of a parser that calls itself for each level.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // Besides the nesting, the texts hold a favourites list hidden in an entity, an unclosed
    // quote, a processing instruction before text, control characters and nothing at all. The
    // entity must not be expanded into a list.
    const juce::String hostile[] {
        deep,
        "<!DOCTYPE Stuff [<!ENTITY a \"<Favorites><f id='x'/></Favorites>\">]><Stuff>&a;</Stuff>",
        "<Stuff><Favorites x=\"/><a><a><a><a><a><a>",
        "<Stuff> <?p?>x</Stuff>",   // JUCE's parser went round this for ever
        "\x01\x02 not xml",
        "",   // an empty file has no bytes to search, not even a pointer to them
    };

    for (const auto& text : hostile)
    {
        file.replaceWithText (text);
        db.LoadFavoritesAndRecents();
        EXPECT_EQ (db.GetNumFavorites(), 0);
        EXPECT_EQ (db.GetNumRecents(), 0);
    }
}

TEST_F (PresetFavourites, AFileCutAnywhereReadsAsDamagedNeverPastItsEnd)
{
    // The name is "Pad été" in UTF-8 bytes, where é is c3 a9. The letter t is no hex digit, so it
    // ends the escape before it.
    writePreset (userRoot(), juce::String::fromUTF8 ("Strings/Pads/Pad \xc3\xa9t\xc3\xa9"));
    scanOnce();
    auto& db = database();
    const auto id = node ("Strings", "Pads", juce::String::fromUTF8 ("Pad \xc3\xa9t\xc3\xa9")).getProperty ("id").toString();
    db.SetFavorite (id, true);
    ASSERT_EQ (db.GetNumFavorites(), 1);
    // The setter leads to a save that runs later. It has to be finished before the file is read,
    // and it must not overwrite the shortened files written in the loop.
    db.WaitForPendingSaves();

    // JUCE writes the accents as character references; another program may write them raw.
    const auto file = userRoot().getChildFile ("Favorites-And-Recents.xml");
    const auto written = file.loadFileAsString();
    ASSERT_TRUE (written.contains ("&#233;"));
    const auto raw = written.replace ("&#233;", juce::String::fromUTF8 ("\xc3\xa9"));
    juce::MemoryBlock whole (raw.toRawUTF8(), raw.getNumBytesAsUTF8() + 1);
    // Confirms that the raw accent bytes really are in the block; without them no cut could fall
    // inside a character.
    ASSERT_NE (std::memchr (whole.getData(), 0xc3, whole.getSize()), nullptr);

    // Every length: each read has exactly its own bytes, so a read past them is one the
    // sanitizer sees. Inside the accent the text is not UTF-8; before the root's end it is no
    // document.
    const auto complete = (size_t) raw.toStdString().find ("</Stuff>") + 8;

    // Starts at 1 and ends with the full file. From `complete` on, only the line end and the zero
    // byte can be missing, and the favourite must load without them; any shorter file must give an
    // empty list.
    for (size_t size = 1; size <= whole.getSize(); ++size)
    {
        file.replaceWithData (whole.getData(), size);
        db.LoadFavoritesAndRecents();
        EXPECT_EQ (db.GetNumFavorites(), size >= complete ? 1 : 0) << size;
    }
}
