// The plug-in's saved state around the real test module: what the block holds, a round trip
// between two instances, defaults and limits, damaged blocks, a state kept while no module is
// loaded, host threads, and the host's programs.
#include "framework/plugin/PluginFixture.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTComponent.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/plugin/HostStateBound.h"
#include "framework/plugin/PluginStateTree.h"
#include "support/HostileValueTrees.h"

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace olvane::test
{
namespace
{
/** The preset manager as the state sees it: it records what it is asked and saves back the
    sound it last loaded. */
struct RecordingPresetService : PresetService
{
    RecordingPresetService()
    {
        sound.setProperty ("gain", 0.25, nullptr);
        sound.appendChild (juce::ValueTree ("pd").setProperty ("knob", 3, nullptr), nullptr);
    }

    PresetInfo GetCurrentPreset() override                       { return current; }
    bool SetCurrentPreset (const PresetInfo& preset) override    { current = preset; record ("SetCurrentPreset"); return true; }
    bool IsLoading() override                                    { return false; }
    bool IsRestoringLastSession() override                       { return false; }
    bool IsFavorite (const juce::String&) override               { return false; }
    void SetFavorite (const juce::String&, bool) override        {}
    void LoadPresetFile (const juce::File&) override             {}
    void LoadAdjacentPreset (int) override                       {}
    bool SavePreset (const PresetInfo&, bool, bool) override     { return true; }
    void ShowSaveDialog() override                               {}
    bool IsDropListShowing() override                            { return false; }
    void ShowDropList (juce::Point<int>) override                {}
    void HideDropList (bool) override                            {}

    int GetNumPresetsInCategory() const override                 { return (int) category.size(); }
    int GetCurrentPresetIndex() const override                   { return currentIndex; }
    PresetInfo GetPresetInCategory (int index) override          { return category.at ((size_t) index); }

    bool SavePresetToValueTree (juce::ValueTree& tree, PresetInfo& preset, bool clearDirty, bool global) override
    {
        record ("SavePresetToValueTree " + preset.name + " clearDirty=" + juce::String ((int) clearDirty)
                + " global=" + juce::String ((int) global));
        tree.copyPropertiesAndChildrenFrom (sound, nullptr);
        return true;
    }

    bool LoadPreset (const juce::ValueTree& tree, bool deferFinish) override
    {
        record ("LoadPreset defer=" + juce::String ((int) deferFinish));
        sound = tree.createCopy();
        ++loads;
        return true;
    }

    void SetLoadingHostState (bool loading) override             { record (loading ? "host state on" : "host state off"); }

    void record (const juce::String& call)
    {
        const juce::ScopedLock sl (lock);
        calls.add (call);
    }

    juce::StringArray takeCalls()
    {
        const juce::ScopedLock sl (lock);
        auto taken = calls;
        calls.clear();
        return taken;
    }

    PresetInfo current;
    std::vector<PresetInfo> category;
    int currentIndex = -1;
    juce::ValueTree sound { "pt" };
    std::atomic<int> loads { 0 };
    juce::CriticalSection lock;
    juce::StringArray calls;
};
/** The window's shell, recording the side-panel and zoom calls the state makes. */
struct RecordingShell : PluginShell
{
    void ShowMessageDialog (const juce::String&, const juce::String&, const juce::String&, int, bool,
                            const juce::String&, bool, const juce::String&) override {}
    void ShowTextInputDialog (const juce::String&, int, const juce::String&, const juce::String&,
                              const juce::String&, const juce::String&) override {}
    bool HasToolbar() override                                   { return false; }
    void RefreshToolbar() override                               {}
    void ShowViewport (bool) override                            {}
    void SetZoom (double factor) override                        { calls.add ("SetZoom " + juce::String (factor)); }
    int GetCurrentTab() override                                 { return 2; }
    void ShowTabWindow (bool show, int tab, bool) override       { calls.add ("ShowTabWindow " + juce::String ((int) show) + " " + juce::String (tab)); }
    bool IsComputerKeyboardShowing() override                    { return false; }
    void ShowComputerKeyboard (bool) override                    {}
    void ShowAboutBox() override                                 {}
    void ShowSettings() override                                 {}
    void NewPreset (bool) override                               {}
    void AskToInstallUpdates() override                          {}

    juce::StringArray calls;
};
} // namespace

struct PluginStateTest : PluginFixture
{
    /** A prepared instance of the test module with its own recording preset service. */
    ZtpluginAudioProcessor& makeWithPresets (RecordingPresetService& presets)
    {
        auto& processor = makePrepared();
        processor.GetCore()->GetGuiManager()->SetPresetService (&presets);
        return processor;
    }

    static juce::MemoryBlock stateOf (ZtpluginAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static void setState (ZtpluginAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    static juce::MemoryBlock blockOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    static juce::ValueTree treeOf (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    static juce::StringArray propertyNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        return names;
    }

    static juce::StringArray childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }

    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    /** A prepared instance of the demo module, whose gain knob (0.5 at the start) is the first
        parameter, and that parameter. */
    std::pair<ZtpluginAudioProcessor*, AutoParameter*> makeDemo()
    {
        module.setScript ("demo", "on");
        auto& processor = makePrepared();
        return { &processor, dynamic_cast<AutoParameter*> (processor.getParameters()[0]) };
    }

    /** Turns the message loop until what was posted to it so far has run. */
    static bool drainMessageThread()
    {
        auto drained = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([drained] { *drained = true; });
        return pumpUntil ([drained] { return drained->load(); });
    }

    static ControlMappingManager& mappingsOf (ZtpluginAudioProcessor& processor)
    {
        return *dynamic_cast<ControlMappingManager*> (processor.GetCore()->GetControlMapping());
    }

    static void addOneMapping (ZtpluginAudioProcessor& processor)
    {
        juce::ValueTree mappings ("mappings");
        mappings.appendChild (juce::ValueTree ("c_0").setProperty ("controlName", "gone", nullptr), nullptr);
        mappingsOf (processor).LoadMappings (mappings, false);
    }

    static PresetInfo presetNamed (const juce::String& name)
    {
        PresetInfo preset;
        preset.name = preset.displayName = name;
        preset.presetID = name + "-id";
        preset.category = "Leads";
        preset.collection = "Factory";
        preset.location = "/presets/" + name + ".preset";
        preset.presetType = 1;
        return preset;
    }
};

TEST_F (PluginStateTest, AStateLoadedIntoAFreshInstanceSavesTheSameTree)
{
    RecordingPresetService presetsA, presetsB;
    auto& a = makeWithPresets (presetsA);
    presetsA.current = presetNamed ("Warm Pad");
    a.GetCore()->GetGuiManager()->MarkDirty();
    a.SetOversamplingQuality (2);
    a.GetCore()->GetAudio().qualityFactor = 2;

    const auto block = stateOf (a);
    const auto saved = treeOf (block);

    ASSERT_EQ (saved.getType().toString(), "savedState");
    EXPECT_EQ (propertyNames (saved), juce::StringArray ({ "showingTab", "currentTab", "bDirty", "bUsingMPEInPreset",
                                                           "zoom", "showtab", "lasttab", "quality" }));
    EXPECT_TRUE ((bool) saved["bDirty"]);
    EXPECT_EQ ((int) saved["quality"], 2);
    EXPECT_EQ (childTypes (saved).joinIntoString (","),
               (a.GetCore()->GetCableMgr() != nullptr ? "cableMgr," : "") + juce::String ("curpreset,pt"));
    EXPECT_EQ (saved.getChildWithName ("curpreset")["file_location"].toString(), "/presets/Warm Pad.preset");
    EXPECT_EQ (presetsA.takeCalls(), juce::StringArray ("SavePresetToValueTree Warm Pad clearDirty=1 global=1"));

    auto& b = makeWithPresets (presetsB);
    addOneMapping (b);
    setState (b, block);

    EXPECT_EQ (presetsB.takeCalls(), juce::StringArray ({ "host state on", "LoadPreset defer=0", "SetCurrentPreset",
                                                           "host state off" }));
    EXPECT_EQ (mappingsOf (b).GetNumMappings(), 0);
    EXPECT_TRUE (b.GetCore()->GetGuiManager()->IsDirty());
    EXPECT_EQ (b.GetCore()->GetAudio().qualityFactor, 2);
    EXPECT_DOUBLE_EQ (b.GetTotalOversampling(), 2.0);
    EXPECT_TRUE (treeOf (stateOf (b)).isEquivalentTo (saved)) << treeOf (stateOf (b)).toXmlString();
}

TEST_F (PluginStateTest, ATreeWithoutKeysLoadsAsACleanInstance)
{
    RecordingPresetService presets;
    auto& processor = makeWithPresets (presets);
    presets.current = presetNamed ("Kept");
    auto* gui = processor.GetCore()->GetGuiManager();
    gui->MarkDirty();
    processor.SetOversamplingQuality (3);
    processor.GetCore()->GetAudio().qualityFactor = 3;
    gui->SetMPEMode (true);
    gui->SetTabMembers (true, 0);
    gui->SetZoomMember (1.25);
    // Stored without the deferred update: only the state's load may clear it.
    gui->hostStartPending = true;
    addOneMapping (processor);
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->showingTab = true;
    options->lastTabShowing = 1;
    presets.takeCalls();

    setState (processor, blockOf (juce::ValueTree ("savedState")));

    EXPECT_FALSE (gui->IsDirty());
    EXPECT_DOUBLE_EQ (gui->GetZoom(), 1.0);
    EXPECT_FALSE (gui->GetShowTab());
    EXPECT_EQ (gui->GetCurrentTabMember(), 2);
    EXPECT_FALSE (gui->IsUsingMPEInPreset());
    EXPECT_EQ (processor.GetCore()->GetAudio().qualityFactor, 1);
    EXPECT_DOUBLE_EQ (processor.GetTotalOversampling(), 1.0);
    EXPECT_EQ (mappingsOf (processor).GetNumMappings(), 0);
    EXPECT_TRUE (options->showingTab);
    EXPECT_EQ (options->lastTabShowing, 1);
    EXPECT_EQ (presets.current.name, "Kept");
    EXPECT_EQ (presets.takeCalls(), juce::StringArray ({ "host state on", "host state off" }));
    EXPECT_FALSE (gui->hostStartPending.load());
}

TEST_F (PluginStateTest, OnlyTheOfferedQualitiesAndAShowableZoomAreTaken)
{
    auto& processor = makePrepared();
    auto* stateTree = processor.GetStateTree();

    struct Case
    {
        juce::var quality, zoom;
        int expectedQuality;
        double expectedZoom;
    };

    const Case cases[] = {
        { 4, 1.25, 4, 1.25 },
        { 0, 0.0, 1, 0.5 },
        { 100000, 1.0e300, 1, 1.5 },
        { -2, std::numeric_limits<double>::quiet_NaN(), 1, 1.0 },
        { 2, -3.0, 2, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quality.toString() + " / " + c.zoom.toString());
        processor.SetOversamplingQuality (1);
        processor.GetCore()->GetAudio().qualityFactor = 1;
        juce::ValueTree state ("savedState");
        state.setProperty ("quality", c.quality, nullptr).setProperty ("zoom", c.zoom, nullptr);
        stateTree->LoadPluginStateFromValueTree (state);

        EXPECT_EQ (processor.GetCore()->GetAudio().qualityFactor, c.expectedQuality);
        EXPECT_DOUBLE_EQ (processor.GetTotalOversampling(), (double) c.expectedQuality);
        EXPECT_DOUBLE_EQ (processor.GetCore()->GetGuiManager()->GetZoom(), c.expectedZoom);
    }
}

TEST_F (PluginStateTest, AHiddenWindowBehindAnEditorGetsItsZoomAndPanelOnTheNextTurn)
{
    auto& processor = makePrepared();
    auto* gui = processor.GetCore()->GetGuiManager();
    auto* stateTree = processor.GetStateTree();
    RecordingShell shell;
    gui->SetShell (&shell);

    juce::ValueTree state ("savedState");
    state.setProperty ("zoom", 1.25, nullptr).setProperty ("showtab", true, nullptr).setProperty ("lasttab", 0, nullptr);

    // No editor: the values are only kept for the window that opens later.
    stateTree->LoadPluginStateFromValueTree (state);
    EXPECT_FALSE (gui->delayedZoomPending.load());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (shell.calls.isEmpty());
    EXPECT_DOUBLE_EQ (treeOf (stateOf (processor))["zoom"], 1.25);

    // The editor opens on the side panel the state kept.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_FALSE (gui->isShowing());
    EXPECT_EQ (shell.calls, juce::StringArray ({ "ShowTabWindow 1 0" }));
    shell.calls.clear();
    stateTree->LoadPluginStateFromValueTree (state);

    EXPECT_TRUE (gui->delayedZoomPending.load());
    EXPECT_TRUE (shell.calls.isEmpty());
    EXPECT_TRUE (pumpUntil ([&] { return shell.calls.size() == 2; }));
    EXPECT_EQ (shell.calls, juce::StringArray ({ "ShowTabWindow 1 0", "SetZoom 1.25" }));
    EXPECT_FALSE (gui->delayedZoomPending.load());

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    gui->SetShell (nullptr);
}

TEST_F (PluginStateTest, TheLastOfTheTwoLocationKeysWins)
{
    RecordingPresetService presets;
    auto& processor = makeWithPresets (presets);

    struct Case
    {
        const char* name;
        juce::var fileLocation, location;
        const char* expected;
    };

    const Case cases[] = {
        { "file_location only", "/a.preset", {}, "/a.preset" },
        { "both", "/a.preset", "/b.preset", "/b.preset" },
        { "neither", {}, {}, "/old.preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        presets.current = presetNamed ("old");
        presets.current.location = "/old.preset";
        juce::ValueTree record ("curpreset");

        if (! c.fileLocation.isVoid())
            record.setProperty ("file_location", c.fileLocation, nullptr);

        if (! c.location.isVoid())
            record.setProperty ("location", c.location, nullptr);

        juce::ValueTree state ("savedState");
        state.appendChild (record, nullptr);
        processor.GetStateTree()->LoadPluginStateFromValueTree (state);

        EXPECT_EQ (presets.current.location, c.expected);
        EXPECT_EQ (presets.current.name, "old");
    }
}

TEST_F (PluginStateTest, DamagedBlocksReadAsNoTree)
{
    const auto valid = blockOf (juce::ValueTree ("savedState").setProperty ("zoom", 1.25, nullptr));
    EXPECT_TRUE (ZtpluginAudioProcessor::ReadStateBlock (valid.getData(), valid.getSize()).isValid());

    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    damaged.push_back ({ "empty", {} });
    damaged.push_back ({ "three bytes", juce::MemoryBlock ("sav", 3) });
    const std::string garbage ("\xff\xfe garbage \x01\x02\x7f\x80 not a tree");
    damaged.push_back ({ "garbage", juce::MemoryBlock (garbage.data(), garbage.size()) });
    damaged.push_back ({ "cut short", juce::MemoryBlock (valid.getData(), valid.getSize() - 3) });

    for (auto& hostile : hostileValueTrees ("savedState"))
        damaged.push_back ({ hostile.shape, hostile.bytes });

    for (const auto& [name, bytes] : damaged)
        EXPECT_FALSE (ZtpluginAudioProcessor::ReadStateBlock (bytes.getData(), bytes.getSize()).isValid()) << name;

    // Through the processor a damaged block is a tree without keys, applied with the host flag.
    RecordingPresetService presets;
    auto& processor = makeWithPresets (presets);
    processor.GetCore()->GetGuiManager()->MarkDirty();
    setState (processor, damaged[4].second);

    EXPECT_FALSE (processor.GetCore()->GetGuiManager()->IsDirty());
    EXPECT_EQ (presets.takeCalls(), juce::StringArray ({ "host state on", "host state off" }));
}

TEST_F (PluginStateTest, AStateLargerThanTheBoundIsRefusedUnreadOnEveryThreadAndTheInstanceKeepsItsOwn)
{
    RecordingPresetService presets;
    auto& processor = makeWithPresets (presets);
    presets.current = presetNamed ("Kept");
    const auto before = treeOf (stateOf (processor));
    presets.takeCalls();

    // A well-formed state that would change the zoom and the sound, grown past the bound by a
    // block beside its keys.
    juce::ValueTree huge ("savedState");
    huge.setProperty ("zoom", 1.5, nullptr);
    huge.appendChild (juce::ValueTree ("pt"), nullptr);
    huge.setProperty ("filler", juce::MemoryBlock (olvane::plugin::maxHostStateBytes, true), nullptr);
    const auto block = blockOf (huge);
    huge = {};
    ASSERT_GT (block.getSize(), olvane::plugin::maxHostStateBytes);

    const auto countRefusals = [&]
    {
        int n = 0;

        for (const auto& line : log.getLines())
            n += line.contains ("host state of " + juce::String ((juce::uint64) block.getSize()) + " bytes refused") ? 1 : 0;

        return n;
    };

    // On the message thread it is not applied; from a host's thread it is not even kept for the
    // message thread, so a save right after gives the instance's own state back.
    log.clear();
    setState (processor, block);
    std::thread host ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();
    pumpUntil ([] { return false; }, 100);

    EXPECT_EQ (countRefusals(), 2);
    EXPECT_EQ (presets.takeCalls(), juce::StringArray()) << "the state reached the window root";
    EXPECT_TRUE (treeOf (stateOf (processor)).isEquivalentTo (before));

    // One within the bound still comes in.
    setState (processor, blockOf (juce::ValueTree ("savedState").setProperty ("zoom", 1.25, nullptr)));
    EXPECT_TRUE (presets.takeCalls().contains ("host state on"));
}

TEST_F (PluginStateTest, AStateTheInstanceWritesIsOneItReadsBackAtTheBoundAndAbove)
{
    using olvane::plugin::maxHostStateBytes;

    // The demo's gain knob is the first parameter; the module's own data block is scripted.
    module.setScript ("demo", "on");
    module.setScript ("state", "");
    auto& writer = makePrepared();
    auto* gain = writer.getParameters()[0];
    gain->setValue (0.25f);
    ASSERT_FLOAT_EQ (gain->getValue(), 0.25f);

    // The module's block that makes the whole state exactly as large as the bound.
    const auto withBlockOf = [&] (size_t bytes)
    {
        module.setScript ("state", std::string (bytes, 'm').c_str());
        return stateOf (writer);
    };

    // What the state holds beside a 16 MiB block is what it holds beside one of 64 MiB: the
    // block's length takes as many bytes for both.
    constexpr size_t probe = 16 * 1024 * 1024;
    const size_t atBound = maxHostStateBytes - (withBlockOf (probe).getSize() - probe);

    const auto fits = withBlockOf (atBound);
    ASSERT_EQ (fits.getSize(), maxHostStateBytes);
    log.clear();
    const auto over = withBlockOf (atBound + 1);
    module.setScript ("state", "");

    const auto blockOfModule = [] (const juce::MemoryBlock& block)
    {
        const auto value = treeOf (block).getChildWithName ("pt").getChildWithName ("pd")["ModuleStateData"];
        const auto* data = value.getBinaryData();
        return data != nullptr ? data->getSize() : size_t { 0 };
    };

    // At the bound the state is written whole; one byte more and the module's block is left out
    // (the largest part the instance can do without), with a line in the log, and the knob stays.
    EXPECT_EQ (blockOfModule (fits), atBound);
    EXPECT_LE (over.getSize(), maxHostStateBytes);
    EXPECT_EQ (blockOfModule (over), 0u);
    const auto logged = [&] (const juce::String& part)
    {
        int n = 0;

        for (const auto& line : log.getLines())
            n += line.contains (part) ? 1 : 0;

        return n;
    };

    EXPECT_EQ (logged ("left out pd.ModuleStateData"), 1) << log.getLines().joinIntoString ("\n");

    const auto refusals = [&] { return logged ("bytes refused"); };

    // Both come back into a fresh instance: the knob, and at the bound the module's block too.
    for (const auto* block : { &fits, &over })
    {
        SCOPED_TRACE (block == &fits ? "at the bound" : "above it");
        auto& reader = makePrepared();
        const int moduleBlocksBefore = countCalls ("SetStateData");
        setState (reader, *block);

        EXPECT_EQ (refusals(), 0);
        EXPECT_FLOAT_EQ (reader.getParameters()[0]->getValue(), 0.25f);
        EXPECT_EQ (countCalls ("SetStateData") - moduleBlocksBefore, block == &fits ? 1 : 0);
    }

    // The bound holds for reading the other way too: one byte past it is refused unread.
    auto grown = treeOf (fits);
    auto sound = grown.getChildWithName ("pt").getChildWithName ("pd");
    sound.setProperty ("ModuleStateData", juce::MemoryBlock (atBound + 1, true), nullptr);
    const auto tooLarge = blockOf (grown);
    ASSERT_EQ (tooLarge.getSize(), maxHostStateBytes + 1);
    setState (makePrepared(), tooLarge);
    EXPECT_EQ (refusals(), 1);
}

TEST_F (PluginStateTest, AStateAboveTheBoundLosesTheOptionalPartsThenTheFewestLargestValues)
{
    using olvane::plugin::maxHostStateBytes;

    // A sound whose widgets hold megabytes: 40 values of 2 MiB and 40 of 256 KiB beside the
    // user's small values, on two nodes, with the module's block and the preset's keywords that
    // go first. The 2 MiB values alone are 80 MiB, above the 64 MiB bound.
    constexpr size_t mib = 1024 * 1024;
    juce::ValueTree tree ("savedState");
    tree.setProperty ("zoom", 1.25, nullptr);
    juce::ValueTree sound ("pt");
    sound.setProperty ("optionalKeywords", juce::String::repeatedString ("k", 1000), nullptr);
    juce::ValueTree module ("pd");
    module.setProperty ("ModuleStateData", juce::MemoryBlock (3 * mib, true), nullptr);
    juce::ValueTree widgets ("w"), more ("w2");

    for (int i = 0; i < 40; ++i)
    {
        widgets.setProperty ("big" + juce::String (i), juce::MemoryBlock (2 * mib, true), nullptr);
        more.setProperty ("mid" + juce::String (i), juce::MemoryBlock (mib / 4, true), nullptr);
        widgets.setProperty ("knob" + juce::String (i), i / 40.0, nullptr);
    }

    module.appendChild (widgets, nullptr);
    module.appendChild (more, nullptr);
    sound.appendChild (module, nullptr);
    tree.appendChild (sound, nullptr);
    const auto whole = blockOf (tree);
    ASSERT_GT (whole.getSize(), maxHostStateBytes);

    // The fewest 2 MiB values that bring the rest below the bound, once the optional parts left.
    const size_t optional = 3 * mib + 1000;
    const size_t bigValue = 2 * mib + 16;
    const size_t expectedDropped = (whole.getSize() - optional - maxHostStateBytes + bigValue - 1) / bigValue;

    log.clear();
    juce::MemoryBlock written;
    ZtpluginAudioProcessor::WriteStateBlock (tree, written);
    EXPECT_LE (written.getSize(), maxHostStateBytes);
    EXPECT_GT (written.getSize(), maxHostStateBytes - bigValue) << "more was left out than the bound needed";

    const auto back = treeOf (written);
    const auto backModule = back.getChildWithName ("pt").getChildWithName ("pd");
    EXPECT_FALSE (backModule.hasProperty ("ModuleStateData"));
    EXPECT_FALSE (back.getChildWithName ("pt").hasProperty ("optionalKeywords"));
    EXPECT_EQ (back["zoom"], juce::var (1.25));

    size_t bigKept = 0;

    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (backModule.getChildWithName ("w")["knob" + juce::String (i)], juce::var (i / 40.0));
        EXPECT_TRUE (backModule.getChildWithName ("w2").hasProperty ("mid" + juce::String (i)));
        bigKept += backModule.getChildWithName ("w").hasProperty ("big" + juce::String (i)) ? 1 : 0;
    }

    EXPECT_EQ (40 - bigKept, expectedDropped);

    // The caller's tree is not changed; one line says what was left out.
    EXPECT_TRUE (module.hasProperty ("ModuleStateData"));
    EXPECT_EQ (widgets.getNumProperties(), 80);
    ASSERT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.getLines()[0].contains ("left out pd.ModuleStateData"));
}

TEST_F (PluginStateTest, AStateGivenWithoutAModuleIsKeptAndAppliedWhenOneLoads)
{
    RecordingPresetService presetsA, presetsB;
    auto& a = makeWithPresets (presetsA);
    presetsA.current = presetNamed ("Bass");
    const auto saved = treeOf (stateOf (a));

    writeModulePreferences ("/nowhere/module.so", "/nowhere/module.resource");
    auto& b = makeProcessor();
    ASSERT_EQ (b.GetModule(), nullptr);
    b.GetCore()->GetGuiManager()->SetPresetService (&presetsB);

    // Nothing kept yet: the host gets the invalid tree's three zero bytes.
    const char zeros[3] = {};
    EXPECT_EQ (stateOf (b), juce::MemoryBlock (zeros, 3));

    log.clear();
    setState (b, blockOf (saved));
    const auto kept = treeOf (stateOf (b));

    EXPECT_EQ (kept.getType().toString(), "failedState");
    EXPECT_EQ (propertyNames (kept), propertyNames (saved));
    EXPECT_EQ (childTypes (kept), childTypes (saved));
    EXPECT_TRUE (log.contains ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not loaded.  Saving for later."));
    EXPECT_TRUE (log.contains ("GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host."));
    EXPECT_EQ (presetsB.takeCalls(), juce::StringArray ({ "host state on", "host state off" }));

    auto* options = ZTPrefs::GetInterfaceOptions();
    options->pluginFileLocation = OLVANE_TEST_MODULE;
    options->pluginResourceFileLocation = OLVANE_TEST_MODULE_RESOURCE;
    ASSERT_TRUE (b.LoadPluginModule());
    ASSERT_TRUE (pumpUntil ([&] { return presetsB.loads.load() == 1; }));

    EXPECT_FALSE (b.GetCore()->GetGuiManager()->GetFailedState().isValid());
    EXPECT_TRUE (log.contains ("Loading Failed Plugin State"));
    EXPECT_EQ (presetsB.current.name, "Bass");
    EXPECT_TRUE (treeOf (stateOf (b)).isEquivalentTo (saved));
}

TEST_F (PluginStateTest, AKeptStateIsAppliedExactlyOnceAndSurvivesAServingWithoutAModule)
{
    RecordingPresetService presetsA, presetsB;
    auto& a = makeWithPresets (presetsA);
    presetsA.current = presetNamed ("Pad");
    const auto saved = treeOf (stateOf (a));

    writeModulePreferences ("/nowhere/module.so", "/nowhere/module.resource");
    auto& b = makeProcessor();
    ASSERT_EQ (b.GetModule(), nullptr);
    auto* gui = b.GetCore()->GetGuiManager();
    gui->SetPresetService (&presetsB);
    setState (b, blockOf (saved));

    // Served while the module is still missing, the state is kept rather than lost.
    gui->RaisePending (gui->applyFailedStatePending);
    ASSERT_TRUE (pumpUntil ([&] { return ! gui->applyFailedStatePending.load(); }));
    EXPECT_EQ (treeOf (stateOf (b)).getType().toString(), "failedState");
    EXPECT_EQ (presetsB.loads.load(), 0);

    const auto countLines = [this] (const juce::String& line)
    {
        int n = 0;

        for (const auto& l : log.getLines())
            n += l.contains (line) ? 1 : 0;

        return n;
    };

    // Everything queued on the message thread has run once this posted call has.
    const auto drain = []
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return pumpUntil ([done] { return done->load(); });
    };

    log.clear();
    presetsB.takeCalls();
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->pluginFileLocation = OLVANE_TEST_MODULE;
    options->pluginResourceFileLocation = OLVANE_TEST_MODULE_RESOURCE;
    ASSERT_TRUE (b.LoadPluginModule());
    ASSERT_TRUE (pumpUntil ([&] { return presetsB.loads.load() == 1; }));
    ASSERT_TRUE (drain());

    // A second module load finds nothing kept.
    b.UnloadModule();
    ASSERT_TRUE (b.LoadPluginModule());
    ASSERT_TRUE (drain());

    EXPECT_EQ (presetsB.loads.load(), 1);
    EXPECT_EQ (countLines ("Loading Failed Plugin State"), 1);
    EXPECT_EQ (countLines ("GuiManager::LoadPluginStateFromValueTree() Enter"), 1);
    const auto calls = presetsB.takeCalls();
    EXPECT_EQ (calls.indexOf ("host state on"), 0) << calls.joinIntoString (", ");
    EXPECT_LT (calls.indexOf ("LoadPreset defer=0"), calls.indexOf ("host state off")) << "applied as a host's block is";
    EXPECT_EQ (presetsB.current.name, "Pad");
    EXPECT_FALSE (gui->GetFailedState().isValid());
}

TEST_F (PluginStateTest, AHostThreadsStateCallsMeetTheMessageThread)
{
    RecordingPresetService presetsA, presetsB;
    auto& a = makeWithPresets (presetsA);
    presetsA.current = presetNamed ("Keys");
    const auto blockA = stateOf (a);
    auto& b = makeWithPresets (presetsB);

    std::atomic<bool> pendingMatched { false }, firstDone { false }, done { false };
    juce::MemoryBlock afterApply;

    // The host thread restores and saves at once, then saves again once the message thread has
    // applied the block; the message thread keeps turning its loop meanwhile.
    std::thread host ([&]
    {
        b.setStateInformation (blockA.getData(), (int) blockA.getSize());
        juce::MemoryBlock immediately;
        b.getStateInformation (immediately);
        pendingMatched = immediately == blockA;
        firstDone = true;

        while (presetsB.loads.load() == 0)
            std::this_thread::yield();

        b.getStateInformation (afterApply);
        done = true;
    });

    // The message thread turns its loop only after the first save, so that save must find the
    // block still waiting.
    while (! firstDone.load())
        std::this_thread::yield();

    const bool finished = pumpUntil ([&] { return done.load(); }, 10000);
    host.join();

    ASSERT_TRUE (finished);
    EXPECT_TRUE (pendingMatched.load());
    EXPECT_EQ (presetsB.current.name, "Keys");
    EXPECT_TRUE (treeOf (afterApply).isEquivalentTo (treeOf (blockA))) << treeOf (afterApply).toXmlString();
}

TEST_F (PluginStateTest, ARestoreAppliedAfterTheHostsWaitGaveUpLeavesTheHostsLaterWrite)
{
    // The demo's gain knob is the first parameter, and the state holds it.
    module.setScript ("demo", "on");
    auto& processor = makePrepared();
    auto* gain = dynamic_cast<AutoParameter*> (processor.getParameters()[0]);
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (gain->GetControl(), nullptr);
    gain->setValue (0.3f);
    const auto saved = stateOf (processor);
    gain->setValue (0.6f);

    // The message thread does not turn while the host thread restores: the restore's wait gives
    // up, and the host reads the restored value at once and then writes its own.
    std::atomic<bool> done { false };
    std::atomic<float> readAtOnce { -1.0f };
    std::thread host ([&]
    {
        setState (processor, saved);
        readAtOnce = gain->getValue();
        gain->setValue (0.8f);
        done = true;
    });

    while (! done.load())
        std::this_thread::yield();

    host.join();
    log.clear();
    EXPECT_FLOAT_EQ (readAtOnce.load(), 0.3f);

    // The late restore is applied when the message thread comes to it; the host's word stands in
    // the parameter, the widget and what a save holds.
    auto drained = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([drained] { *drained = true; });
    ASSERT_TRUE (pumpUntil ([drained] { return drained->load(); }));

    EXPECT_TRUE (log.containsSubstring ("LoadPluginStateFromValueTree() Enter")) << "the restore was applied late";
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);
    EXPECT_FLOAT_EQ ((float) gain->GetControl()->GetNormalisedValue(), 0.8f);

    auto& reader = makePrepared();
    setState (reader, stateOf (processor));
    EXPECT_FLOAT_EQ (reader.getParameters()[0]->getValue(), 0.8f);
}

