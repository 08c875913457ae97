// The preset manager in a real plug-in instance with the test module: its controls, MPE rows and
// mappings go to real preset files and come back.
#include "PluginFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/Events.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
/** A prepared instance of the test module's value widgets with its preset manager, as the window
    root makes it, and the shared database scanned once. */
struct PresetManagerInstance : PluginFixture
{
    // The listener is attached before the scan starts; the other way round, a quick scan could
    // send its message unheard and waitForScan would run into its timeout.
    PresetManagerInstance()
    {
        module.setScript ("valueWidgets", "on");
        // The golden-file test writes these same 12 bytes as ModuleStateData, so the two texts
        // have to change together.
        module.setScript ("state", "module bytes");
        processor = &makePrepared();
        core = processor->GetCore();
        presets = std::make_unique<PresetManager> (core, core->GetGuiManager());
        core->GetGuiManager()->SetPresetService (presets.get());

        PresetDB::GetShared()->addActionListener (&scans);
        PresetDB::GetShared()->LoadAndStartScanner();
        waitForScan();
    }

    // The GUI manager lets go of the service before the preset manager is freed, and the preset
    // manager goes before the processors, since it was built on the instance's core and GUI
    // manager.
    ~PresetManagerInstance() override
    {
        PresetDB::GetShared()->removeActionListener (&scans);
        core->GetGuiManager()->SetPresetService (nullptr);
        presets.reset();
        processors.clear();
    }

    // Waits for the scanner's message first and then for its flag to drop, so a scan that has not
    // begun is not taken for a finished one. Clearing the recorder at the end makes the next call
    // wait for a fresh message.
    void waitForScan()
    {
        ASSERT_TRUE (scans.waitFor (Events::pdbUpdateEverything, 20000));
        ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ! PresetDB::GetShared()->IsScanning(); }, 20000));
        EventRecorder::pump (20);
        scans.clear();
    }

    // A load may still be running when the call that started it returns; control values read
    // before this wait can be the old ones.
    void settle()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets->IsLoading(); }));
    }

    // Returns a reference, so a missing name throws instead of yielding null; GoogleTest reports
    // the exception as a failure of the running test.
    ZTComponent& control (const juce::String& name)
    {
        auto* found = core->GetContainer()->FindComponentByName (name);

        if (found == nullptr)
            throw std::runtime_error ("no control " + name.toStdString());

        return *found;
    }

    MPEMappingManager& mpe()                 { return *MPEMappingManager::Of (*core); }
    ControlMappingManager& mapping()         { return *dynamic_cast<ControlMappingManager*> (core->GetControlMapping()); }

    // Fills in the description without writing a file. The golden test uses the location to put
    // its own file where the preset manager expects it.
    PresetInfo userPreset (const juce::String& category, const juce::String& name)
    {
        PresetInfo info;
        info.collection = "User Presets";
        info.category = category;
        info.name = info.displayName = name;
        info.presetType = 2;
        info.location = presets->GetUserPresetFile (info.collection, info.category, info.name, false);
        return info;
    }

    // Borrowed, like the core below: the instance is held by the fixture's processors, so neither
    // pointer may be used after processors.clear().
    ZtpluginAudioProcessor* processor = nullptr;
    ZTCore* core = nullptr;
    std::unique_ptr<PresetManager> presets;
    EventRecorder scans;
};
} // namespace olvane::test

using namespace olvane::test;

