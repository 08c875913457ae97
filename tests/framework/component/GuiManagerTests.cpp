/*
 * Drives the GuiManager, the window's root component, through its commands, dialogs, value tips,
 * file drops, timers and deferred work. Two helpers build a core with recording doubles:
 * ShellInstance for plain commands and DeferredInstance for work that also needs presets and a
 * toolbar. Requests raise a pending flag and ServePending later carries them out on the message
 * thread, so a test raises flags, serves them and compares the recorded calls. Shell and presets
 * write into one list there, which makes their order visible. Timer callbacks are mostly called
 * directly, so no real time has to pass.
 */
#include "InstanceDoubles.h"
#include "TestWidget.h"
#include "ValueWidget.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/PresetService.h"
#include "support/AudioThread.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "store/ZTInternet.h"

using namespace olvane::test;

namespace
{
// The seam's lambda captures this object, so it must stay where it was built. Shell and module are
// declared before the core, which holds pointers to them.
struct ShellInstance
{
    ShellInstance()
    {
        seams.createControlMapping = [this] (ZTCore&) {
            auto m = std::make_unique<ControlMappingDouble>();
            mapping = m.get();
            return m;
        };
        core = std::make_unique<ZTCore> (seams);
        gui().SetShell (&shell);
        core->SetModule (&module);
    }

    // The core goes while shell and module still exist, as its shutdown may still reach them.
    // After this the mapping pointer is dangling.
    ~ShellInstance() { core.reset(); }

    GuiManager& gui() { return *core->GetGuiManager(); }

    ZTCore::Seams seams;
    // Owned by the core; filled in when the core calls the seam.
    ControlMappingDouble* mapping = nullptr;
    ShellDouble shell;
    ModuleDouble module;
    std::unique_ptr<ZTCore> core;
};
} // namespace

TEST (GuiManager, CommandsCarryTheirNamesAndDefaultKeys)
{
    ZTCore core;
    auto& gui = *core.GetGuiManager();

    juce::Array<juce::CommandID> ids;
    gui.getAllCommands (ids);
    // 0x7000 to 0x700F without a gap makes 16 commands.
    ASSERT_EQ (ids.size(), 16);
    EXPECT_EQ (ids.getFirst(), 0x7000);
    EXPECT_EQ (ids.getLast(), 0x700F);

    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Case { int id; const char* name; const char* category; juce::KeyPress key; };
    // The first two rows share name and category and differ just in their id and the shift key.
    // Zoom to 100% is the one command here with a key that needs no modifier.
    const Case cases[] = {
        { 0x7000, "New Preset", "Presets", juce::KeyPress ('N', cmd, 0) },
        { 0x7001, "New Preset", "Presets", juce::KeyPress ('N', cmd | shift, 0) },
        { 0x7003, "Save Preset", "Presets", juce::KeyPress ('S', cmd | shift, 0) },
        { 0x7005, "Redo", "Application", juce::KeyPress ('Y', cmd, 0) },
        { 0x7008, "Zoom to 100%", "Application", juce::KeyPress ('0', 0, 0) },
        { 0x7009, "Zoom In", "Application", juce::KeyPress ('=', cmd, 0) },
        { 0x700C, "Previous Preset", "Presets", juce::KeyPress (juce::KeyPress::leftKey, cmd, 0) },
        { 0x700F, "MIDI Panic!", "Application", juce::KeyPress ('M', cmd, 0) },
    };

    for (auto& c : cases)
    {
        juce::ApplicationCommandInfo info (c.id);
        gui.getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name) << c.id;
        EXPECT_EQ (info.categoryName, c.category) << c.id;
        ASSERT_EQ (info.defaultKeypresses.size(), 1) << c.id;
        EXPECT_EQ (info.defaultKeypresses[0], c.key) << c.id;
    }

    juce::ApplicationCommandInfo other (0x7010);
    gui.getCommandInfo (0x7010, other);
    // One past the last command: the info is left as it was and perform declines. showCables is
    // declined as well, although it has a name.
    EXPECT_TRUE (other.shortName.isEmpty());
    EXPECT_FALSE (gui.perform (juce::ApplicationCommandTarget::InvocationInfo (0x7010)));
    EXPECT_FALSE (gui.perform (juce::ApplicationCommandTarget::InvocationInfo (GuiManager::showCables)));

    // Saving needs a changed state; undo needs a step to undo.
    juce::ApplicationCommandInfo save (GuiManager::savePreset), undo (GuiManager::undo);
    gui.getCommandInfo (GuiManager::savePreset, save);
    gui.getCommandInfo (GuiManager::undo, undo);
    EXPECT_TRUE (save.flags & juce::ApplicationCommandInfo::isDisabled);
    EXPECT_TRUE (undo.flags & juce::ApplicationCommandInfo::isDisabled);
    gui.MarkDirty();
    // A fresh info object, so the disabled flag from the earlier query cannot linger in it.
    juce::ApplicationCommandInfo dirtySave (GuiManager::savePreset);
    gui.getCommandInfo (GuiManager::savePreset, dirtySave);
    EXPECT_FALSE (dirtySave.flags & juce::ApplicationCommandInfo::isDisabled);
}

