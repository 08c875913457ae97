// The controller mapping manager: scopes, loading, unlearning with undo, the undo step's list
// edits and the controllers files.
#include "MappingFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/modular/midi/ControllerMappingUndo.h"
#include "support/OtherUser.h"

namespace olvane::test
{
// Checks the list of controller mappings against the three places it is carried to: value trees,
// the undo manager and the controllers files. Most tests fill the list with addThree(), whose
// order matters because a saved child is named after its position in the list. Files are read back
// as binary value trees, and one that is missing or unreadable gives an invalid tree with no
// children. A controllers file is written only after the same session has read it, so tests that
// expect a write call LoadControllersFile() first. The new plugins' file is also written by the
// deferred update that settle() lets run.
struct MappingManagerTest : MappingTest
{
    /** [global CC 1 on the knob, preset note 60 on the slider, preset key A on the toggle]. */
    void addThree()
    {
        mapping().AddMappingFromData (midiRecord (cc (1, 1, 0), "knob", true));
        mapping().AddMappingFromData (midiRecord (noteOn (1, 60, 100), "slider", false));
        mapping().AddMappingFromData (keyRecord ('A', "toggle", false));
    }

    juce::StringArray childNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (const auto& child : tree)
            names.add (child.getType().toString());

        return names;
    }

    juce::StringArray savedNames (int scope)
    {
        juce::ValueTree tree ("mappings");
        mapping().SaveMappings (tree, scope);
        return childNames (tree);
    }

    static juce::ValueTree readTree (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }
};

TEST_F (MappingManagerTest, ScopesChooseWhatIsSavedUnderTheListIndex)
{
    addThree();

    // Scope 0 saves the preset mappings, 1 the global ones and 2 both, while 7 selects nothing.
    // The number in a name is the position in the whole list, so the preset save starts at c_1
    // rather than c_0.
    EXPECT_EQ (savedNames (0), juce::StringArray ({ "c_1", "c_2" }));
    EXPECT_EQ (savedNames (1), juce::StringArray ({ "c_0" }));
    EXPECT_EQ (savedNames (2), juce::StringArray ({ "c_0", "c_1", "c_2" }));
    EXPECT_TRUE (savedNames (7).isEmpty());

    // An inert mapping is listed but never saved; its index is skipped.
    juce::ValueTree inert ("c_0");
    inert.setProperty ("controlName", "gone", nullptr);
    juce::ValueTree withInert ("mappings");
    withInert.appendChild (inert, nullptr);
    mapping().LoadMappings (withInert, false);
    ASSERT_EQ (mapping().GetNumMappings(), 4);
    EXPECT_EQ (savedNames (2), juce::StringArray ({ "c_0", "c_1", "c_2" }));
}

TEST_F (MappingManagerTest, LoadingAppendsWithoutDuplicateCheckAndClearingKeepsGlobalAndInert)
{
    addThree();
    juce::ValueTree stored ("mappings");
    mapping().SaveMappings (stored, 2);
    const auto records = mapping().GetMappingRecords();

    // Called with false this removes the global mapping as well, unlike the preset change further
    // down.
    mapping().ClearMappings (false);
    EXPECT_EQ (mapping().GetNumMappings(), 0);

    mapping().LoadMappings (stored, false);
    mapping().LoadMappings (stored, false);
    const auto twice = mapping().GetMappingRecords();
    ASSERT_EQ (twice.size(), 6u);

    // The second load repeats the first in the same order, so entry 4 is compared with record 1,
    // the slider's note.
    for (size_t i = 0; i < twice.size(); ++i)
        EXPECT_EQ (twice[i], records[i % 3]) << i;

    // A preset change: the preset mappings go, global and inert ones stay.
    juce::ValueTree inert ("mappings");
    inert.appendChild (juce::ValueTree ("c_9").setProperty ("controlName", "gone", nullptr)
                                              .setProperty ("isGlobal", false, nullptr), nullptr);
    mapping().LoadMappings (inert, false);
    // An empty tree adds nothing, so just the removal shows. Of seven entries, the two slider and
    // two toggle mappings go; the two global knob mappings and the inert one stay, although the
    // inert one is marked as not global.
    mapping().LoadMappings (juce::ValueTree ("mappings"), true);

    const auto kept = mapping().GetMappingRecords();
    ASSERT_EQ (kept.size(), 3u);
    EXPECT_EQ (kept[0], records[0]);
    EXPECT_EQ (kept[1], records[0]);
    EXPECT_EQ (kept[2].type, MappingData::none);
}

