/*
 * Runs a headless preset manager against temporary preset roots and checks what its saves and
 * loads leave on disk, in the lists and in the current preset. A test usually writes files with
 * the fixture's helpers, calls scan() so that the database lists them, and then acts through
 * manager(). Loads and list updates end on the message loop, so tests pump it with settle(),
 * settleChecks() or deliverQueued() before they read the result. The two fixture aliases only
 * group the tests into saving and loading. Some tests change state that outlives a statement, such
 * as the process's file size limit, the current logger or the framework switches, and put it back
 * themselves.
 */
#include "PresetManagerFixture.h"
#include "StallingDisk.h"

#include "framework/modular/patch/CableMgr.h"
#include "framework/presets/PresetFiles.h"
#include "store/ZTInternet.h"

#include <atomic>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace olvane::test;

namespace
{
using PresetManagerSaving = PresetManagerFixture;
using PresetManagerLoading = PresetManagerFixture;

// Keeps the children in tree order, so comparing the result with a StringArray checks the order of
// the sections as well as their presence.
juce::StringArray presetManagerFileChildren (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (const auto& child : tree)
        names.add (child.getType().toString());

    return names;
}

// Lists names in the order the properties were stored, so a test notices a property that moved as
// well as one added or lost.
juce::StringArray presetManagerFileProperties (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}

/** Files may grow no further than `bytes` while it lives: writes beyond fail as on a full disk. */
struct PresetManagerFileSizeLimit
{
    // The limit holds for the whole process, so anything else that writes a file meanwhile is
    // capped too; keep the scope around the one call under test. SIGXFSZ would end the process by
    // default. Ignored, it lets the write fail with an error instead, which is why the handler is
    // set before the limit drops.
    explicit PresetManagerFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit keeps its value, because an unprivileged
        // process could not raise it again in the destructor.
        rlimit limit { bytes, saved.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~PresetManagerFileSizeLimit()
    {
        // The reverse of the constructor: the limit goes back up before the signal gets its old
        // handler, so no write can meet the low limit with the fatal default in force.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

// Leaves location empty. Callers fill it from GetUserPresetFile() before saving, and SavePreset()
// then updates the record it is given, so later lines can use its presetID or its changed
// location.
PresetInfo presetManagerUserPreset (const juce::String& category, const juce::String& name, const juce::String& keywords = {})
{
    PresetInfo info;
    info.collection = "User Presets";
    info.category = category;
    info.name = info.displayName = name;
    info.keywords = keywords;
    info.presetType = 2;
    return info;
}
} // namespace

//==============================================================================
TEST_F (PresetManagerSaving, AFileIsMainWithItsPropertiesThenPdMpeMappingsUnderLegalNames)
{
    scan();
    EventRecorder store;
    ZTInternet::getInstance()->addActionListener (&store);

    // Both names hold a character that is dropped on disk: "Bass/Sub" becomes the folder BassSub,
    // not two nested folders, and "Lead: 2" becomes "Lead 2.preset". The spelling with the colon
    // survives in the presetName property, which is where the display name checked below can still
    // come from.
    auto info = presetManagerUserPreset ("Bass/Sub", "Lead: 2", "round low");
    info.location = manager().GetUserPresetFile (info.collection, info.category, info.name, false);
    EXPECT_EQ (juce::File (info.location), userRoot().getChildFile ("User Presets/BassSub/Lead 2.preset"));
    ASSERT_TRUE (manager().SavePreset (info, true, true));
    EXPECT_TRUE (store.waitFor ("saved_preset"));
    ZTInternet::getInstance()->removeActionListener (&store);

    const auto tree = olvane::presets::ReadValueTreeFile (juce::File (info.location), 64);
    EXPECT_EQ (tree.getType().toString(), "main");
    EXPECT_EQ (presetManagerFileProperties (tree),
               juce::StringArray ({ "preset_File_Version", "presetName", "presetType", "optionalKeywords", "standaloneTempo" }));
    EXPECT_EQ ((int) tree["preset_File_Version"], 1);
    EXPECT_EQ (tree["presetName"].toString(), "Lead: 2");
    EXPECT_EQ (presetManagerFileChildren (tree), juce::StringArray ({ "pd", "mpe", "mappings" })) << "no cable manager";

    EXPECT_EQ (manager().GetCurrentPreset().location, info.location);
    EXPECT_EQ (manager().GetCurrentCategoryName (false), "BassSub") << "listed as its folder is named";
    EXPECT_EQ (manager().GetPresetDisplayNameAt (manager().GetCurrentPresetIndex()), "Lead: 2");
    EXPECT_TRUE (listed ("<Recent>").contains ("Lead: 2"));
}

TEST_F (PresetManagerSaving, AnInstanceWithCablesWritesThemBeforeTheMappings)
{
    auto& switches = prefs().GetFrameworkSwitches();
    // A copy to put back at the end, since switches is a reference and the change below is seen by
    // whatever else reads these settings.
    const auto savedSwitches = switches;
    switches.HasCables = true;
    CableMgrFactory cableFactory;
    auto seams = makeSeams();
    seams.cableLayers = &cableFactory;
    // The core is replaced before the first call to manager(), because a PresetManager is given
    // core.get() when it is made and would be left with a pointer to the destroyed core. The new
    // core has its own GuiManager, so Initialize() has to be called again as in the fixture's
    // constructor.
    core = std::make_unique<ZTCore> (seams);
    gui().Initialize();
    ASSERT_NE (dynamic_cast<CableMgr*> (core->GetCableMgr()), nullptr);

    scan();
    auto info = presetManagerUserPreset ("Patches", "Wired");
    info.location = manager().GetUserPresetFile (info.collection, info.category, info.name, false);
    ASSERT_TRUE (manager().SavePreset (info, true, true));

    const auto tree = olvane::presets::ReadValueTreeFile (juce::File (info.location), 64);
    EXPECT_EQ (presetManagerFileChildren (tree), juce::StringArray ({ "pd", "mpe", "cables", "mappings" }));
    EXPECT_TRUE (loadFile (info.location));

    // The same order as in the fixture's destructor: the service pointer goes first, then the
    // managers that were given the core, then the core. The switches are restored only when the
    // instance with cables is gone. A plain core is made last because the fixture's destructor
    // still calls gui(), which dereferences core.
    gui().SetPresetService (nullptr);
    managers.clear();
    core.reset();
    switches = savedSwitches;
    core = std::make_unique<ZTCore> (makeSeams());
}

TEST_F (PresetManagerSaving, AFailedWriteAnswersFalseKeepingTheOldFileAndItsEntry)
{
    scan();
    auto info = presetManagerUserPreset ("Bass", "Deep", "first");
    info.location = manager().GetUserPresetFile (info.collection, info.category, info.name, false);
    ASSERT_TRUE (manager().SavePreset (info, true, true));
    const auto file = juce::File (info.location);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Copied after the first save, so it carries the same presetID and location and the second
    // save aims at the existing file and entry.
    auto changed = info;
    changed.keywords = "second, and a good deal longer than the first";
    bool saved = true;

    {
        // No preset fits in 16 bytes: the property name preset_File_Version alone takes 19. The
        // block ends right after the save, so the checks below run with the normal limit again.
        const PresetManagerFileSizeLimit full (16);
        saved = manager().SavePreset (changed, true, true);
    }

    EXPECT_FALSE (saved);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);

    PresetInfo entry;
    ASSERT_TRUE (shared().FindPresetByID (info.presetID, entry));
    EXPECT_EQ (entry.keywords, "first");
    EXPECT_EQ (listed ("Bass"), juce::StringArray ("Deep"));
    // Hidden files are counted too, as the search does not ask to skip them, so a leftover
    // temporary with a leading dot would make this 2.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary left behind";
}

TEST_F (PresetManagerSaving, WithoutUpdatingTheDatabaseOnlyTheFileIsWritten)
{
    writePreset (userRoot(), "User Presets/Bass/Deep");
    scan();
    ASSERT_TRUE (loadListed ("Bass", "Deep"));
    const auto current = manager().GetCurrentPreset();
    const auto recents = listed ("<Recent>");
    const auto all = listed ("<All Presets>");

    auto session = presetManagerUserPreset ("Bass", "LastSession");
    session.location = root.applicationData().getChildFile ("LastSession.preset").getFullPathName();
    // The second argument is the one that asks for the database update; false here must leave the
    // current preset, the recents and the lists as they were.
    ASSERT_TRUE (manager().SavePreset (session, false, true));
    // Delivers whatever the save may have queued before the comparison; without it a late list
    // update would arrive after the checks and go unnoticed.
    deliverQueued();

    EXPECT_TRUE (juce::File (session.location).existsAsFile());
    EXPECT_EQ (manager().GetCurrentPreset().presetID, current.presetID);
    EXPECT_EQ (manager().GetCurrentPreset().location, current.location);
    EXPECT_EQ (listed ("<Recent>"), recents);
    EXPECT_EQ (listed ("<All Presets>"), all);
}

TEST_F (PresetManagerSaving, ResavingAFactoryPresetWritesTheUserCopyOnly)
{
    const auto factoryFile = writePreset (factoryRoot(), "Pack/Keys/Grand");
    juce::MemoryBlock factoryBytes;
    factoryFile.loadFileAsData (factoryBytes);
    scan();

    const auto userFile = userRoot().getChildFile ("Pack/Keys/Grand.preset");
    // The last argument lets an existing factory file win. With true, Grand resolves to the
    // factory file, while Nowhere, which exists in neither root, falls back to the user path. With
    // false, the answer for Grand is the user path although only the factory file exists.
    EXPECT_EQ (manager().GetUserPresetFile ("Pack", "Keys", "Grand", true), factoryFile.getFullPathName());
    EXPECT_EQ (manager().GetUserPresetFile ("Pack", "Keys", "Grand", false), userFile.getFullPathName());
    EXPECT_EQ (manager().GetUserPresetFile ("Pack", "Keys", "Nowhere", true),
               userRoot().getChildFile ("Pack/Keys/Nowhere.preset").getFullPathName());

    ASSERT_TRUE (loadListed ("Keys", "Grand"));
    int answers = 0;
    bool hasOriginal = false;
    manager().CurrentPresetHasFactoryOriginal ([&] (bool has) { ++answers; hasOriginal = has; });
    EXPECT_EQ (answers, 0) << "answered on the message thread once the disk did";
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return answers == 1; }));
    EXPECT_TRUE (hasOriginal);
    auto current = manager().GetCurrentPreset();
    ASSERT_EQ (current.location, factoryFile.getFullPathName());
    // The record goes in with the factory location and comes back with the user one, and with
    // isEditedFactoryPreset set. It is a copy of the current preset, so the list entry is read
    // separately below.
    ASSERT_TRUE (manager().SavePreset (current, true, true));

    EXPECT_EQ (current.location, userFile.getFullPathName());
    EXPECT_TRUE (current.isEditedFactoryPreset);
    // The list learns about the edited copy from a file check that answers later, so the entry is
    // read only after the checks have ended.
    settleChecks();
    PresetInfo listedCopy;
    manager().GetPresetInfoAt (manager().GetCurrentPresetIndex(), listedCopy);
    EXPECT_EQ (listedCopy.location, userFile.getFullPathName());
    EXPECT_TRUE (listedCopy.isEditedFactoryPreset) << "the list knows it is an edited copy";
    EXPECT_TRUE (userFile.existsAsFile());
    juce::MemoryBlock after;
    factoryFile.loadFileAsData (after);
    EXPECT_EQ (after, factoryBytes);
}

