// Patching in the real plug-in: the module's jacks and canvas through the processor's own host
// table, cables that go before their module, a canvas repainted from a module's thread while the
// module deletes it, a hidden group's skin, and the start-up's preset-type, zoom, mapping, theme,
// cable and MPE steps.
#include "PluginFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTControlDescriptor.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"
#include "framework/presets/PresetManager.h"

#include <thread>

namespace olvane::test
{
// Each test sets the module's script and the stored preferences first, because both are read while
// the instance is being made, and only then makes its processor. Results are checked from two
// sides: the objects the processor's core holds, and the calls the test module recorded. The
// fixture owns the processors, so references taken from one end with processors.clear().
struct PatchInPlugin : PluginFixture
{
    /** An instance of the test module, with the stored preferences changed by `change` first. */
    ZtpluginAudioProcessor& makeWithPreferences (const std::function<void (ZTPrefsOptions&)>& change, bool usesCables)
    {
        useTestModule();
        // Comes after useTestModule, which saves its module paths without loading what is stored.
        // This call loads before it changes anything, so the paths survive next to the change.
        writePreferences (change);
        ZtpluginAudioProcessor::Options options;
        options.usesCables = usesCables;
        auto& processor = makeProcessor (std::move (options));
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_NE (processor.GetModule(), nullptr) << log.getLines().joinIntoString ("\n");
        return processor;
    }

    /** An instance of the test module with a group of each jack kind and a canvas. */
    ZtpluginAudioProcessor& makeWithJacks (bool usesCables)
    {
        // Set before the processor exists, since the module is loaded while the instance is made.
        module.setScript ("jackWidgets", "on");
        return makeWithPreferences ([] (ZTPrefsOptions&) {}, usesCables);
    }

    static ZTJack* jack (ZtpluginAudioProcessor& processor, int kind)
    {
        // Groups are found by name, so kind 5 looks for "mj5". The result is null when there is no
        // such group, and callers that use the jack directly rely on the jackWidgets script.
        auto* group = ZTMultiJack::FindByName (processor.GetCore(), "mj" + juce::String (kind));
        return group != nullptr ? group->GetJackAt (0) : nullptr;
    }

    static CableMgr* cables (ZtpluginAudioProcessor& processor)
    {
        // Null for an instance made without cables, which the first test uses to tell the two
        // kinds apart.
        return dynamic_cast<CableMgr*> (processor.GetCore()->GetCableMgr());
    }

    /** Changes the stored preferences as a user's earlier run of the plug-in, which offers MPE,
        left them. */
    static void writePreferences (const std::function<void (ZTPrefsOptions&)>& change)
    {
        ZTPrefs::Retain();
        auto* prefs = ZTPrefs::getInstance();
        prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
        prefs->SetStorageOptions();
        prefs->GetFrameworkSwitches().HasMPE = true;
        // Loading first means SavePrefs writes back the stored options with only the change
        // applied, rather than dropping what an earlier call saved.
        prefs->LoadPrefs();
        change (*ZTPrefs::GetInterfaceOptions());
        prefs->SavePrefs();
        ZTPrefs::Release();
    }

    /** Writes the zoom a host's window had last, as the preferences keep it. */
    static void writeLastPluginZoom (double zoom)
    {
        writePreferences ([zoom] (ZTPrefsOptions& o) { o.lastPluginZoom = zoom; });
    }

