// Collections arriving as zip archives: the layout checks, the proposed name, user and factory
// imports with a real scanner, and archives that must change nothing.
#include "PresetFixture.h"
#include "StallingFile.h"

#include "StallingDisk.h"
#include "support/TestZip.h"

#include <thread>

using olvane::test::PresetFixture;
using olvane::test::StallingFile;
using olvane::test::TestZip;

namespace
{
// Compared whole with the error that ValidatePresetZip hands back, so a new wording there needs
// the same change here.
const juce::String structureError = "Zip file has incorrect folder structure for presets! Ensure that the category folders "
                                    "are at the top level of the zip file. Presets should be in the category folders.";
const juce::String noPresetsError = "Could not find any presets in the imported zip file with file extension 'preset'.";

// Archives are dropped into a "drops" folder under the temporary home, which everything() leaves
// out. A test can therefore write its archive after taking the list of files and still expect the
// same list once an import was refused.
struct PresetImport : PresetFixture
{
    /** What the preset manager writes: a binary value tree named after the preset. */
    static juce::MemoryBlock presetBytes (const juce::String& name)
    {
        juce::ValueTree tree ("main");
        tree.setProperty ("presetName", name, nullptr);
        tree.setProperty ("presetType", 2, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** Entry content: a preset for names holding ".preset", else the name as text. */
    static juce::MemoryBlock contentFor (const juce::String& entryName)
    {
        // A name ending in a slash is a folder entry and carries no bytes.
        if (entryName.endsWithChar ('/'))
            return {};

        // Looks for ".preset" anywhere in the name, case-sensitively: "Pack/Keys/Soft.preset.bak"
        // gets real preset bytes too, under the name "Soft.preset", so an import that leaves it
        // out does so by its name and not by its content. "Keys/Loud.PRESET" gets plain text. A
        // name without a slash is kept whole before the extension is cut: "Deep.preset" gives
        // "Deep".
        if (entryName.contains (".preset"))
            return presetBytes (entryName.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false));

        return { entryName.toRawUTF8(), entryName.getNumBytesAsUTF8() };
    }

    /** An archive written by JUCE's own builder, entries in the given order. */
    juce::File builderZip (const juce::String& fileName, const juce::StringArray& names)
    {
        juce::ZipFile::Builder builder;

        // The builder takes ownership of each stream, and the stream is told to keep its own copy
        // of the bytes, because the block from contentFor is gone before writeToStream reads them.
        for (const auto& name : names)
            builder.addEntry (new juce::MemoryInputStream (contentFor (name), true), 6, name, juce::Time::getCurrentTime());

        auto file = root.home().getChildFile ("drops").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        // JUCE opens an existing file for appending, so a test gives each archive built here a
        // name of its own. The stream is flushed as it goes out of scope, before the caller opens
        // the file.
        juce::FileOutputStream out (file);
        EXPECT_TRUE (builder.writeToStream (out, nullptr));
        return file;
    }

    /** An archive written byte by byte, hostile ones included. */
    juce::File testZip (const juce::String& fileName, const TestZip& zip)
    {
        auto file = root.home().getChildFile ("drops").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        const auto bytes = zip.bytes();
        // Replaces an earlier file of that name, so a loop may write the same archive again, as
        // the refused archives are for the user and the factory pass.
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** Every file and folder below the temporary machine except the dropped archives, with sizes. */
    juce::StringArray everything() const
    {
        juce::StringArray list;

        // Hidden entries are listed as well, so a staging folder left behind by an import shows up
        // as a difference.
        for (const auto& entry : juce::RangedDirectoryIterator (root.root(), true, "*", juce::File::findFilesAndDirectories))
            if (! entry.getFile().getFullPathName().contains ("/drops"))
                list.add (entry.getFile().getRelativePathFrom (root.root()) + " " + juce::String (entry.getFileSize()));

        // The order in which a directory is walked is not fixed; only sorted lists can be
        // compared.
        list.sort (false);
        return list;
    }

    juce::StringArray relativeFiles (const juce::File& folder) const
    {
        // Folders are not listed, and a folder that does not exist gives an empty list just as an
        // empty one does.
        juce::StringArray list;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            list.add (file.getRelativePathFrom (folder));

        // Sorted without regard to case, which the expected lists depend on: "readme.txt" comes
        // before "Rooms/Hall.preset" because e sorts before o, while a case-sensitive sort would
        // put the capital R first.
        list.sort (true);
        return list;
    }
};
} // namespace

//==============================================================================
TEST_F (PresetImport, TheFirstPresetEntryDecidesTheLayoutAndTheCountCoversAll)
{
    struct Case
    {
        const char* zipName;
        juce::StringArray entries;
        bool valid;
        int count;
        juce::String error, proposedName;
    };

    // "Bass/Deep.preset" has no collection folder, so the proposed name comes from the zip's own
    // name; with "Pack/Bass/Deep.preset" it is the top folder, and "My.Pack" is cut at its dot. In
    // "Top.zip" the first preset lies outside any category, so the archive is invalid although the
    // two after it are well placed, and all 3 are counted. In "Four.zip" the first preset is one
    // folder too deep, yet the name still comes from the second entry.
    const Case cases[] {
        { "Deep Bass.zip", { "Bass/Deep.preset" }, true, 1, {}, "Deep Bass" },
        { "Outer.zip", { "Pack/", "Pack/Bass/", "readme.txt", "Pack/Bass/Deep.preset", "Pack/Keys/Soft.preset" }, true, 2, {}, "Pack" },
        { "Dotted.zip", { "My.Pack/Bass/Deep.preset" }, true, 1, {}, "My" },
        { "Top.zip", { "Deep.preset", "Bass/Deep.preset", "Bass/Sub.preset" }, false, 3, structureError, "Top" },
        { "Four.zip", { "A/B/C/Deep.preset", "Pack/Bass/Deep.preset" }, false, 2, structureError, "Pack" },
        { "Text.zip", { "Bass/readme.txt" }, false, 0, noPresetsError, {} },
    };

    auto& db = database();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zipName);
        const auto zip = builderZip (c.zipName, c.entries);
        // Neither value is a possible result, so a call that leaves the error or the count unset
        // fails the checks. A valid archive has to clear the error.
        juce::String error = "stale";
        int count = -1;