TEST_F (PresetManagerSaving, ASaveOnAStalledFolderGivesUpInTimeAndNeverLandsLater)
{
    scan();
    auto saved = presetManagerUserPreset ("Bass", "Deep", "first");
    saved.location = manager().GetUserPresetFile (saved.collection, saved.category, saved.name, false);
    ASSERT_TRUE (manager().SavePreset (saved, true, true));
    const auto file = juce::File (saved.location);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    auto fresh = presetManagerUserPreset ("Pads", "Wide");
    fresh.location = manager().GetUserPresetFile (fresh.collection, fresh.category, fresh.name, false);
    const auto newFolder = juce::File (fresh.location).getParentDirectory();

    // Held at the folder a new category's save makes, or at the file a save replaces.
    struct Case { const char* what; juce::File stalled; PresetInfo preset; };
    auto changed = saved;
    changed.keywords = "second";
    const Case cases[] { { "a new folder", newFolder, fresh }, { "an existing file", file, changed } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto preset = c.preset;

        {
            // A short timeout keeps the wait for the held call brief. The stall lives until the
            // end of this block, and leaving the block lets the abandoned call go on.
            manager().SetDiskTimeout (500);
            StallingDisk stall (manager(), c.stalled);

            // The message thread is back while the call has not ended: held, or not there yet.
            EXPECT_FALSE (manager().SavePreset (preset, true, true));
            EXPECT_TRUE (! stall.waitForArrival (0) || stall.holding());
            EXPECT_TRUE (log.contains ("SavePreset() - the write did not end in time and is abandoned: " + juce::File (preset.location).getFullPathName()));

            // The disk is stalled: the next save does not wait for it again.
            auto other = presetManagerUserPreset ("Leads", "Other");
            // Neither case stalls the Leads folder, so this refusal comes from the earlier call
            // that has not ended, not from the folder being saved to.
            other.location = manager().GetUserPresetFile (other.collection, other.category, other.name, false);
            EXPECT_FALSE (manager().SavePreset (other, true, true));
            EXPECT_TRUE (log.contains ("PresetManager - a disk call reached a folder where an earlier one has not ended; it gives up"));
            EXPECT_FALSE (juce::File (other.location).exists());
        }

        // Let go, the abandoned call ends without making the folder or replacing the file.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            // The temporary for a replaced preset stands beside it under a name starting with
            // .Deep.preset.tmp-, so the loop runs until none is left before the old bytes are
            // compared.
            return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".Deep.preset.tmp-*").isEmpty();
        }));
        EXPECT_FALSE (newFolder.exists());
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
        PresetInfo entry;
        ASSERT_TRUE (shared().FindPresetByID (saved.presetID, entry));
        EXPECT_EQ (entry.keywords, "first");
        EXPECT_TRUE (listed ("Pads").isEmpty());

        // Once it has ended, saves land again.
        manager().SetDiskTimeout (5000);
        manager().SetDiskHook (nullptr);
        // A save is refused while the abandoned call is still ending, so it is tried again on each
        // turn of the loop until one is accepted.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().SavePreset (preset, true, true); }));
        EXPECT_TRUE (juce::File (preset.location).existsAsFile());
        EXPECT_TRUE (listed (preset.category).contains (preset.displayName));

        // Resets the state for the next round. Saving the first record again brings back the
        // keywords "first", and before is read anew to match that file. Deleting the new folder
        // and scanning takes Wide off the list; otherwise the next round would find the folder
        // present and Pads not empty.
        ASSERT_TRUE (manager().SavePreset (saved, true, true));
        before.reset();
        ASSERT_TRUE (file.loadFileAsData (before));
        ASSERT_TRUE (newFolder.deleteRecursively());
        scan();
    }
}