TEST (GuiManager, CommandsReachTheShellAndTheModule)
{
    ShellInstance instance;
    auto& gui = instance.gui();
    // The MIDI mapping command finds its own tab open and closes it; the MPE command then opens
    // tab 1. The zoom starts from a scale of 1 and goes up by a tenth.
    instance.shell.tab = 0;

    for (int id : { GuiManager::newPresetWithoutAsking, GuiManager::showMidiMapping, GuiManager::showMPEMapping,
                    GuiManager::zoomIn, GuiManager::midiPanic })
        EXPECT_TRUE (gui.perform (juce::ApplicationCommandTarget::InvocationInfo (id)));

    EXPECT_EQ (instance.shell.calls, (juce::StringArray { "new 1", "tab 0 0", "tab 1 1", "zoom 1.1" }));
    // MIDI panic is the one command of these five that goes to the module, as event 43, and it
    // leaves no trace in the shell's list.
    ASSERT_EQ (instance.module.events.size(), 1u);
    EXPECT_EQ (instance.module.events[0].code, 43);
}

TEST (GuiManager, DirtyMarkingRefreshesTheToolbarOnce)
{
    ShellInstance instance;
    auto& gui = instance.gui();

    gui.MarkDirty();
    gui.MarkDirty();
    EXPECT_TRUE (gui.IsDirty());
    // The second MarkDirty changes nothing and must not refresh again. Marking clean does not
    // refresh either, so the next change brings the total to 2 and not 3.
    EXPECT_EQ (instance.shell.refreshes.load(), 1);

    gui.MarkPresetClean();
    EXPECT_FALSE (gui.IsDirty());
    EXPECT_TRUE (gui.IsPresetClean());
    gui.MarkDirty();
    EXPECT_FALSE (gui.IsPresetClean());
    EXPECT_EQ (instance.shell.refreshes.load(), 2);
}

TEST (GuiManager, DialogAnswersReachTheModuleOrTheMappings)
{
    ShellInstance instance;
    auto& gui = instance.gui();

    // The question goes out through the shell. Its answers come back by the dialog's id, with the
    // tag as text and 1.0 or 0.0 for yes or no.
    gui.ShowMessageDialog ("ModuleQuestion", "t", "x", 0, true, "tag-7", false, "OK");
    gui.DialogAnswered ("ModuleQuestion", true, "tag-7");
    gui.DialogAnswered ("ModuleQuestion", false, "tag-7");
    gui.TextEntered ("ModuleText", true, "typed");
    gui.TextEntered ("ModuleText", false, "dropped");
    gui.DialogAnswered ("unlearnall", false, {});
    gui.DialogAnswered ("unlearnall", true, {});
    gui.DialogAnswered ("other", true, "x");

    EXPECT_EQ (instance.shell.calls, juce::StringArray ("message ModuleQuestion"));
    // Two answers and one text. The cancelled text entry, both unlearnall answers and the unknown
    // id send the module nothing, and only the yes to unlearnall clears the mappings.
    ASSERT_EQ (instance.module.events.size(), 3u);
    EXPECT_EQ (instance.module.events[0].code, 48);
    EXPECT_EQ (instance.module.events[0].value, 1.0);
    EXPECT_EQ (instance.module.events[0].text, "tag-7");
    EXPECT_EQ (instance.module.events[1].value, 0.0);
    EXPECT_EQ (instance.module.events[2].code, 52);
    EXPECT_EQ (instance.module.events[2].text, "typed");
    EXPECT_EQ (instance.mapping->unlearnAll, 1);
}