TEST_F (PluginStateTest, AHostThreadTakesOnlyNumbersFromZeroToOneOfARestoredStatesValues)
{
    module.setScript ("demo", "on");
    auto& processor = makePrepared();
    auto* gain = processor.getParameters()[0];
    gain->setValue (0.3f);
    const auto saved = treeOf (stateOf (processor));
    ASSERT_TRUE (saved.getChildWithName ("hostValues").hasProperty ("p000")) << saved.toXmlString();

    // Each state reaches a host thread while the message thread stands still; what the parameter
    // holds when the host's call returns.
    const struct
    {
        juce::var stored;
        float readAtReturn;
    } cases[] = {
        { 0.7, 0.7f },
        { 0, 0.0f },
        { std::numeric_limits<double>::quiet_NaN(), 0.3f },
        { std::numeric_limits<double>::infinity(), 0.3f },
        { 1.5, 0.3f },
        { -0.25, 0.3f },
        { "0.7", 0.3f },
    };

    for (const auto& c : cases)
    {
        gain->setValue (0.3f);
        auto tree = saved.createCopy();
        tree.getChildWithName ("hostValues").setProperty ("p000", c.stored, nullptr);
        const auto block = blockOf (tree);
        std::thread host ([&] { setState (processor, block); });
        host.join();
        EXPECT_FLOAT_EQ (gain->getValue(), c.readAtReturn) << c.stored.toString();

        auto drained = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([drained] { *drained = true; });
        ASSERT_TRUE (pumpUntil ([drained] { return drained->load(); }));
    }
}