namespace
{
juce::MemoryBlock presetInstanceBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

//==============================================================================
TEST_F (PresetManagerInstance, ControlsMPERowsAndMappingsComeBackFromTheirFile)
{
    control ("knob").SetValue (3.0, true, true, false);
    control ("slider").SetValue (0.75, true, true, false);
    mpe().AssignControl (&control ("knob"), 1, 0, 0);

    MappingData cc;
    cc.type = MappingData::midi;
    cc.midiMessage = juce::MidiMessage::controllerEvent (1, 7, 0);
    cc.isGlobal = false;
    cc.target.controlName = "slider";
    cc.target.controlId = control ("slider").GetId();
    mapping().AddMappingFromData (cc);

    auto saved = userPreset ("Leads", "Round Trip");
    ASSERT_TRUE (presets->SavePreset (saved, true, true));

    // Everything saved is now changed: the knob goes from 3.0 to 9.0, the slider from 0.75 to 0.0,
    // and the MPE row and the mapping are cleared. What the checks find after the load must
    // therefore come from the file.
    control ("knob").SetValue (9.0, true, true, false);
    control ("slider").SetValue (0.0, true, true, false);
    mpe().ClearAll (false);
    mapping().ClearMappings (true);
    ASSERT_EQ (mapping().GetNumMappings(), 0);

    // The category is selected first because the index is looked up in, and loaded from, the list
    // it selects.
    presets->SelectCategory ("Leads");
    ASSERT_TRUE (presets->LoadPresetAtIndex (presets->FindPresetIndexByDisplayName ("Round Trip")));
    settle();

    EXPECT_EQ (control ("knob").GetValue(), 3.0);
    EXPECT_EQ (control ("slider").GetValue(), 0.75);
    EXPECT_TRUE (mpe().HasMapping (&control ("knob")));
    EXPECT_EQ (mapping().GetNumMappings(), 1);
    EXPECT_EQ (presets->GetCurrentPresetDisplayName(), "Round Trip");
    EXPECT_FALSE (core->GetGuiManager()->IsDirty());

    // The scanner finds the file on its own, too.
    auto* database = PresetDB::GetShared();
    // With the collection dropped from the database, finding the preset again depends on the
    // rescan reading the folder.
    database->RemoveCollection ("User Presets");
    database->RequestRescan();
    waitForScan();
    presets->SelectCategory ("Leads");
    EXPECT_GE (presets->FindPresetIndexByDisplayName ("Round Trip"), 0);
}

TEST_F (PresetManagerInstance, AGoldenFileLoadsAndIsSavedBackByteForByte)
{
    // The preset file as its format describes it: five properties, then "pd" (one property per
    // control and the module's state block), "mpe" and "mappings".
    juce::ValueTree golden ("main");
    // A ValueTree is written with its properties and children in the order they were added and
    // with their value types, so reordering these lines or turning 120.0 into 120 changes the
    // bytes compared at the end.
    golden.setProperty ("preset_File_Version", 1, nullptr);
    golden.setProperty ("presetName", "Golden", nullptr);
    golden.setProperty ("presetType", 2, nullptr);
    golden.setProperty ("optionalKeywords", "warm", nullptr);
    golden.setProperty ("standaloneTempo", 120.0, nullptr);

    juce::ValueTree pd ("pd");
    pd.setProperty ("knob", 4.0, nullptr);
    pd.setProperty ("slider", 0.25, nullptr);
    pd.setProperty ("ModuleStateData", juce::MemoryBlock ("module bytes", 12), nullptr);
    golden.appendChild (pd, nullptr);

    juce::ValueTree mpeTree ("mpe");
    mpeTree.setProperty ("pitchBendRange", 48, nullptr);
    mpeTree.setProperty ("usesPitchBend", true, nullptr);
    mpeTree.appendChild (juce::ValueTree ("controls"), nullptr);
    golden.appendChild (mpeTree, nullptr);
    golden.appendChild (juce::ValueTree ("mappings"), nullptr);

    auto info = userPreset ("Keys", "Golden");
    const juce::File file (info.location);
    file.getParentDirectory().createDirectory();
    {
        // The inner scope closes the stream, which flushes its buffer, before the file is read
        // back; otherwise goldenBytes could come out short.
        juce::FileOutputStream out (file);
        golden.writeToStream (out);
    }
    const auto goldenBytes = presetInstanceBytes (file);

    // Read off the message thread; applied once the disk answered.
    auto outcome = std::make_shared<int> (-1);
    // The outcome stays -1 until the callback turns it into 0 for failed or 1 for loaded. Shared
    // ownership keeps the number alive if the callback comes after the test has given up waiting.
    ASSERT_TRUE (presets->LoadPresetFile (file.getFullPathName(), false, [outcome] (bool loaded, bool) { *outcome = loaded; }));
    ASSERT_TRUE (EventRecorder::pumpUntil ([outcome] { return *outcome >= 0; }));
    ASSERT_EQ (*outcome, 1);
    EXPECT_EQ (control ("knob").GetValue(), 4.0);
    EXPECT_EQ (control ("slider").GetValue(), 0.25);

    // The file was loaded by its path alone, so the collection and category are filled in from
    // info before saving.
    auto current = presets->GetCurrentPreset();
    current.collection = info.collection;
    current.category = info.category;
    ASSERT_TRUE (presets->SavePreset (current, false, true));
    EXPECT_EQ (presetInstanceBytes (file), goldenBytes);
}

TEST_F (PresetManagerInstance, TheToolbarsLoadPresetOffersPresetFilesAndLoadsTheChosenOne)
{
    auto info = userPreset ("Keys", "Chosen");
    control ("knob").SetValue (6.0, true, true, false);
    ASSERT_TRUE (presets->SavePreset (info, true, true));
    // Moved off the saved 6.0, so reading 6.0 at the end shows that the chosen file was loaded.
    control ("knob").SetValue (1.0, true, true, false);

    juce::StringArray patterns;
    ZTToolbar::Seams seams;
    // Replaces the file dialog: it notes the pattern and answers at once with the saved file. It
    // captures by reference, so patterns and info must outlive the toolbar, which lives in the
    // inner block.
    seams.chooseFile = [&] (const juce::String&, const juce::File&, const juce::String& pattern) -> std::optional<juce::File>
    {
        patterns.add (pattern);
        return juce::File (info.location);
    };

    {
        ZTToolbar toolbar (*core, seams);
        auto item = std::unique_ptr<juce::ToolbarItemComponent> (toolbar.GetFactory().createItem (loadPresetId));
        toolbar.ItemClicked (item.get());
        settle();
    }

    EXPECT_EQ (patterns, juce::StringArray ("*.preset"));
    EXPECT_EQ (control ("knob").GetValue(), 6.0);
    EXPECT_EQ (presets->GetCurrentPreset().location, info.location);
}

// A user whose preset folder is one of their own (a share): the saves an earlier end kept for it
// land there, since the instance's landing waits for the stored folder.
TEST_F (PluginFixture, SavesKeptForTheStoredPresetFolderLandThereAtTheInstancesStart)
{
    const auto share = root.root().getChildFile ("Share/Presets");
    const auto file = share.getChildFile ("User Presets/Leads/Kept.preset");
    // The folder is made but not Kept.preset, so finding the file later shows that the landing
    // wrote it.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    useTestModule();
    ZTPrefs::Retain();
    auto* prefs = ZTPrefs::getInstance();
    prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
    prefs->SetStorageOptions();
    prefs->LoadPrefs();
    // Stored and released before a processor exists, so the instance meets this folder in its
    // saved preferences when it starts.
    prefs->SetUserPresetFolder (share.getFullPathName());
    prefs->SavePrefs();
    const auto kept = PresetDB::GetUnsavedChangesFolder();
    ZTPrefs::Release();

    // What an earlier build kept: a record naming the file and the sound beside it.
    juce::ValueTree tree ("main");
    tree.setProperty ("presetName", "Kept", nullptr);
    tree.appendChild (juce::ValueTree ("pd"), nullptr);
    juce::MemoryOutputStream sound;
    tree.writeToStream (sound);

    ASSERT_TRUE (kept.createDirectory().wasOk());
    juce::XmlElement record ("KEPTSAVE");
    record.setAttribute ("location", file.getFullPathName());
    record.setAttribute ("taken", "1");
    // The record and the sound share the stem 0a1b; the record carries the target path, the sound
    // the bytes expected there.
    ASSERT_TRUE (kept.getChildFile ("0a1b.xml").replaceWithText (record.toString()));
    ASSERT_TRUE (kept.getChildFile ("0a1b.preset").replaceWithData (sound.getData(), sound.getDataSize()));

    // The landing's outcome: written, or dropped as belonging to no preset folder.
    makeProcessor();
    // Either log line ends the wait, so a dropped save fails at the file check below without
    // sitting out the 20 seconds.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("ended is written now: ")
                                                     || log.containsSubstring ("SavePreset() - a kept preset belongs to"); }, 20000));
    ASSERT_TRUE (file.existsAsFile()) << log.getLines().joinIntoString ("\n");

    juce::MemoryBlock landed;
    ASSERT_TRUE (file.loadFileAsData (landed));
    EXPECT_EQ (landed, sound.getMemoryBlock());
}