TEST (GuiManager, AspectRatioCountsTheToolbarAndTheSidePanel)
{
    ShellInstance instance;
    auto& gui = instance.gui();
    // Large enough that 600 x 400 is not shrunk, which the exact ratios below rely on.
    instance.core->GetContainer()->SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 4000, 4000); });
    instance.core->GetContainer()->SetInitialSize (600, 400, false);

    EXPECT_DOUBLE_EQ (gui.GetAspectRatio(), 1.5);

    instance.shell.toolbar = true;
    instance.shell.tab = 1;
    EXPECT_EQ (gui.GetDefaultWidth(), 990);
    // With toolbar and side panel the window is 600 + 390 = 990 wide and 400 + 37 = 437 high. A
    // ratio taken from the container alone would distort the window when it is resized.
    EXPECT_DOUBLE_EQ (gui.GetAspectRatio(), 990.0 / 437.0);
}

TEST (GuiManager, ValueTipsFollowThePreferencesAndShutDownDeletesThem)
{
    WidgetInstance instance;
    auto widget = instance.MakeWidget();
    auto& gui = instance.gui();

    gui.ShowControlTooltip (widget.get(), true, false);   // no preferences user: always shown
    EXPECT_NE (instance.tips().FindTip (widget.get()), nullptr);

    gui.SetTooltipDelay (250);
    EXPECT_EQ (instance.tips().GetHoverDelay(), 250);

    gui.OnShutDown();
    // The widget is still alive here, so the tips went because of the shutdown and not with their
    // widget. Being suspended, the service is not to bring up new ones.
    EXPECT_EQ (instance.tips().GetNumTips(), 0);
    EXPECT_TRUE (instance.tips().IsSuspended());
}

using GuiManagerPrefs = InstanceFixture;

TEST_F (GuiManagerPrefs, HeldAndAdjustingTipsEachNeedTheirPreference)
{
    WidgetInstance instance;
    auto& gui = instance.gui();
    auto widget = instance.MakeWidget();
    auto& options = *ZTPrefs::GetInterfaceOptions();

    struct Case { bool onMouseDown, whenAdjusting, held; bool shown; };
    // A held tip looks at the mouse-down preference and a tip while adjusting looks at the other.
    // The third row has the wrong one switched on, and the tip stays away.
    const Case cases[] = {
        { true, false, true, true },
        { false, false, true, false },
        { true, false, false, false },
        { false, true, false, true },
    };

    for (auto& c : cases)
    {
        options.showTooltipsOnMouseDown = c.onMouseDown;
        options.showTooltipsWhenAdjustingAControl = c.whenAdjusting;
        // A tip left over from the case before would be found and pass for a new one.
        instance.tips().DeleteAllTips();
        gui.ShowControlTooltip (widget.get(), c.held, false);
        EXPECT_EQ (instance.tips().FindTip (widget.get()) != nullptr, c.shown) << c.onMouseDown << c.whenAdjusting << c.held;
    }
}

//==============================================================================
namespace
{
/** Records the deferred work's calls in one list, in the order they come. */
struct DeferredShell : ShellDouble
{
    void ApplyPluginState (const juce::ValueTree& state) override { calls.add ("state " + state.getType().toString()); }
    void LoadControllersFile (bool global) override               { calls.add (global ? "controllers" : "controllers-new-plugins"); }
    void OpenNewerFrameworkDownloadPage() override                { calls.add ("download page"); }
};

// Logs into a list owned by someone else, normally the shell's, so that preset and shell calls can
// be compared as one sequence.
struct PresetsDouble : PresetService
{
    explicit PresetsDouble (juce::StringArray& log) : calls (log) {}