TEST_F (PluginStateTest, ARestoreOnAHostThreadTellsTheHostEachRestoredValueFromTheFirstBlockThatPlaysIt)
{
    // What a host of a format that keeps the state as bytes (LV2) hears of the values.
    struct Heard : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            last[index] = value;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::optional<float> of (int index)
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto found = last.find (index);
            return found != last.end() ? std::optional<float> (found->second) : std::nullopt;
        }

        void clear()
        {
            const std::lock_guard<std::mutex> guard (lock);
            last.clear();
        }

        std::mutex lock;
        std::map<int, float> last;
    };

    auto [processor, gain] = makeDemo();
    ASSERT_NE (gain, nullptr);
    gain->setValue (0.3f);
    const auto saved = stateOf (*processor);

    Heard heard;
    processor->addListener (&heard);

    // One block on the host's audio thread, of a steady input of 0.5: its loudest output sample
    // (the demo plays the input times the gain).
    const auto playBlock = [&processor = *processor]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, buffer.getNumSamples());

        std::thread audio ([&] { processor.processBlock (buffer, midi); });
        audio.join();
        return buffer.getMagnitude (0, 0, buffer.getNumSamples());
    };

    // The instance plays another value when the state comes, or the same one: the host knows
    // nothing of what the state holds either way.
    for (const float before : { 0.6f, 0.3f })
    {
        gain->setValue (before);
        heard.clear();
        std::optional<float> toldAtReturn;
        std::thread host ([&]
        {
            setState (*processor, saved);
            toldAtReturn = heard.of (0);
        });
        host.join();

        // The message thread (this one) has not applied the state yet: the module plays the
        // value before, and neither the restore nor a block tells the restored one.
        EXPECT_FALSE (toldAtReturn.has_value()) << "played " << before;
        EXPECT_NEAR (playBlock(), 0.5f * before, 1.0e-4f);
        EXPECT_FALSE (heard.of (0).has_value()) << "played " << before;

        // Once the message thread has applied it, the next block plays it and tells it.
        ASSERT_TRUE (drainMessageThread());
        EXPECT_FALSE (heard.of (0).has_value()) << "played " << before;
        EXPECT_NEAR (playBlock(), 0.5f * 0.3f, 1.0e-4f);
        EXPECT_FLOAT_EQ (heard.of (0).value_or (-1.0f), 0.3f);
        EXPECT_FLOAT_EQ ((float) gain->GetControl()->GetNormalisedValue(), 0.3f);
    }

    processor->removeListener (&heard);
}