    /** The MPE events (44 to 46) the `number`-th module of the test heard, as "44=1 45=48 46=0". */
    juce::String mpeEventsHeardBy (int number) const
    {
        juce::StringArray heard;

        for (const auto& call : module.getCalls())
        {
            // The space after the number matters: without it, module 1 would also match the calls
            // of modules 10 to 19.
            if (! call.startsWith ("module=" + juce::String (number) + " ") || ! call.contains ("HandleEvent descriptor=null"))
                continue;

            // Takes what stands between "code=" and the next space: a call with "code=45 value=48
            // " gives the code 45 and is added as "45=48".
            const auto code = call.fromFirstOccurrenceOf ("code=", false, false).upToFirstOccurrenceOf (" ", false, false);

            if (code == "44" || code == "45" || code == "46")
                heard.add (code + "=" + call.fromFirstOccurrenceOf ("value=", false, false).upToFirstOccurrenceOf (" ", false, false));
        }

        // Order and repeats are kept, so comparing with the whole string also proves that each
        // event came exactly once.
        return heard.joinIntoString (" ");
    }
};

TEST_F (PatchInPlugin, TheModuleGetsItsJacksAndCanvasWhetherTheProductUsesCablesOrNot)
{
    for (const bool usesCables : { false, true })
    {
        SCOPED_TRACE (usesCables ? "cables" : "no cables");
        auto& processor = makeWithJacks (usesCables);

        const auto made = module.linesContaining ("JackWidgets");
        ASSERT_FALSE (made.isEmpty());
        // The record runs on over both rounds, so the newest instance's line is the last one.
        EXPECT_TRUE (made[made.size() - 1].contains ("jacks=6 canvas=")) << made[made.size() - 1];
        // Only a bare zero id ends this way; an id such as 10 ends in "canvas=10" and passes.
        EXPECT_FALSE (made[made.size() - 1].endsWith ("canvas=0"));
        ASSERT_NE (jack (processor, 5), nullptr);
        EXPECT_EQ (cables (processor) != nullptr, usesCables);

        processors.clear();
    }
}

TEST_F (PatchInPlugin, TheProcessorGoingReleasesItsCablesBeforeTheModule)
{
    auto& processor = makeWithJacks (true);
    ASSERT_NE (cables (processor), nullptr);
    ASSERT_NE (cables (processor)->ConnectJacks (jack (processor, 0)->GetId(), jack (processor, 1)->GetId(), false), nullptr);

    // The processor reference and its jacks are gone after this; what follows reads only the
    // module library's record, which outlives them.
    processors.clear();

    const auto calls = module.lines();
    const int released = calls.indexOf ("slot=13 ReleaseCableControl control=cable1");
    ASSERT_GE (released, 0) << calls.joinIntoString ("\n");
    // indexOf gives -1 for a line that was never recorded, so this also fails if the module was
    // not destroyed at all.
    EXPECT_LT (released, calls.indexOf ("slot=0 ~TestModule"));
}

TEST_F (PatchInPlugin, ACanvasRepaintedFromAModuleThreadIsNeverUsedWhileTheModuleDeletesIt)
{
    auto& processor = makeWithJacks (false);
    auto* host = hostOf (processor);
    ASSERT_NE (host, nullptr);
    ZTControlDescriptor canvasControl;

    // Each round the module's own thread repaints the canvas while the message thread deletes it.
    for (int round = 0; round < 200; ++round)
    {
        const int id = host->CreateCanvas (&canvasControl, 40, 30);
        ASSERT_GT (id, 0);
        std::atomic<bool> started { false };

        // The thread holds a reference to `started`, so it must be joined before the round ends
        // and the flag goes.
        std::thread painter ([host, id, &started]
        {
            started = true;

            for (int i = 0; i < 50; ++i)
            {
                host->RepaintCanvas (id);
                host->RepaintCanvasArea (id, 1, 2, 10, 10);
            }
        });

        // Waits until the painter really runs, so that the deletion can fall among its 100 repaint
        // calls instead of before them.
        while (! started)
            std::this_thread::yield();

        // Repaints that come after this still carry the old id, so the host has to cope with an id
        // whose canvas is gone.
        host->ComponentDelete (id);
        painter.join();
        EXPECT_EQ (processor.GetCore()->GetContainer()->FindComponent (id).get(), nullptr);
    }
}

TEST_F (PatchInPlugin, AReloadedModuleKeepsItsControllerAndMpeMappings)
{
    module.setScript ("valueWidgets", "on");
    auto& processor = makePrepared();
    auto* core = processor.GetCore();
    auto* mappings = dynamic_cast<ControlMappingManager*> (core->GetControlMapping());
    auto* mpe = dynamic_cast<MPEMappingManager*> (core->GetMPEMapping());
    ASSERT_NE (mappings, nullptr);
    ASSERT_NE (mpe, nullptr);

    auto* knob = core->GetContainer()->FindComponentByName ("knob");
    ASSERT_NE (knob, nullptr);
    // Kept as a number because the knob itself goes with the module and its pointer must not be
    // used after the unload.
    const int oldId = knob->GetId();

    MappingData record;
    record.type = MappingData::midi;
    record.midiMessage = juce::MidiMessage::controllerEvent (1, 20, 0);
    record.target.controlName = "knob";
    // The record names the control by both name and id. The reload gives the knob another id, so
    // only the name still fits it.
    record.target.controlId = oldId;
    mappings->AddMappingFromData (record);
    mpe->AssignControl (knob, 1, 0, 0);

    processor.UnloadModule();
    ASSERT_TRUE (processor.LoadPluginModule());

    auto* reborn = core->GetContainer()->FindComponentByName ("knob");
    ASSERT_NE (reborn, nullptr);
    // With an unchanged id the checks below would pass even if no mapping had been moved to the
    // new knob.
    ASSERT_NE (reborn->GetId(), oldId);

    EXPECT_GE (mappings->FindMappingIndexByControlId (reborn->GetId()), 0);
    MPEControlMapping row;
    ASSERT_TRUE (mpe->GetRow (0, row));
    EXPECT_EQ (row.mpeControlID, reborn->GetId());
    // The row must point at the new component as well as carry its id, or it would still refer to
    // the deleted knob.
    EXPECT_EQ (row.control.get(), reborn);
}

TEST_F (PatchInPlugin, AHiddenGroupGivesItsSkinBackAndTakesItAgainWhenShown)
{
    module.setScript ("jackSkin", "on");
    auto& processor = makeWithJacks (true);
    auto* group = ZTMultiJack::FindByName (processor.GetCore(), "mj0");
    ASSERT_NE (group, nullptr);
    ASSERT_TRUE (group->IsSkinLoaded());

    group->setVisible (false);
    EXPECT_FALSE (group->IsSkinLoaded());
    group->setVisible (true);
    EXPECT_TRUE (group->IsSkinLoaded()) << "loaded again by its remembered name";
    EXPECT_EQ (group->GetSkinName(), "FlatJack");

    ZTPrefs::getInstance()->GetFrameworkSwitches().releaseHiddenImages = false;
    group->setVisible (false);
    // An EXPECT, so that a failure here still reaches the next line, which puts the shared switch
    // back.
    EXPECT_TRUE (group->IsSkinLoaded()) << "kept while the preferences say so";
    ZTPrefs::getInstance()->GetFrameworkSwitches().releaseHiddenImages = true;
}

TEST_F (PatchInPlugin, TheLoadedModuleStartsInTheStoredTheme)
{
    auto& processor = makeWithPreferences ([] (ZTPrefsOptions& o) { o.activeTheme = "Light"; }, false);

    EXPECT_EQ (processor.GetCore()->GetContainer()->GetCurrentTheme(), "Light");
    // Exactly one such call: the module is told the theme, and not told twice during the load.
    EXPECT_EQ (module.linesContaining ("code=47 value=0 ints=0,0,0 text=Light").size(), 1);
}

TEST_F (PatchInPlugin, TheCablesTakeTheStoredLookAtLoad)
{
    // The user switched the signal animation off.
    module.setScript ("jackWidgets", "on");
    auto& processor = makeWithPreferences ([] (ZTPrefsOptions& o) { o.cables.antensity = 0.0; }, true);

    auto* mgr = cables (processor);
    ASSERT_NE (mgr, nullptr);
    // The timer is checked as well as the setting, since a timer started before the stored look
    // was applied could run on.
    EXPECT_FALSE (mgr->IsTimerRunningFor (CableMgr::dotSpawnTimer)) << "no signal dots";
    EXPECT_FALSE (mgr->GetCableSettings().signalAnimationOn);
}

TEST_F (PatchInPlugin, TheModuleHearsTheMPESettingsOnceAtEveryLoad)
{
    auto& processor = makeWithPreferences ([] (ZTPrefsOptions& o) { o.mpeMode = true; }, false);
    auto* core = processor.GetCore();
    auto* mpe = dynamic_cast<MPEMappingManager*> (core->GetMPEMapping());
    ASSERT_NE (mpe, nullptr);

    EXPECT_EQ (mpeEventsHeardBy (1), "44=1 45=48 46=0");

    // Unloading clears the settings; a range set meanwhile reaches the next module.
    core->GetGuiManager()->UnloadPlugin();
    // No module is loaded at this moment, so the new range can only reach one through the next
    // load.
    mpe->SetPitchBendRange (24, false, false);
    ASSERT_TRUE (processor.LoadPluginModule());

    // The reload makes the test's second module, so the first one's events stay out of this
    // string; 45 now carries 24 instead of 48.
    EXPECT_EQ (mpeEventsHeardBy (2), "44=1 45=24 46=0");
}

TEST_F (PatchInPlugin, ANewInstanceHidesThePresetTypesAndOpensAtTheLastPluginZoom)
{
    struct Case { double stored, zoom; };

    // 1.25 is taken as stored, while a value that is not a number and one as large as 40 both open
    // at 1.0.
    for (const auto& c : { Case { 1.25, 1.25 }, Case { std::nan (""), 1.0 }, Case { 40.0, 1.0 } })
    {
        SCOPED_TRACE (c.stored);
        useTestModule();
        writeLastPluginZoom (c.stored);
        auto& processor = makeProcessor();
        auto* gui = processor.GetCore()->GetGuiManager();

        EXPECT_DOUBLE_EQ (gui->GetZoom(), c.zoom);
        EXPECT_FALSE (gui->GetShowTab());
        EXPECT_EQ (gui->GetCurrentTabMember(), 0);

        auto* presets = dynamic_cast<PresetManager*> (gui->GetPresetService());
        ASSERT_NE (presets, nullptr);
        auto& save = presets->GetSaveWindow();

        // The browser too, opened over the window as the toolbar's preset display opens it: its
        // search field sits on the row of the hidden type buttons.
        gui->setSize (900, 700);
        presets->ShowDropList ({ 10, 40 });
        auto& browser = presets->GetDropList();
        auto& header = browser.searchHeader;
        ASSERT_EQ (browser.getParentComponent(), gui);

        // isVisible reads a component's own flag, whatever its parents show, so the save window's
        // controls can be checked without opening it.
        for (auto* hidden : std::initializer_list<juce::Component*> { &save.typeLabel, &save.effectButton, &save.instrumentButton,
                                                                      &header.allButton, &header.fxButton, &header.instButton })
            EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

        EXPECT_TRUE (header.textSearch.isVisible());
        EXPECT_EQ (header.textSearch.getY(), header.allButton.getY());

        presets->HideDropList (true);
        // Ends this instance before the next round stores another zoom; the browser, header and
        // save references end with it.
        processors.clear();
    }
}
} // namespace olvane::test