    PresetInfo GetCurrentPreset() override                          { return current; }
    bool IsLoading() override                                       { return false; }
    bool IsRestoringLastSession() override                          { return false; }
    bool IsFavorite (const juce::String&) override                  { return false; }
    void SetFavorite (const juce::String&, bool) override           {}
    void LoadPresetFile (const juce::File& file) override
    {
        calls.add ("preset " + file.getFileName());
        // Loading also changes the current preset, so code that asks for it afterwards sees the
        // file just loaded.
        current.location = file.getFullPathName();
    }
    void LoadAdjacentPreset (int) override                          {}
    void LoadProgram (int index) override                           { calls.add ("program " + juce::String (index)); }
    // Records the attempt but reports that nothing was saved.
    bool SavePreset (const PresetInfo& p, bool, bool) override      { calls.add ("save " + p.location); return false; }
    void ShowSaveDialog() override                                  { calls.add ("save dialog"); }
    int GetNumPresetsInCategory() const override                    { return presetCount; }
    juce::String GetPresetExtensionWithDot() override               { return ".preset"; }
    bool IsDropListShowing() override                               { return false; }
    void ShowDropList (juce::Point<int>) override                   {}
    void HideDropList (bool) override                               {}

    juce::StringArray& calls;
    PresetInfo current;
    // The divisor for program changes: with 16 presets, program 17 selects number 1.
    int presetCount = 16;
};

struct FlashCounter : PluginToolbar
{
    juce::Component& GetToolbarComponent() override                 { return bar; }
    void UpdateItemTooltips() override                              {}
    void RefreshItems() override                                    {}
    void AddModuleItem (juce::Component*) override                  {}
    void RemoveModuleItems() override                               {}
    void ShowPresetDropList (bool) override                         {}
    // Counts through a pointer, because the core owns the toolbar and the count has to stay
    // readable without it. The pointer must be set before the first flash.
    void FlashMidiActivity() override                               { ++(*flashes); }

    juce::Component bar;
    int* flashes = nullptr;
};

/** A window root with a shell, presets and a toolbar that record, and the preferences in use. */
struct DeferredInstance
{
    DeferredInstance()
    {
        // Captures this object, so an instance must not be copied or moved.
        seams.createToolbar = [this] (ZTCore&) {
            auto t = std::make_unique<FlashCounter>();
            t->flashes = &flashes;
            return t;
        };
        core = std::make_unique<ZTCore> (seams);
        gui().SetShell (&shell);
        gui().SetPresetService (&presets);
    }

    ~DeferredInstance()
    {
        // Destroyed ahead of the other members, since the window still points at the shell and the
        // presets.
        core.reset();
    }

    GuiManager& gui() { return *core->GetGuiManager(); }

    ZTCore::Seams seams;
    DeferredShell shell;
    // Declared after the shell because it binds to the shell's list.
    PresetsDouble presets { shell.calls };
    ModuleDouble module;
    int flashes = 0;
    std::unique_ptr<ZTCore> core;
};
} // namespace