//==============================================================================
TEST_F (PresetManagerLoading, TheArrowsWrapAroundTheCategory)
{
    for (int i = 1; i <= 5; ++i)
        writePreset (userRoot(), "User Presets/Pads/Pad " + juce::String (i));

    scan();
    manager().SelectCategory ("Pads");

    struct Case { int start; int step; int expected; };
    // With five presets at 0 to 4, a step up from 4 wraps to 0 and a step down from 0 wraps to 4.
    // A start of -1 means no current preset, and there a step down gives the first preset, not the
    // last. From 2, a step up is simply 3.
    const Case cases[] = { { 4, 1, 0 }, { 0, -1, 4 }, { -1, -1, 0 }, { 2, 1, 3 } };

    for (const auto& c : cases)
    {
        if (c.start < 0)
            manager().ResetToNewPreset();
        else
            ASSERT_TRUE (manager().LoadPresetAtIndex (c.start));

        // Needed before the step, because a load still in progress makes the manager refuse the
        // next one.
        settle();
        manager().LoadAdjacentPreset (c.step);
        settle();
        EXPECT_EQ (manager().GetCurrentPresetIndex(), c.expected) << c.start << " " << c.step;
        EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Pad " + juce::String (c.expected + 1));
    }
}

TEST_F (PresetManagerLoading, ALoadInProgressRefusesAnother)
{
    for (const auto* name : { "One", "Two" })
        writePreset (userRoot(), juce::String ("User Presets/Bass/") + name);

    scan();
    manager().SelectCategory ("Bass");
    // Checked as the load answers, before the message loop served its deferred finish.
    bool answered = false;
    // The true asks for a deferred finish, so the callback runs with the file applied but
    // IsLoading() still true. That is the moment in which each other way to load must be refused.
    ASSERT_TRUE (manager().LoadPresetFile (userRoot().getChildFile ("User Presets/Bass/One.preset").getFullPathName(), true,
                                           [&] (bool loaded, bool)
    {
        answered = true;
        EXPECT_TRUE (loaded);
        ASSERT_TRUE (manager().IsLoading()) << "the finish waits for the message loop";

        EXPECT_FALSE (manager().LoadPresetAtIndex (1));
        EXPECT_FALSE (manager().LoadPresetFile (userRoot().getChildFile ("User Presets/Bass/Two.preset").getFullPathName(), false, {}));
        juce::MemoryInputStream stream (juce::MemoryBlock(), false);
        EXPECT_FALSE (manager().LoadPresetFromStream (stream, false));
    }));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return answered; }));
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "One");

    settle();
    EXPECT_TRUE (manager().LoadPresetAtIndex (1));
    settle();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Two");
}