TEST_F (MappingManagerTest, UnlearnAllIsOneUndoStep)
{
    addThree();
    const auto records = mapping().GetMappingRecords();
    undo().clearUndoHistory();

    // Answers the confirmation directly, without showing a dialog. The handler opens the
    // transaction itself, as the description checked below shows.
    instance->core.GetGuiManager()->DialogAnswered ("unlearnall", true, {});
    EXPECT_EQ (mapping().GetNumMappings(), 0);
    EXPECT_EQ (undo().getUndoDescription(), "Unlearn MIDI");

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (mapping().GetMappingRecords(), records);
    // Nothing is left to undo, so all three removals were in the one transaction. The comparison
    // above also shows that the order of the list came back.
    EXPECT_FALSE (undo().canUndo());

    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (mapping().GetNumMappings(), 0);
}

// With two mappings on one control, unlearning takes the earlier one, and the description then
// follows the one that is left.
TEST_F (MappingManagerTest, UnlearnControlRemovesItsFirstMappingOnly)
{
    const auto first = midiRecord (cc (1, 20, 0), "knob");
    const auto second = midiRecord (cc (1, 21, 0), "knob");
    mapping().AddMappingFromData (first);
    mapping().AddMappingFromData (second);

    undo().beginNewTransaction ("Unlearn MIDI");
    mapping().UnlearnControl (control ("knob"));
    EXPECT_EQ (mapping().GetMappingRecords(), std::vector<MappingData> { second });
    EXPECT_EQ (mapping().GetMappingDescription (control ("knob")), "MIDI CC 21");

    mapping().UnlearnControl (control ("slider"));   // no mapping: nothing, no step
    ASSERT_TRUE (undo().undo());
    // The undo appends: the restored mapping comes back at the end, not at its old place in front.
    EXPECT_EQ (mapping().GetMappingRecords(), (std::vector<MappingData> { second, first }));
}

TEST_F (MappingManagerTest, UndoStepsEditTheListBySource)
{
    // Undoing an added MIDI mapping removes the last mapping of that source, whoever's it is.
    const auto knobCC = midiRecord (cc (1, 1, 0), "knob");
    const auto sliderCC = midiRecord (cc (4, 1, 90), "slider");
    const auto sliderKey = keyRecord ('K', "slider");
    mapping().AddMappingFromData (sliderCC);
    mapping().AddMappingFromData (knobCC);
    mapping().AddMappingFromData (sliderKey);

    undo().beginNewTransaction ("learn");
    // UndoManager::perform() runs the action at once, but the mapping is already in the list. The
    // step's first perform therefore changes nothing, or the knob would be mapped twice.
    undo().perform (new ControllerMappingUndo (&instance->core, ControllerMappingUndo::add, knobCC));
    EXPECT_EQ (mapping().GetNumMappings(), 3) << "the first perform only arms the step";

    auto added = midiRecord (cc (1, 1, 0), "toggle");
    undo().beginNewTransaction ("other");
    // This record was never put in the list; it shares just its source, CC 1, with two others.
    // Undoing it looks from the end of [sliderCC, knobCC, sliderKey] and removes knobCC, while
    // sliderCC stays although it is CC 1 too.
    undo().perform (new ControllerMappingUndo (&instance->core, ControllerMappingUndo::add, added));
    undo().undo();
    EXPECT_EQ (mapping().GetMappingRecords(), (std::vector<MappingData> { sliderCC, sliderKey }));

    // A change applies the record to the last mapping of its control id.
    auto moved = sliderKey;
    moved.target.controller_max = 0.4;
    undo().beginNewTransaction ("change");
    // Applied by hand, because the step's first perform does not do it. Two mappings point at the
    // slider by now, and the later one, the key at index 1, is changed.
    mapping().ApplyMappingData (moved);
    undo().perform (new ControllerMappingUndo (&instance->core, sliderKey, moved));
    EXPECT_EQ (mapping().GetMappingRecords()[1], moved);
    undo().undo();
    EXPECT_EQ (mapping().GetMappingRecords()[1], sliderKey);
    undo().redo();
    EXPECT_EQ (mapping().GetMappingRecords()[1], moved);

    // Records of no source remove nothing.
    MappingData unset;
    // Two mappings have this target, yet both stay: removal goes by source, not by control.
    unset.target = targetFor ("slider");
    mapping().RemoveMatchingMapping (unset);
    EXPECT_EQ (mapping().GetNumMappings(), 2);
}