TEST_F (InstanceFixture, DeferredWorkIsServedOnceInItsOrderAndWaitsForAModule)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    auto& calls = instance.shell.calls;
    const auto lastSession = root.root().getChildFile ("Kept.preset");
    // The file has to exist: a path that leads nowhere is forgotten instead of loaded, as the next
    // test shows.
    ASSERT_TRUE (lastSession.replaceWithText ("x"));
    ZTPrefs::GetInterfaceOptions()->lastPresetLoadedForStandalone = lastSession.getFullPathName();

    // Raised before any module: what needs one waits, the rest is served.
    gui.RequestProgramChange (3);
    gui.RequestProgramChange (7);
    gui.SetFailedState (juce::ValueTree ("savedState"));
    for (auto* flag : { &gui.loadLastSessionPending, &gui.applyFailedStatePending, &gui.hostStartPending })
        gui.RaisePending (*flag);
    gui.ServePending();

    EXPECT_EQ (calls, (juce::StringArray { "program 7", "state savedState" }));
    // Serving uses the kept state up, which is why it has to be set again for the second round.
    EXPECT_FALSE (gui.GetFailedState().isValid());

    // A module arrives: the last session comes first, a kept state would come after it.
    calls.clear();
    instance.core->SetModule (&instance.module);
    gui.SetFailedState (juce::ValueTree ("savedState"));
    gui.RaisePending (gui.applyFailedStatePending);
    gui.RaisePending (gui.standaloneStartPending);
    gui.ServePending();
    // A served flag is lowered, so this second call must add nothing to the list.
    gui.ServePending();

    EXPECT_EQ (calls, (juce::StringArray { "preset Kept.preset", "refresh", "state savedState", "controllers", "controllers-new-plugins" }));
    instance.core->SetModule (nullptr);
}

TEST_F (InstanceFixture, AVanishedLastSessionIsForgottenAndTheWindowIsClean)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    instance.core->SetModule (&instance.module);
    // The path is never created on disk.
    ZTPrefs::GetInterfaceOptions()->lastPresetLoadedForStandalone = root.root().getChildFile ("Gone.preset").getFullPathName();
    gui.MarkDirty();

    gui.RaisePending (gui.loadLastSessionPending);
    gui.ServePending();

    // The stale path is cleared, so the next start does not look for it again. The window counts
    // as clean although it was marked dirty and nothing was loaded.
    EXPECT_TRUE (ZTPrefs::GetInterfaceOptions()->lastPresetLoadedForStandalone.isEmpty());
    EXPECT_FALSE (gui.IsDirty());
    EXPECT_FALSE (instance.shell.calls.contains ("preset Gone.preset"));
    instance.core->SetModule (nullptr);
}

TEST_F (InstanceFixture, MidiActivityFlashesOncePerRaisedFlagAndOnlyForAShownWindow)
{
    DeferredInstance instance;
    auto& gui = instance.gui();

    // Not on screen: nothing to light.
    gui.SignalMidiActivity();
    EXPECT_FALSE (gui.midiActivityPending.load());

    // Raised by hand, past the check for a shown window, to test the serving by itself. The first
    // serving lowers the flag and the second finds nothing to flash.
    gui.midiActivityPending = true;
    gui.ServePending();
    gui.ServePending();
    EXPECT_EQ (instance.flashes, 1);
}

TEST_F (InstanceFixture, TimerThreeAsksToQuitAgainAndAgain)
{
    CapturingLogger log;
    DeferredInstance instance;
    auto& gui = instance.gui();
    int quits = 0;
    // Stands in for the real request, which would end the test process.
    gui.SetQuitRequest ([&quits] { ++quits; });

    gui.StartQuitTimer();
    gui.timerCallback (GuiManager::quitTimer);
    gui.timerCallback (GuiManager::quitTimer);

    EXPECT_EQ (quits, 2);
    // The timer does not stop itself after asking, so a request that was not granted is repeated
    // at the next tick.
    EXPECT_TRUE (gui.IsWindowTimerRunning (GuiManager::quitTimer));
    EXPECT_TRUE (log.contains ("Quitting After getting Delayed Timer"));
}

TEST_F (InstanceFixture, OnlyTheFirstWindowOfTheProcessToPaintQueuesTheFirstPaintWork)
{
    // Whether a window has painted is remembered for the whole process, so a paint in an earlier
    // test would otherwise already have used up the first one.
    GuiManager::ResetFirstPaintForTests();
    DeferredInstance one, two;
    juce::Image image (juce::Image::ARGB, 100, 100, true);

    for (auto* instance : { &one, &two })
    {
        // A component without a size would not be painted. Painting into an image takes the place
        // of showing the window on screen.
        instance->gui().setSize (100, 100);
        juce::Graphics g (image);
        instance->gui().paintEntireComponent (g, false);
    }

    // The first window painted first and gets the work; the second belongs to the same process and
    // gets none. Serving then lowers the flag.
    EXPECT_TRUE (one.gui().firstPaintPending.load());
    EXPECT_FALSE (two.gui().firstPaintPending.load());
    one.gui().ServePending();
    EXPECT_FALSE (one.gui().firstPaintPending.load());
}