TEST_F (PresetManagerLoading, TheStandaloneTempoIsTakenOnlyFrom1To450)
{
    scan();
    struct Case { double stored; double expected; };
    // The order matters, as a refused tempo leaves the one before it. 60 is loaded first because
    // it differs from the default of 120, so 500 and 0.5 still giving 60 shows they were ignored
    // rather than reset. 450 and 1 show that both ends of the range are included.
    const Case cases[] = { { 60.0, 60.0 }, { 500.0, 60.0 }, { 0.5, 60.0 }, { 450.0, 450.0 }, { 1.0, 1.0 } };

    for (const auto& c : cases)
    {
        const auto file = writeTree (root.applicationData().getChildFile ("tempo.preset"), presetTree ("Tempo", c.stored));
        EXPECT_TRUE (loadFile (file.getFullPathName()));
        EXPECT_EQ (core->GetStandaloneTempo(), c.expected) << c.stored;
    }

    manager().ResetToNewPreset();
    EXPECT_EQ (core->GetStandaloneTempo(), 120.0);
    EXPECT_EQ (manager().GetCurrentPresetIndex(), -1);
    EXPECT_EQ (manager().GetCurrentPreset().location, "");
}

TEST_F (PresetManagerLoading, AFileWithoutPdIsNotTakenAndLeavesMPECleared)
{
    scan();
    // The range is 12 both in the live mapping and, through SaveToValueTree() below, in the file.
    // The 48 expected afterwards can therefore come from neither: a refused file still resets the
    // MPE state.
    mpe().SetPitchBendRange (12, false, false);

    auto tree = presetTree ("No Module State", 120.0, false);
    juce::ValueTree mpeTree ("mpe");
    mpe().SaveToValueTree (mpeTree);
    tree.getChildWithName ("mpe").copyPropertiesAndChildrenFrom (mpeTree, nullptr);
    const auto file = writeTree (root.applicationData().getChildFile ("nopd.preset"), tree);

    EXPECT_FALSE (loadFile (file.getFullPathName()));
    EXPECT_EQ (manager().GetCurrentPreset().location, "");
    EXPECT_EQ (mpe().GetPitchBendRange(), 48) << "cleared, not loaded from the file";
}