TEST_F (MappingManagerTest, ControllersFilesHoldTheGlobalMappings)
{
    mapping().LoadControllersFile (true);   // none yet: read, so it may be written
    addThree();
    mapping().SaveControllersFile (true);

    const auto file = ControlMappingManager::GetControllersFile (true);
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Settings");
    EXPECT_TRUE (file.isAChildOf (root.root()));

    const auto stored = readTree (file);
    EXPECT_EQ (stored.getType().toString(), "mappings");
    // Of the three mappings just the global one at index 0 is stored; the preset's two are left
    // out.
    EXPECT_EQ (childNames (stored), juce::StringArray ({ "c_0" }));

    mapping().ClearMappings (false);
    // Loading a file appends like any other load, so reading it twice gives the knob's mapping
    // twice.
    mapping().LoadControllersFile (true);
    mapping().LoadControllersFile (true);
    EXPECT_EQ (mapping().GetMappingRecords(), (std::vector<MappingData> { midiRecord (cc (1, 1, 0), "knob"),
                                                                           midiRecord (cc (1, 1, 0), "knob") }));

    // Damaged or hostile bytes load nothing.
    for (const auto& bytes : { juce::MemoryBlock ("\x01\x05mapp", 6), juce::MemoryBlock() })
    {
        // JUCE deletes the file when given zero bytes, so the second round covers a missing file.
        // In both rounds the two mappings already in the list must stay.
        file.replaceWithData (bytes.getData(), bytes.getSize());
        mapping().LoadControllersFile (true);
        EXPECT_EQ (mapping().GetNumMappings(), 2);
    }
}

TEST_F (MappingManagerTest, RememberingOffNeitherWritesNorReadsTheNewPluginsFile)
{
    addThree();
    const auto file = ControlMappingManager::GetControllersFile (false);
    EXPECT_EQ (file.getFileName(), "controllers-new-plugins");
    // Reading first lifts the block on writing, so that the file's absence below is down to the
    // preference alone.
    mapping().LoadControllersFile (false);

    ZTPrefs::GetInterfaceOptions()->rememberLastPluginControllerInfo = false;
    mapping().SaveControllersFile (false);
    settle();   // the deferred update writes it too, when remembering is on
    EXPECT_FALSE (file.exists());

    ZTPrefs::GetInterfaceOptions()->rememberLastPluginControllerInfo = true;
    mapping().SaveControllersFile (false);
    ASSERT_TRUE (file.existsAsFile());

    ZTPrefs::GetInterfaceOptions()->rememberLastPluginControllerInfo = false;
    mapping().ClearMappings (false);
    mapping().LoadControllersFile (false);
    // The file exists and holds a mapping, so the empty list shows that the load was skipped.
    EXPECT_EQ (mapping().GetNumMappings(), 0);

    ZTPrefs::GetInterfaceOptions()->rememberLastPluginControllerInfo = true;
    // There is no settle() between switching the preference on and this load: the deferred update
    // would write the cleared list over the file first. One mapping comes back, since the file
    // holds just the global one.
    mapping().LoadControllersFile (false);
    EXPECT_EQ (mapping().GetNumMappings(), 1);
}