TEST_F (InstanceFixture, AnEditorHoldsTheWindowAndHearsItAndItsContainerUntilDetached)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    juce::Component editor, earlier;
    editor.addAndMakeVisible (earlier);
    EventRecorder heard;

    gui.AttachToEditor (editor, &heard);
    // The window goes in behind the existing child in the list, at index 1, which in JUCE places
    // it in front of it.
    EXPECT_EQ (editor.getIndexOfChildComponent (&gui), 1);
    EXPECT_TRUE (gui.isVisible());
    gui.sendActionMessage ("from the window");
    gui.GetZTContainer()->sendActionMessage ("from the container");
    // Sent last, so once it has arrived the window's earlier message has been delivered too and
    // can simply be counted.
    EXPECT_TRUE (heard.waitFor ("from the container"));
    EXPECT_EQ (heard.count ("from the window"), 1);

    gui.DetachFromEditor (editor, &heard);
    EXPECT_EQ (gui.getParentComponent(), nullptr);
    heard.clear();
    // A second listener proves that "after" really was delivered. Without it, the zero for the
    // detached listener could just mean that the message had not come yet.
    EventRecorder stillListening;
    gui.addActionListener (&stillListening);
    gui.sendActionMessage ("after");
    EXPECT_TRUE (stillListening.waitFor ("after"));
    EXPECT_EQ (heard.count ("after"), 0);
    gui.removeActionListener (&stillListening);
}

TEST_F (InstanceFixture, ADelayedZoomRestoresTheSidePanelThenTheZoomWithoutRememberingIt)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    ZTPrefs::GetInterfaceOptions()->lastPluginZoom = 1.0;
    // These two set the values without telling the shell; the recorded calls come from the serving
    // alone.
    gui.SetTabMembers (true, 1);
    gui.SetZoomMember (1.5);

    gui.RaisePending (gui.delayedZoomPending);
    gui.ServePending();
    gui.ServePending();

    // The panel comes before the zoom, and each appears once although the work was served twice.
    // The stored zoom stays at 1.0, so restoring a window does not overwrite the user's last
    // choice.
    EXPECT_EQ (instance.shell.calls, (juce::StringArray { "tab 1 1", "zoom 1.5" }));
    EXPECT_DOUBLE_EQ (ZTPrefs::GetInterfaceOptions()->lastPluginZoom, 1.0);
}

//==============================================================================
TEST_F (InstanceFixture, SaveCommandsFollowTheDirtyFlagThePresetIdAndTheFile)
{
    DeferredInstance instance;
    auto& gui = instance.gui();

    struct Case { bool dirty; const char* id; const char* location; int command; bool enabled; const char* action; };
    // Save Preset is enabled by the dirty flag, while the variant with an id needs the dirty flag
    // and a preset id. The action depends on neither: with a location the preset is saved there,
    // without one the dialog opens.
    const Case cases[] = {
        { false, "id", "/p/a.preset", GuiManager::savePreset, false, "save /p/a.preset" },
        { true, "id", "/p/a.preset", GuiManager::savePreset, true, "save /p/a.preset" },
        { true, "", "", GuiManager::savePreset, true, "save dialog" },
        { true, "", "/p/a.preset", GuiManager::savePresetWithId, false, "save /p/a.preset" },
        { true, "id", "", GuiManager::savePresetWithId, true, "save dialog" },
        { false, "id", "", GuiManager::savePresetWithId, false, "save dialog" },
    };

    for (const auto& c : cases)
    {
        if (c.dirty) gui.MarkDirty(); else gui.MarkPresetClean();
        instance.presets.current.presetID = c.id;
        instance.presets.current.location = c.location;
        instance.shell.calls.clear();

        juce::ApplicationCommandInfo info (c.command);
        gui.getCommandInfo (c.command, info);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.enabled) << c.dirty << c.id << c.location;
        // Performed for the disabled rows as well: the flag is for menus and keys, and perform
        // does not test it again.
        EXPECT_TRUE (gui.perform (juce::ApplicationCommandTarget::InvocationInfo (c.command)));
        EXPECT_EQ (instance.shell.calls, juce::StringArray (c.action)) << c.dirty << c.id << c.location;
    }
}