        EXPECT_EQ (db.ValidatePresetZip (zip.getFullPathName(), error, count), c.valid);
        EXPECT_EQ (count, c.count);
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (db.GetZipCollectionName (zip.getFullPathName()), c.proposedName);
    }

    // Bytes that are no archive, an archive whose preset's name is no UTF-8 text (JUCE's zip
    // reader kept it, and its path code went round for ever), and no file at all hold no presets.
    const auto junk = root.home().getChildFile ("drops/junk.zip");
    junk.replaceWithText ("not a zip");
    TestZip::Entry overlong { "placeholder", juce::MemoryBlock ("x", 1) };
    // The byte C0 never occurs in valid UTF-8. The raw bytes are set apart from the placeholder so
    // that no string conversion can alter them on the way into the archive.
    overlong.nameBytes = "Bass/\xc0\xaf.preset";
    const auto notText = testZip ("overlong.zip", TestZip().add (overlong));

    for (const auto& path : { junk.getFullPathName(), notText.getFullPathName(),
                              root.home().getChildFile ("drops/missing.zip").getFullPathName() })
    {
        juce::String error;
        int count = -1;
        EXPECT_FALSE (db.ValidatePresetZip (path, error, count));
        EXPECT_EQ (count, 0);
        EXPECT_EQ (error, noPresetsError);
    }
}

TEST_F (PresetImport, AUserImportTakesPresetFilesIntoTheCollectionsCategoryFolders)
{
    struct Case
    {
        const char* collection;
        juce::StringArray entries;
        bool hasCollectionFolder;
    };

    // Both archives end up as the same two files. The "Pack" folder inside the first is not
    // repeated below the collection's own folder, "Loud.PRESET" is left out for its case, and
    // "Soft.preset.bak" because the extension has to come last.
    const Case cases[] {
        { "Pack", { "Pack/", "Pack/Bass/Deep.preset", "Pack/Keys/Soft.preset", "Pack/readme.txt", "Pack/Keys/Loud.PRESET",
                    "Pack/Keys/Soft.preset.bak" }, true },
        { "Mine", { "Bass/Deep.preset", "readme.txt", "Keys/Soft.preset", "Keys/Loud.PRESET" }, false },
    };

    // Already listed before the imports and checked again after both: restarting the scanner must
    // not lose a collection that no import touched.
    writePreset (userRoot(), "Older/Pads/Warm");
    scanOnce();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.collection);
        log.clear();

        const auto zip = builderZip (juce::String (c.collection) + ".zip", c.entries);
        ASSERT_TRUE (database().ImportCollection (zip, c.collection, false));

        const auto folder = userRoot().getChildFile (c.collection);
        EXPECT_EQ (relativeFiles (folder), juce::StringArray ({ "Bass/Deep.preset", "Keys/Soft.preset" }));
        EXPECT_TRUE (log.contains ("PresetDB::ImportCollection - enter ( " + juce::String (c.collection) + " ) "));
        EXPECT_TRUE (log.contains ("PresetDB::ImportCollection zip contains collection = "
                                   + juce::String (c.hasCollectionFolder ? "true" : "false")));
        EXPECT_TRUE (log.contains ("PresetDB::ImportCollection - Extracted to folder : " + folder.getFullPathName()));
        EXPECT_FALSE (log.containsSubstring ("failed to unzip"));

        // The queued folder is read by the restarted scanner.
        waitForScanner();
        EXPECT_EQ (presetNames (c.collection, "Bass"), juce::StringArray ({ "Deep" }));
        EXPECT_EQ (presetNames (c.collection, "Keys"), juce::StringArray ({ "Soft" }));
    }

    EXPECT_EQ (presetNames ("Older", "Pads"), juce::StringArray ({ "Warm" }));
}

