/*
 * Checks how the preset database turns names and paths into collections, categories and files on
 * disk, without running a scan. Each test runs on its own fixture object, puts files or folders
 * under factoryRoot() and userRoot() where it needs them, then calls the database directly and
 * compares indexes, paths, stored preferences and log lines. Within a test the steps share one
 * database, so their order matters: an added collection stays for the lines that follow. The last
 * test instead hands the database zips built in memory.
 */
#include "PresetFixture.h"

#include "catalog/ZipUnpacker.h"
#include "support/TestZip.h"

using olvane::test::PresetFixture;

namespace
{
juce::String sep()   { return juce::File::getSeparatorString(); }

/** A zip with one entry per name, in order, opened as the import opens one. */
struct OpenedZip
{
    explicit OpenedZip (const juce::StringArray& entries)
        : bytes (archiveOf (entries))
    {
        // An ASSERT_ macro cannot be used in a constructor, so a failed Open() is recorded and the
        // test goes on.
        EXPECT_TRUE (unpacker.Open().wasOk());
    }

    // Static, because the initialiser list calls it before the object's members exist. The bodies
    // are one byte long since only the names and their order matter.
    static juce::MemoryBlock archiveOf (const juce::StringArray& entries)
    {
        olvane::test::TestZip zip;

        for (const auto& name : entries)
            zip.add (name, juce::MemoryBlock ("x", 1));

        return zip.bytes();
    }

    // The declaration order is the construction order: the stream reads these bytes in place
    // (false means no copy) and the unpacker reads the stream, so bytes must come first and be
    // destroyed last.
    const juce::MemoryBlock bytes;
    juce::MemoryInputStream stream { bytes, false };
    olvane::catalog::ZipUnpacker unpacker { stream };
};
} // namespace

using PresetFolders = PresetFixture;

TEST_F (PresetFolders, TheUserFolderSettingRefusesTheFactoryFolderAndFallsBackToTheDefault)
{
    auto& db = database();
    const auto factory = factoryRoot().getFullPathName();
    // Creates the factory root as well, so the refusals below concern real folders and not missing
    // ones.
    factoryRoot().getChildFile ("Strings").createDirectory();

    const auto chosen = root.root().getChildFile ("My Presets");
    chosen.createDirectory();
    const auto plainFile = root.makeFile ("notAFolder.txt", "x");

    // Written to the preferences directly, as a recognisable value that a refused call must leave
    // alone.
    prefs().SetUserPresetFolder ("/stored/before");

    struct Case { juce::String path; bool accepted; const char* logLine; juce::String stored; };
    // The refused rows come first because they expect the seeded value, which the first accepted
    // row overwrites. The factory folder is recognised in another letter case and with a trailing
    // separator. A missing folder or a plain file is still accepted, but the default folder is
    // stored in its place; a real folder is stored with a separator added.
    const Case cases[] {
        { "", false, nullptr, "/stored/before" },
        { factory.toUpperCase(), false, "Error: Cannot set user preset path to the factory preset folder!", "/stored/before" },
        { factory + sep(), false, "Error: Cannot set user preset path to the factory preset folder!", "/stored/before" },
        { factory + sep() + "Strings", false, "Error: Cannot set user preset folder to be inside of the factory preset folder!", "/stored/before" },
        { chosen.getFullPathName(), true, nullptr, chosen.getFullPathName() + sep() },
        { root.root().getChildFile ("missing").getFullPathName(), true, nullptr, PresetDB::GetDefaultUserPresetFolder() },
        { plainFile.getFullPathName(), true, nullptr, PresetDB::GetDefaultUserPresetFolder() },
    };

    for (const auto& c : cases)
    {
        // Without this, the line logged for one refused row would still be there for the next
        // row's check.
        log.clear();
        EXPECT_EQ (db.SetUserPresetFolder (c.path), c.accepted) << c.path;
        EXPECT_EQ (prefs().GetUserPresetFolder(), c.stored) << c.path;

        // The seed never went through the database, so its own folder is compared only after an
        // accepted call.
        if (c.accepted)
        {
            EXPECT_EQ (db.GetUserPresetFolder(), c.stored) << c.path;
        }

        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (log.contains (c.logLine)) << c.path;
        }
        else
        {
            EXPECT_TRUE (log.getLines().isEmpty()) << c.path;
        }
    }

    // Never started: setting the folder starts no scan.
    EXPECT_FALSE (db.IsScanning());
}