TEST (GuiManager, ZoomStepsStartFromTheWindowsScaleInWholePercentWithinTheirLimits)
{
    struct Case { float scale; int command; const char* zoom; };
    // The scale is rounded to whole percent before the step of ten: 1.234 is 123, so zooming in
    // gives 133 and zooming out 113. At 1.5 and 0.5 the steps stop, though the shell is still
    // called.
    const Case cases[] = {
        { 1.0f, GuiManager::zoomIn, "zoom 1.1" },
        { 1.5f, GuiManager::zoomIn, "zoom 1.5" },
        { 0.5f, GuiManager::zoomOut, "zoom 0.5" },
        { 1.234f, GuiManager::zoomIn, "zoom 1.33" },
        { 1.234f, GuiManager::zoomOut, "zoom 1.13" },
        { 1.234f, GuiManager::zoomToDefault, "zoom 1" },
    };

    for (const auto& c : cases)
    {
        // A new window for each case, so no transform is carried over.
        ShellInstance instance;
        instance.gui().setTransform (juce::AffineTransform::scale (c.scale));
        EXPECT_TRUE (instance.gui().perform (juce::ApplicationCommandTarget::InvocationInfo (c.command)));
        EXPECT_EQ (instance.shell.calls, juce::StringArray (c.zoom)) << c.scale << " " << c.command;
    }
}

TEST_F (InstanceFixture, ProgramChangesSelectThePresetModuloTheCategoryWhileThePreferenceAllows)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    auto& options = *ZTPrefs::GetInterfaceOptions();

    struct Case { bool allowed; int count; int program; const char* call; };
    // The preset is the program modulo the number of presets: 130 % 16 = 2. In C++ -3 % 16 is -3,
    // which selects nothing, and a count of 0 has to be caught before the division.
    const Case cases[] = {
        { true, 16, 130, "program 2" },
        { true, 16, 15, "program 15" },
        { true, 16, -3, nullptr },     // the remainder stays negative: no preset
        { true, 0, 1, nullptr },       // an empty category
        { false, 16, 2, nullptr },
    };

    for (const auto& c : cases)
    {
        options.programChangesChangePresets = c.allowed;
        instance.presets.presetCount = c.count;
        instance.shell.calls.clear();
        gui.HandleProgramChange (c.program, false);
        EXPECT_EQ (instance.shell.calls, c.call != nullptr ? juce::StringArray (c.call) : juce::StringArray())
            << c.allowed << " " << c.count << " " << c.program;
    }

    // Deferred: queued for the message thread's deferred work.
    options.programChangesChangePresets = true;
    instance.shell.calls.clear();
    gui.HandleProgramChange (17, true);
    // With the second argument true the request is only noted. The modulo is applied by the time
    // it is served: 17 % 16 = 1.
    EXPECT_TRUE (gui.programChangePending.load());
    EXPECT_TRUE (instance.shell.calls.isEmpty());
    gui.ServePending();
    EXPECT_EQ (instance.shell.calls, juce::StringArray ("program 1"));
}