TEST_F (PresetImport, AFactoryImportReplacesTheCollectionsFactoryFolderWithTheWholeArchive)
{
    // The same collection exists in both roots, so the test can tell replacing the factory folder
    // from touching the user's presets of that name.
    writePreset (factoryRoot(), "Spaces/Old/Gone");
    writePreset (userRoot(), "Spaces/Mine/Kept");
    scanOnce();
    ASSERT_EQ (presetNames ("Spaces", "Old"), juce::StringArray ({ "Gone" }));

    const auto zip = builderZip ("Spaces.zip", { "Rooms/Hall.preset", "readme.txt" });
    log.clear();
    ASSERT_TRUE (database().ImportCollection (zip, "Spaces", true));

    const auto folder = factoryRoot().getChildFile ("Spaces");
    EXPECT_EQ (relativeFiles (folder), juce::StringArray ({ "readme.txt", "Rooms/Hall.preset" }));
    EXPECT_TRUE (log.contains ("PresetDB::ImportCollection [factory] - Extracted to folder " + folder.getFullPathName()));

    // The factory nodes went with their files; the scanner puts in the new ones, user presets stay.
    EXPECT_FALSE (node ("Spaces", "Old", "Gone").isValid());
    waitForScanner();
    EXPECT_EQ (presetNames ("Spaces", "Rooms"), juce::StringArray ({ "Hall" }));
    EXPECT_EQ (presetNames ("Spaces", "Mine"), juce::StringArray ({ "Kept" }));

    // An empty archive leaves an empty folder.
    const auto empty = testZip ("Empty.zip", TestZip());
    ASSERT_TRUE (database().ImportCollection (empty, "Spaces", true));
    // Checked apart from the file list, which would be empty for a missing folder too.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (relativeFiles (folder).isEmpty());
    EXPECT_TRUE (log.contains ("PresetDB::ImportCollection [factory] - Collection is empty, not extracting to "
                               + folder.getFullPathName()));
}