TEST_F (PresetManagerLoading, AnUnlistedFileSetsTheLocationButNoIndex)
{
    writePreset (userRoot(), "User Presets/Bass/Deep");
    scan();
    ASSERT_TRUE (loadListed ("Bass", "Deep"));

    const auto file = writeTree (root.applicationData().getChildFile ("elsewhere.preset"), presetTree ("Elsewhere"));
    EXPECT_TRUE (loadFile (file.getFullPathName()));
    EXPECT_EQ (manager().GetCurrentPreset().location, file.getFullPathName());
    EXPECT_EQ (manager().GetCurrentPresetIndex(), -1);

    // Calls the handler directly, as a database update would, which makes the manager look up its
    // current preset again. The unlisted file must stay current and not give way to Deep, the
    // listed preset loaded earlier.
    manager().actionListenerCallback (Events::pdbUpdateEverything);
    EXPECT_EQ (manager().GetCurrentPreset().location, file.getFullPathName()) << "not taken for the preset before it";
}

TEST_F (PresetManagerLoading, AChangedSoundAsksBeforeAnotherPresetLoads)
{
    for (const auto* name : { "One", "Two" })
        writePreset (userRoot(), juce::String ("User Presets/Bass/") + name);

    scan();
    ASSERT_TRUE (loadListed ("Bass", "One"));
    options().askToSave = true;
    gui().MarkDirty();

    // Answers false because the question is put instead of the load, so there is nothing to settle
    // and One stays current. With askToSave off, the same call below goes through although the
    // sound is still marked dirty, and the load clears that mark.
    EXPECT_FALSE (manager().LoadPresetAtIndex (1));
    EXPECT_TRUE (log.containsSubstring ("MsgDlg: Save Changes?. Body => Would you like to save your work before proceeding?"));
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "One");

    options().askToSave = false;
    EXPECT_TRUE (manager().LoadPresetAtIndex (1));
    settle();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Two");
    EXPECT_FALSE (gui().IsDirty());
}