TEST_F (PresetFolders, CollectionsAreFoundByExactNameOrByFolderName)
{
    auto& db = database();
    const auto drums = db.AddCollection ("Drums");
    // The semicolon is dropped for the folder name, which makes it "AB", while the collection
    // keeps its full name.
    const auto ab = db.AddCollection ("A;B");

    // Lookup by name is case-sensitive.
    EXPECT_EQ (db.GetCollectionIndex ("drums"), -1);
    EXPECT_EQ (db.GetCollectionIndex ("Drums"), drums);
    EXPECT_EQ (db.AddCollection ("Drums"), drums);
    // "A:B" also shortens to "AB", so it finds the collection "A;B" by its folder and adds
    // nothing; the count below stays at two.
    EXPECT_EQ (db.FindOrAddCollectionFolder ("A:B"), ab);
    EXPECT_EQ (db.GetNumCollections(), 2);
    EXPECT_EQ (db.GetCollectionName (7), "");

    const auto record = db.GetCollectionSnapshot (ab);
    EXPECT_EQ (record.folderName, "AB");
    EXPECT_EQ (record.dbFilePath, userRoot().getChildFile ("AB.presetdb").getFullPathName());
    EXPECT_TRUE (record.id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (record.id.length(), 32);
    EXPECT_TRUE (record.isNew);
    // Adding a collection creates its folder at once.
    EXPECT_TRUE (userRoot().getChildFile ("AB").isDirectory());

    // The folder-keyed road names the file after the whole legal name.
    const auto shortened = db.FindOrAddCollectionFolder ("Keys?");
    EXPECT_EQ (db.GetCollectionSnapshot (shortened).dbFilePath, userRoot().getChildFile ("Keys.presetdb").getFullPathName());

    // Removal takes the record and its file, never the folder.
    userRoot().getChildFile ("Drums.presetdb").replaceWithText ("x");
    // An unknown name removes nothing: the three are "Drums", "A;B" and "Keys?".
    db.RemoveCollection ("nothing");
    EXPECT_EQ (db.GetNumCollections(), 3);
    db.RemoveCollection ("Drums");
    EXPECT_EQ (db.GetCollectionIndex ("Drums"), -1);
    // Removal closes the gap, so "A;B" moves from index 1 to 0. An index taken before a removal,
    // such as ab, must be looked up again.
    EXPECT_EQ (db.GetCollectionIndex ("A;B"), 0);
    EXPECT_FALSE (userRoot().getChildFile ("Drums.presetdb").exists());
    EXPECT_TRUE (userRoot().getChildFile ("Drums").isDirectory());
}

TEST_F (PresetFolders, NamesThatAreNoFolderNameMakeNoCollectionOrCategory)
{
    auto& db = database();

    // These are empty, stand for a folder itself or its parent, or consist of a character that
    // cannot be in a folder name.
    for (const auto* name : { "", ".", "..", "/", "?" })
    {
        EXPECT_EQ (db.AddCollection (name), -1) << name;
        EXPECT_EQ (db.FindOrAddCollectionFolder (name), -1) << name;
    }

    EXPECT_EQ (db.GetNumCollections(), 0);
    // Adding a collection creates folders, so a missing user root shows that the names were
    // refused before the disk was touched.
    EXPECT_FALSE (userRoot().exists());

    const auto c = db.AddCollection ("Strings");

    // Asked for with the create flag set, so the refusal comes from the name: these would point at
    // the collection folder itself, outside it, or two levels below it.
    for (const auto* name : { "", "..", "../../etc", "a/b" })
        EXPECT_EQ (db.GetCategoryIndex (c, name, true), -1) << name;

    EXPECT_EQ (db.GetNumCategories (c), 0);
}

TEST_F (PresetFolders, CategoriesAreFoundOrAppended)
{
    auto& db = database();
    const auto c = db.AddCollection ("Strings");

    // The last argument decides whether a missing category is appended; false only looks it up.
    EXPECT_EQ (db.GetCategoryIndex (c, "Pads", false), -1);
    EXPECT_EQ (db.GetNumCategories (c), 0);
    EXPECT_EQ (db.GetCategoryIndex (c, "Pads", true), 0);
    EXPECT_EQ (db.GetCategoryIndex (c, "Leads", true), 1);
    EXPECT_EQ (db.GetCategoryIndex (c, "Pads", true), 0);
    EXPECT_EQ (db.GetCategoryName (c, 1), "Leads");

    for (int invalid : { -1, 5 })
    {
        EXPECT_EQ (db.GetCategoryIndex (invalid, "Pads", true), -1);
        EXPECT_EQ (db.GetNumCategories (invalid), 0);
        EXPECT_EQ (db.GetCategoryName (invalid, 0), "");
        EXPECT_EQ (db.GetCategoryUserFolder (invalid, 0), "");
    }

    const auto collectionFolder = userRoot().getChildFile ("Strings");
    EXPECT_EQ (db.GetCategoryUserFolder (c, 1), collectionFolder.getChildFile ("Leads").getFullPathName());
    // A bad category index falls back to the collection's folder, whereas a bad collection index
    // gives an empty path.
    EXPECT_EQ (db.GetCategoryUserFolder (c, 9), collectionFolder.getFullPathName());
}

TEST_F (PresetFolders, PathRulesTellFactoryFilesAndTheirUserCopies)
{
    auto& db = database();
    // A preset sits at collection/category/name below its root, and a user copy has the same
    // relative path as its factory file. "Loose" has no category level, which is why it does not
    // count as a factory preset below.
    const auto factoryFile = writePreset (factoryRoot(), "Strings/Pads/Warm");
    const auto userCopy = writePreset (userRoot(), "Strings/Pads/Warm");
    const auto userOnly = writePreset (userRoot(), "Strings/Pads/Mine");
    const auto direct = writePreset (factoryRoot(), "Strings/Loose");

    EXPECT_TRUE (db.IsFactoryPresetLocation (factoryFile.getFullPathName()));
    EXPECT_TRUE (db.HasFactoryCounterpart (factoryFile.getFullPathName()));
    // A factory file is its own counterpart.
    EXPECT_EQ (db.GetFactoryCounterpartPath (factoryFile.getFullPathName()), factoryFile.getFullPathName());

    EXPECT_FALSE (db.IsFactoryPresetLocation (userCopy.getFullPathName()));
    EXPECT_EQ (db.GetFactoryCounterpartPath (userCopy.getFullPathName()), factoryFile.getFullPathName());
    // The counterpart must exist: no factory file matches "Mine", so the path is empty.
    EXPECT_EQ (db.GetFactoryCounterpartPath (userOnly.getFullPathName()), "");
    EXPECT_FALSE (db.HasFactoryCounterpart (userOnly.getFullPathName()));

    EXPECT_FALSE (db.IsFactoryPresetLocation (direct.getFullPathName()));
    EXPECT_FALSE (db.IsFactoryPresetLocation (""));
    EXPECT_FALSE (db.IsFactoryPresetLocation ("relative/Factory Presets/a/b/c.preset"));

    // The opposite mapping: the part below the factory root is placed under the user root.
    EXPECT_EQ (db.GetUserPathForPreset (factoryFile.getFullPathName()), userCopy.getFullPathName());
    EXPECT_TRUE (db.IsUserPresetLocation (userCopy.getFullPathName()));
    EXPECT_FALSE (db.IsUserPresetLocation (factoryFile.getFullPathName()));

    EXPECT_TRUE (db.FactoryFileExists ("Strings/Pads/Warm.preset"));
    EXPECT_FALSE (db.FactoryFileExists ("Strings/Pads/Cold.preset"));
    // A path that climbs out of the factory root is no factory file.
    EXPECT_FALSE (db.FactoryFileExists ("../Presets/Strings/Pads/Mine.preset"));
}

TEST_F (PresetFolders, AZipCarriesItsCollectionFolderWhenItsFirstPresetHasThreeComponents)
{
    auto& db = database();

    struct Case { juce::StringArray entries; bool expected; };
    // Only the first preset entry decides, and other files are passed over. In the first row
    // readme.txt is skipped and Strings/Pads/Warm.preset has three components, so the answer is
    // true despite the shorter path after it; the second row has the short path first and gives
    // false. Four components, or no preset at all, also give false.
    const Case cases[] {
        { { "readme.txt", "Strings/Pads/Warm.preset", "Pads/Cold.preset" }, true },
        { { "Pads/Warm.preset", "Strings/Pads/Cold.preset" }, false },
        { { "Warm.preset" }, false },
        { { "A/B/C/Warm.preset" }, false },
        { { "readme.txt" }, false },
    };

    for (const auto& c : cases)
    {
        const OpenedZip zip (c.entries);
        EXPECT_EQ (db.ZipHasCollectionFolder (zip.unpacker), c.expected) << c.entries.joinIntoString (",");
    }
}