TEST_F (PresetImport, ArchivesThatEscapeOrCannotBeUnpackedWriteNothingAndAnswerFalse)
{
    const auto preset = PresetImport::presetBytes ("x");
    TestZip::Entry link { "Bass/Link.preset", juce::MemoryBlock ("/etc/passwd", 11) };
    // The POSIX mode of a symbolic link; such an entry's content is the path it points to, here 11
    // bytes long.
    link.unixMode = 0120777;

    struct Case { const char* name; TestZip zip; };
    // "parent" and "link" begin with a good entry, so an import that checked entries one at a time
    // while unpacking would already have written Fine.preset. "Bass/../../../x.preset" goes one
    // folder down and three up, ending two levels above where it started.
    const Case refused[] {
        { "parent", TestZip().add ("Bass/Fine.preset", preset).add ("../../x.preset", preset) },
        { "inner-parent", TestZip().add ("Bass/../../../x.preset", preset) },
        { "parent-folder", TestZip().add ("../Bass/x.preset", preset) },
        { "absolute", TestZip().add ("/tmp/olvane-escape/Bass/x.preset", preset) },
        { "backslashes", TestZip().add ("Bass\\..\\..\\..\\x.preset", preset) },
        { "link", TestZip().add ("Bass/Fine.preset", preset).add (link) },
        { "bomb", TestZip().add (TestZip::Entry { "Bass/Big.preset", preset, false, 0100644, 0x7fffffffu }) },
    };

    writePreset (factoryRoot(), "Spaces/Rooms/Hall");
    writePreset (userRoot(), "Spaces/Mine/Kept");
    auto& db = database();
    db.Load();
    // Taken after Load, so whatever loading writes is already in the list and cannot be mistaken
    // for a trace of an import.
    const auto before = everything();

    for (const auto& c : refused)
    {
        for (const auto isFactory : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (isFactory ? " factory" : " user"));
            log.clear();

            EXPECT_FALSE (db.ImportCollection (testZip (juce::String (c.name) + ".zip", c.zip), "Spaces", isFactory));
            EXPECT_EQ (everything(), before);
            EXPECT_TRUE (log.containsSubstring ("PresetDB::ImportCollection - refused archive, nothing imported: "));
        }
    }

    // This path lies outside the temporary machine, where everything() does not look, so it needs
    // a check of its own.
    EXPECT_FALSE (juce::File ("/tmp/olvane-escape").exists());

    // An entry whose bytes do not match its checksum stops the unpack: false, said so, and the
    // collection stays as it was, the presets unpacked before it included.
    const auto damaged = testZip ("damaged.zip", TestZip()
                                                     .add ("Rooms/Good.preset", preset)
                                                     .add (TestZip::Entry { "Rooms/Bad.preset", preset, true, 0100644, {}, 0x1234u }));
    log.clear();
    EXPECT_FALSE (db.ImportCollection (damaged, "Spaces", true));
    EXPECT_TRUE (log.contains ("PresetDB::ImportCollection  - failed to unzip - but restarting thread"));
    EXPECT_EQ (everything(), before);

    // Both imports are expected to log the same failure; without clearing, the first one's entry
    // would satisfy the second check.
    log.clear();
    EXPECT_FALSE (db.ImportCollection (damaged, "Spaces", false));
    EXPECT_TRUE (log.contains ("PresetDB::ImportCollection  - failed to unzip - but restarting thread"));
    EXPECT_EQ (everything(), before);

    // A user import that finds no preset file has nothing to import.
    log.clear();
    // The text file holds real preset bytes, so it is the name that decides. The answer is false,
    // but nothing went wrong while unpacking, hence no such entry in the log.
    EXPECT_FALSE (db.ImportCollection (testZip ("text.zip", TestZip().add ("Bass/readme.txt", preset)), "Texts", false));
    EXPECT_FALSE (userRoot().getChildFile ("Texts").exists());
    EXPECT_FALSE (log.containsSubstring ("failed to unzip"));
}

TEST_F (PresetImport, ANameThatIsNoFolderNameIsRefusedAndDeletesNothing)
{
    writePreset (factoryRoot(), "Spaces/Rooms/Hall");
    writePreset (userRoot(), "Spaces/Mine/Kept");
    auto& db = database();
    db.Load();
    const auto before = everything();
    const auto zip = builderZip ("Pack.zip", { "Bass/Deep.preset" });

    // Joined to a preset root, "" and "." mean the root itself and ".." its parent. A factory
    // import replaces the folder it is given, so accepting one of these would take every other
    // collection with it.
    for (const auto* name : { "", ".", "..", "///" })
    {
        for (const auto isFactory : { false, true })
        {
            SCOPED_TRACE (juce::String (name).quoted() + (isFactory ? " factory" : " user"));
            EXPECT_FALSE (db.ImportCollection (zip, name, isFactory));
            EXPECT_EQ (everything(), before);
        }
    }
}

TEST_F (PresetImport, AScannerThatWillNotStopLeavesEveryFolderAsItWas)
{
    writePreset (factoryRoot(), "Spaces/Rooms/Hall");
    StallingFile stall (database(), userRoot().getChildFile ("Mine/Bass/Stall.preset"));
    ASSERT_TRUE (stall.created);

    // The stalled read outlasts every wait of the imports.
    auto& db = database();
    // The import waits only 100 ms for the scanner to stop, while the grace period of ten minutes
    // far outlasts the test.
    db.SetScannerStopTimeout (100);
    db.SetScannerGracePeriod (600000);
    db.LoadAndStartScanner();
    ASSERT_TRUE (stall.waitForReader());

    const auto before = everything();
    const auto zip = builderZip ("Spaces.zip", { "Rooms/New.preset" });

    // The first refused import leaves the scanner held in its read, so the second pass meets the
    // same running thread and must report it again.
    for (const auto isFactory : { false, true })
    {
        log.clear();
        EXPECT_FALSE (db.ImportCollection (zip, "Spaces", isFactory));
        EXPECT_TRUE (log.contains ("PresetDB::ImportCollection thread was running - stopping stopped result:false"));
        EXPECT_EQ (everything(), before);
    }

    // Let go before waiting, since the scanner cannot finish while its read is held.
    stall.release();
    waitForScanner();
}