TEST_F (PresetManagerLoading, DamagedOrCraftedFilesLoadNothing)
{
    scan();
    juce::MemoryOutputStream good;
    presetTree ("Good").writeToStream (good);

    // A tree claiming two billion properties, and one nested far deeper than any preset.
    juce::MemoryOutputStream manyProperties;
    // These are the first two fields of ValueTree's binary form, the type name and the property
    // count. The stream ends there, so a reader going by the count would look for 2147483647
    // properties that do not follow.
    manyProperties.writeString ("main");
    manyProperties.writeCompressedInt (0x7fffffff);

    juce::ValueTree deep ("main");
    auto node = deep;

    // ValueTree reads children by recursion, one call for each level, so depth alone can exhaust
    // the stack. The nodes are named pd so that the file is not refused merely for lacking that
    // section.
    for (int i = 0; i < 5000; ++i)
    {
        juce::ValueTree child ("pd");
        node.appendChild (child, nullptr);
        node = child;
    }

    juce::MemoryOutputStream deepBytes;
    deep.writeToStream (deepBytes);

    // In order: a good tree cut in half, bytes that are no tree, the huge count, the deep nesting
    // and an empty file. The length of the second is given because it contains a zero byte.
    const juce::MemoryBlock blobs[] = {
        juce::MemoryBlock (good.getData(), good.getDataSize() / 2),
        juce::MemoryBlock ("\xff\xfe\x00garbage", 10),
        manyProperties.getMemoryBlock(),
        deepBytes.getMemoryBlock(),
        juce::MemoryBlock(),
    };

    for (const auto& blob : blobs)
    {
        const auto file = root.applicationData().getChildFile ("bad.preset");
        file.replaceWithData (blob.getData(), blob.getSize());
        EXPECT_FALSE (loadFile (file.getFullPathName())) << blob.getSize();
        EXPECT_EQ (manager().GetCurrentPreset().location, "");
        // A refused file must also end the loading state, or each later load would be turned away
        // as one too many.
        EXPECT_FALSE (manager().IsLoading());
    }

    EXPECT_FALSE (loadFile (root.applicationData().getChildFile ("missing.preset").getFullPathName()));
}

TEST_F (PresetManagerLoading, ALoadWritesOnlyChangedFilesAndNotOnTheMessageThread)
{
    for (int c = 0; c < 3; ++c)
        writePreset (userRoot(), "Col" + juce::String (c) + "/Pads/P" + juce::String (c));

    scan();

    // A file written as a temporary and renamed over the old one gets a new inode even when its
    // bytes are the same, so an unchanged number shows the file was not replaced. A file that
    // cannot be read gives -1.
    const auto inode = [] (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64) info.st_ino : (juce::int64) -1;
    };

    const auto collectionFiles = userRoot().findChildFiles (juce::File::findFiles, false, "*.presetdb");
    ASSERT_EQ (collectionFiles.size(), 4);
    std::map<juce::String, juce::int64> before;

    for (const auto& f : collectionFiles)
        before[f.getFileName()] = inode (f);

    // Which thread writes the files the load asks for.
    struct SaveThreads : juce::Logger
    {
        // Runs on the thread that logs, so the thread asking here is the one doing the save. The
        // counters are atomic because saves may log from a background thread.
        void logMessage (const juce::String& line) override
        {
            if (line.startsWith ("PresetDB::Save :"))
                (juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere)++;
        }

        std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    } saves;

    juce::Logger::setCurrentLogger (&saves);
    const auto loaded = loadListed ("Pads", "P1");
    // Background saves must end while this logger is still current, or their lines would go to the
    // other log and be missed in the count.
    shared().WaitForPendingSaves();
    juce::Logger::setCurrentLogger (&log);

    // Asserted only after the fixture's logger is back, since a failed ASSERT returns at once and
    // would leave the current logger pointing at the destroyed local.
    ASSERT_TRUE (loaded);
    EXPECT_EQ (saves.onMessageThread.load(), 0);
    EXPECT_EQ (saves.elsewhere.load(), 1);

    // The recent preset is in the favourites file; no collection changed, none was written.
    EXPECT_TRUE (userRoot().getChildFile ("Favorites-And-Recents.xml").loadFileAsString().contains (manager().GetCurrentPreset().presetID));

    for (const auto& f : collectionFiles)
        EXPECT_EQ (inode (f), before[f.getFileName()]) << f.getFileName();
}