TEST_F (MappingManagerTest, AControllersFileIsWrittenOnlyOnceItWasRead)
{
    // Files another session left, holding a global mapping each.
    mapping().LoadControllersFile (true);
    mapping().LoadControllersFile (false);
    mapping().AddMappingFromData (midiRecord (cc (1, 1, 0), "knob"));
    mapping().SaveControllersFile (true);
    mapping().SaveControllersFile (false);
    // Ends the first session before the next is built; assigning directly would construct the new
    // instance while the old one still existed.
    instance.reset();

    // A session that never reads them (its module never loads) writes neither, whatever it does.
    instance = std::make_unique<MappingInstance>();
    for (bool global : { true, false })
    {
        mapping().SaveControllersFile (global);
        EXPECT_EQ (readTree (ControlMappingManager::GetControllersFile (global)).getNumChildren(), 1) << global;
    }

    // The list is certainly empty now, so a write that got through would leave 0 children instead
    // of the 1 expected below.
    mapping().ClearMappings (false);
    settle();   // the deferred update's write of "controllers-new-plugins" is held back too
    EXPECT_EQ (readTree (ControlMappingManager::GetControllersFile (false)).getNumChildren(), 1);

    // Once read, each file follows the list.
    ASSERT_TRUE (instance->load());
    // Reads one of the two files. Permission to write is kept per file, so after the same clear
    // and save the global file drops to 0 children while the other still has 1.
    mapping().LoadControllersFile (true);
    mapping().ClearMappings (false);
    mapping().SaveControllersFile (true);
    mapping().SaveControllersFile (false);
    EXPECT_EQ (readTree (ControlMappingManager::GetControllersFile (true)).getNumChildren(), 0);
    EXPECT_EQ (readTree (ControlMappingManager::GetControllersFile (false)).getNumChildren(), 1) << "still unread";
}

// SaveControllersFile() is not called here: both the file's first appearance and its emptying come
// from the deferred update, which also follows a clear.
TEST_F (MappingManagerTest, DeferredUpdateRewritesTheNewPluginsFile)
{
    const auto file = ControlMappingManager::GetControllersFile (false);
    mapping().LoadControllersFile (false);
    mapping().AddMappingFromData (midiRecord (cc (1, 1, 0), "knob"));
    settle();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readTree (file).getNumChildren(), 1);

    mapping().ClearMappings (false);
    settle();
    EXPECT_EQ (readTree (file).getNumChildren(), 0);
}

TEST_F (MappingManagerTest, AFailedWriteKeepsTheOldFileAndIsLogged)
{
    mapping().LoadControllersFile (true);
    mapping().AddMappingFromData (midiRecord (cc (1, 1, 0), "knob"));
    mapping().SaveControllersFile (true);
    const auto file = ControlMappingManager::GetControllersFile (true);
    // The exact bytes are kept for the comparison at the end, since a damaged file and a rewritten
    // one must both be noticed.
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Makes the list differ from the file; without this, a write that succeeded could produce the
    // same bytes and go unseen.
    mapping().AddMappingFromData (midiRecord (cc (1, 2, 0), "slider"));

    // The writer may not create files in the folder: as another user when the tests run as root.
    const auto folder = file.getParentDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);

    // The work runs in a child process, as the wait status checked below shows, so its log is out
    // of reach here and the result returns as an exit code: 0 when the message was logged. The log
    // is cleared first so that an older line cannot match.
    const int status = runUnprivileged ([this]
    {
        log.clear();
        mapping().SaveControllersFile (true);
        return log.containsSubstring ("ControlMappingManager::SaveControllersFile() - unable to write") ? 0 : 1;
    });

    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // Checked after the folder's mode is restored, so that a failing test does not leave a
    // read-only folder behind.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the failure is logged";

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // Folders are counted as well as files, so the stored file must be the folder's sole entry.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary left";
}
} // namespace olvane::test