TEST_F (PresetImport, AnImportWaitsForARunningScanToStopThenHasItRescan)
{
    writePreset (factoryRoot(), "Spaces/Rooms/Hall");
    StallingFile stall (database(), userRoot().getChildFile ("Mine/Bass/Stall.preset"));
    ASSERT_TRUE (stall.created);

    auto& db = database();
    db.LoadAndStartScanner();
    ASSERT_TRUE (stall.waitForReader());

    // The scanner is let go while the import waits for it: both threads really run at once.
    std::thread releaser ([&]
    {
        // An upper limit of 20 s: if the import never logs its start, the file is released all the
        // same, so that neither the scanner nor the join below waits for ever.
        const auto until = juce::Time::getMillisecondCounter() + 20000;

        while (! log.containsSubstring ("PresetDB::ImportCollection - enter") && juce::Time::getMillisecondCounter() < until)
            std::this_thread::yield();

        stall.release();
    });

    const auto zip = builderZip ("Spaces.zip", { "Rooms/New.preset" });
    const auto imported = db.ImportCollection (zip, "Spaces", true);
    // Joined before anything is checked: destroying a thread that is still joinable ends the whole
    // program, so no assertion may leave the test before this. That is why the import's answer is
    // kept in a variable first.
    releaser.join();

    EXPECT_TRUE (imported);
    waitForScanner();
    EXPECT_EQ (presetNames ("Spaces", "Rooms"), juce::StringArray ({ "New" }));
    EXPECT_FALSE (log.containsSubstring ("failed to unzip"));
}

TEST_F (PresetImport, AnImportOnAStalledFolderGivesUpInTimeAndChangesNothing)
{
    writePreset (factoryRoot(), "Spaces/Old/Gone");
    scanOnce();
    // Each case loads a database of its own and destroys it at the end, so the short disk timeout
    // and the call given up in one case are not carried into the next.
    destroyDatabase();
    const auto userPack = builderZip ("Pack.zip", { "Bass/Deep.preset", "Keys/Soft.preset" });
    const auto factoryPack = builderZip ("Spaces.zip", { "Rooms/Hall.preset" });
    // Has to match the name the import gives its staging folder. With another name the second case
    // would hold no call, and the check that the stall is still holding would fail.
    const auto staging = userRoot().getChildFile (".Pack.importing");

    // Held at the move into place, or at a preset's unpacking.
    struct Case { const char* what; juce::File zip, stalled; const char* name; bool factory; };
    const Case cases[] {
        { "a user pack's move", userPack, userRoot().getChildFile ("Pack"), "Pack", false },
        { "a user pack's unpacking", userPack, staging.getChildFile ("Keys/Soft.preset"), "Pack", false },
        { "a factory pack's move", factoryPack, factoryRoot().getChildFile ("Spaces"), "Spaces", true },
    };

    // Every file but the hidden staging folders a given-up import leaves (the next scanner run
    // removes them).
    const auto unstaged = [this]
    {
        auto list = everything();

        // Runs from the end, so removing an entry does not shift those still to be visited.
        for (int i = list.size(); --i >= 0;)
            if (list[i].contains (".importing"))
                list.remove (i);

        return list;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        database().Load();
        // Set after Load, so that loading itself does not run under the short bound.
        database().SetDiskTimeout (givenUpBoundMs);
        const auto files = unstaged();
        const auto names = collectionNames();
        const auto spaces = database().GetCollectionSnapshot (database().GetCollectionIndex ("Spaces")).tree;

        {
            olvane::test::StallingDisk stall (database(), c.stalled);
            const auto started = juce::Time::getMillisecondCounter();
            EXPECT_FALSE (database().ImportCollection (c.zip, c.name, c.factory));
            EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
            // Still held after the import has returned: the import gave up on the call rather than
            // outlasting it. The 10 s allowed above leave room for a loaded machine.
            EXPECT_TRUE (stall.holding());
        }

        // Once the held call went on alone and ended, nothing changed on disk nor in the trees.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return database().HasFactoryFile ("Spaces"); }, 5000));
        // Compared only after the wait above, because a call let go late could still move or write
        // files after the import had answered false.
        EXPECT_EQ (unstaged(), files);
        EXPECT_EQ (collectionNames(), names);
        EXPECT_TRUE (database().GetCollectionSnapshot (database().GetCollectionIndex ("Spaces")).tree.isEquivalentTo (spaces));
        destroyDatabase();
    }
}