TEST_F (PluginStateTest, AHostsWriteThatLandsWhileTheStateIsWrittenIsRestoredWhole)
{
    auto [processor, gain] = makeDemo();
    ASSERT_NE (gain, nullptr);

    // A host's thread saves while its audio thread writes the gain: the write lands once the
    // state's widgets were read, before the save has taken the parameters' values.
    juce::MemoryBlock saved;
    std::atomic<bool> done { false }, written { false };
    HeldLogLine held (log, "GuiManager::SavePluginStateToValueTree() Exit");
    std::thread audio ([&]
    {
        if (held.waitUntilHeld())
        {
            gain->setValue (1.0f);
            written = true;
        }

        held.log.releaseHeldLine();
    });
    std::thread host ([&]
    {
        processor->getStateInformation (saved);
        done = true;
    });

    const bool finished = pumpUntil ([&] { return done.load(); }, 30000);
    host.join();
    audio.join();
    ASSERT_TRUE (finished);
    ASSERT_TRUE (written.load());

    // Restored into fresh instances, on the message thread and on a host's: the write the host
    // made before its save returned plays, shows, and is what the host reads.
    for (const bool onHostThread : { false, true })
    {
        auto [reader, restoredGain] = makeDemo();
        ASSERT_NE (restoredGain, nullptr);

        if (onHostThread)
        {
            std::thread restorer ([&, r = reader] { setState (*r, saved); });
            restorer.join();
        }
        else
        {
            setState (*reader, saved);
        }

        ASSERT_TRUE (drainMessageThread());

        EXPECT_FLOAT_EQ (restoredGain->getValue(), 1.0f) << "restored on a host thread: " << onHostThread;
        EXPECT_FLOAT_EQ ((float) restoredGain->GetControl()->GetNormalisedValue(), 1.0f) << "restored on a host thread: " << onHostThread;
    }
}