TEST_F (InstanceFixture, DropsTakePresetFilesArchivesAndTheModulesOwnFileTypes)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    instance.core->SetModule (&instance.module);
    // Registered in capitals without a dot; the table shows that a lower case file still matches.
    gui.AddModuleFileExtension ("WTX");

    struct Case { juce::StringArray files; bool interested; };
    const Case cases[] = {
        { { "/a/b.preset" }, true },
        { { "/a/b.PRESET" }, false },   // preset files match their extension exactly
        { { "/a/b.zip" }, true },
        { { "/a/b.wtx" }, true },       // module types ignore case
        { { "/a/b.txt", "/a/c.wtx" }, true },
        { { "/a/b.txt" }, false },
        { {}, false },
    };

    // One acceptable file among several is enough to take an interest, and an empty list is
    // refused.
    for (const auto& c : cases)
        EXPECT_EQ (gui.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    // An unknown type is only logged; the module's type reaches it as event 22 with the path.
    gui.filesDropped ({ "/a/b.txt", "/a/c.wtx", "/a/d.wtx" }, 5, 5);
    // The text file is passed over, c.wtx goes to the module and ends the drop, so d.wtx is never
    // offered.
    ASSERT_EQ (instance.module.events.size(), 1u) << "the drop ends with the file the module took";
    EXPECT_EQ (instance.module.events[0].code, 22);
    EXPECT_EQ (instance.module.events[0].text, "/a/c.wtx");

    // Without a module the file is passed over.
    instance.core->SetModule (nullptr);
    gui.filesDropped ({ "/a/e.wtx" }, 0, 0);
    EXPECT_EQ (instance.module.events.size(), 1u);
}

TEST_F (InstanceFixture, TheUpdateAnswerOpensTheDownloadPageOnYesAndRemembersTheBuildsEitherWay)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    auto& options = *ZTPrefs::GetInterfaceOptions();
    // Keeps the store client alive while its catalog is read; given back at the end of the test.
    ZTInternet::addReference();

    // Set to -1 so that the 0 read from the empty catalog can be told apart from a value nobody
    // wrote.
    options.lastPluginBuildNumWeAskedAbout = options.lastInstallerBuildWeAskedAbout = -1;
    // Button 2 declines and button 3 accepts. Declining also stores the build numbers, so the same
    // builds are not asked about again.
    gui.DialogResult ("askToUpdate", 2, {});
    EXPECT_TRUE (instance.shell.calls.isEmpty());
    EXPECT_EQ (options.lastPluginBuildNumWeAskedAbout, 0) << "the catalog's plug-in item, empty here";
    EXPECT_EQ (options.lastInstallerBuildWeAskedAbout, 0);

    gui.DialogResult ("askToUpdate", 3, {});
    EXPECT_EQ (instance.shell.calls, juce::StringArray ("download page"));

    // The first matching id acts; unknown ids and buttons do nothing.
    instance.shell.calls.clear();
    // An id or a button without an action still returns true, so the result does not tell whether
    // something was done.
    EXPECT_TRUE (gui.DialogResult ("newDoc", 0, {}));
    EXPECT_TRUE (gui.DialogResult ("nobody", 3, {}));
    EXPECT_TRUE (instance.shell.calls.isEmpty());
    ZTInternet::releaseReference();
}

TEST_F (InstanceFixture, TheAudioThreadsRequestsArePolledSlowerAtRestAndFastAgainOnceOneComes)
{
    DeferredInstance instance;
    auto& gui = instance.gui();
    const auto interval = [&] { return gui.GetWindowTimerInterval (GuiManager::audioRequestTimer); };
    ASSERT_EQ (interval(), GuiManager::audioRequestMs);

    // Two seconds' worth of polls that found nothing: the poll rests.
    for (int poll = 0; poll < 2000 / GuiManager::audioRequestMs; ++poll)
        gui.timerCallback (GuiManager::audioRequestTimer);

    EXPECT_EQ (interval(), GuiManager::restingAudioRequestMs);
    // A further empty poll must leave the slow interval as it is.
    gui.timerCallback (GuiManager::audioRequestTimer);
    EXPECT_EQ (interval(), GuiManager::restingAudioRequestMs);

    // A program change from the audio thread: the poll that finds it is fast again.
    AudioThread::run ([&] { gui.RequestProgramChange (2); });
    gui.timerCallback (GuiManager::audioRequestTimer);
    EXPECT_EQ (interval(), GuiManager::audioRequestMs);
    EXPECT_TRUE (gui.IsWindowTimerRunning (GuiManager::audioRequestTimer));
}