TEST_F (PluginStateTest, ASaveOnTheMessageThreadHoldsAWriteMadeAfterARestoreItHadNotAppliedYet)
{
    auto [processor, gain] = makeDemo();
    ASSERT_NE (gain, nullptr);
    gain->setValue (0.3f);
    const auto saved = stateOf (*processor);
    gain->setValue (0.6f);

    // A host's worker restores while the message thread stands still, then its audio thread
    // writes the gain; the host's UI thread, which is the plug-in's message thread, saves before
    // its loop has turned.
    std::thread host ([&, p = processor, g = gain]
    {
        setState (*p, saved);
        g->setValue (0.8f);
    });
    host.join();
    const auto block = stateOf (*processor);

    auto [reader, restoredGain] = makeDemo();
    ASSERT_NE (restoredGain, nullptr);
    setState (*reader, block);
    EXPECT_FLOAT_EQ (restoredGain->getValue(), 0.8f);
    EXPECT_FLOAT_EQ ((float) restoredGain->GetControl()->GetNormalisedValue(), 0.8f);
}

TEST_F (PluginStateTest, ProgramsAreThePresetsOfTheCurrentCategory)
{
    RecordingPresetService presets;
    auto& processor = makeWithPresets (presets);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    presets.category = { presetNamed ("One"), presetNamed ("Two"), presetNamed ("Three") };
    presets.currentIndex = 2;

    EXPECT_EQ (processor.getNumPrograms(), 3);
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    const std::pair<int, const char*> names[] = { { 0, "One" }, { 2, "Three" }, { 3, "" }, { -1, "" } };

    for (const auto& [index, name] : names)
        EXPECT_EQ (processor.getProgramName (index), name) << index;

    processor.GetCore()->GetGuiManager()->SetPresetService (nullptr);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "");
}

} // namespace olvane::test
