// A plugin instance wired as the shell builds it: a core whose host factory makes the module
// host and the container's module services, and the real test module loaded into it with dlopen.
#include <cstring>
#include "framework/component/InstanceDoubles.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ContainerModuleServices.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/host/ModuleHostResources.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/host/ZTLayout.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace olvane::test
{
namespace
{
const juce::File testModule (OLVANE_TEST_MODULE);
const juce::File testResources (OLVANE_TEST_MODULE_RESOURCE);

// Records HandleMPEValue and claims that no control has a mapping, so values sent by a module can
// be checked without real mappings.
struct MPEDouble : MPEMappingService
{
    void AssignControl (ZTComponent*, int, int, int) override {}
    void RemoveMapping (ZTComponent*, bool) override {}
    bool HasMapping (ZTComponent*) override { return false; }
    bool GetMappingForControl (ZTComponent*, MPEControlMapping&) override { return false; }
    void HandleMPEValue (int dimension, int channel, double value, double second, bool force) override
    {
        // One line per call: dimension 1, channel 3, values 0.25 and 0.75 with force set become "1
        // 3 0.25 0.75 force".
        calls.add (juce::StringArray { juce::String (dimension), juce::String (channel), juce::String (value),
                                       juce::String (second), force ? "force" : "-" }.joinIntoString (" "));
    }
    void PaintMPEOverlay (juce::Graphics&, juce::Component&) override {}

    juce::StringArray calls;
};

// Stands in for the preset manager: it keeps what it was asked to save, returns whatever `answer`
// holds, and writes no file.
struct PresetsDouble : PresetService
{
    PresetInfo GetCurrentPreset() override { return {}; }
    bool IsLoading() override { return false; }
    bool IsRestoringLastSession() override { return false; }
    bool IsFavorite (const juce::String&) override { return false; }
    void SetFavorite (const juce::String&, bool) override {}
    void LoadPresetFile (const juce::File&) override {}
    void LoadAdjacentPreset (int) override {}
    bool SavePreset (const PresetInfo& preset, bool updateDatabase, bool selectSaved) override
    {
        saved.push_back (preset);
        flags = juce::String ((int) updateDatabase) + juce::String ((int) selectSaved);
        return answer;
    }
    juce::File GetUserPresetFile (const juce::String& collection, const juce::String& category,
                                  const juce::String& name) override
    {
        // The bars keep an empty part visible: no category gives "User Presets||Bass".
        fileRequest = collection + "|" + category + "|" + name;
        return folder.getChildFile (name + ".preset");
    }
    void ShowSaveDialog() override {}
    bool IsDropListShowing() override { return listShowing; }
    void ShowDropList (juce::Point<int>) override {}
    // Clearing listShowing makes IsDropListShowing tell the truth afterwards, so a caller that
    // asks again does not hide the list twice.
    void HideDropList (bool clearSearch) override { listShowing = false; listCalls.add ("hide " + juce::String ((int) clearSearch)); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("user-presets") };
    std::vector<PresetInfo> saved;
    juce::String fileRequest, flags;
    juce::StringArray listCalls;
    bool answer = true, listShowing = false;
};

/** One plugin instance as the shell builds it, its plugin properties kept in `settings`. */
struct WiredInstance
{
    // The factory takes a function that runs on the module services it is handed, and that
    // function installs a second one which returns the folder. Both capture `settings` by value,
    // so neither depends on the constructor's argument after it has gone. makeSeams runs while
    // core is being initialised and hands out addresses of processor and factory, which is why
    // both are declared before core.
    explicit WiredInstance (const juce::File& settings)
        : factory ([settings] (ContainerModuleServices& services)
                   { services.SetSettingsFolderSource ([settings] { return settings; }); }),
          core (makeSeams())
    {
        // A headless test run has no display whose user area could bound the content size.
        container().SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 1920, 1080); });
        core.GetGuiManager()->SetShell (&shell);
    }

    // Unloading comes first, while the core and the shell are still complete and connected. The
    // plain pointers to the shell and the preset service are withdrawn next, before the core is
    // destroyed.
    ~WiredInstance()
    {
        loader.Unload();
        core.GetGuiManager()->SetShell (nullptr);
        core.GetGuiManager()->SetPresetService (nullptr);
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        seams.processor = &processor;
        seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
        seams.createMPEMapping = [this] (ZTCore&)
        {
            auto made = std::make_unique<MPEDouble>();
            // Ownership moves to the core with the return value; `mpe` only observes the double
            // and is valid no longer than the core keeps it.
            mpe = made.get();
            return made;
        };
        return seams;
    }

    ZTContainer& container()   { return *core.GetContainer(); }
    // Null until a load has got far enough to make a host. The host then outlives the module: it
    // is still there after an unload.
    ModuleHost* host()         { return InstanceModuleHost::HostOf (core); }

    // Has the test module itself make the host call named by `operation`, so the request travels
    // the way a real module's would. The host is looked up anew for each call, and the result is
    // the number the operation answers, such as a new widget's id.
    int call (TestModuleLibrary& module, const char* operation, const char* text, int a = 0, int b = 0, int c = 0)
    {
        return module.callHost (host(), operation, text, a, b, c);
    }

    // The order matters. Members are destroyed from the bottom up, so the loader goes before the
    // core it refers to, and the core before the factory, shell and processor it points to. Were
    // `mpe` declared after core, its initialiser would wipe a pointer stored while core was being
    // built.
    TestProcessor processor;
    ShellDouble shell;
    MPEDouble* mpe = nullptr;
    ModuleHostFactory factory;
    ZTCore core;
    InstanceModuleLoader loader { core };
};

// Gives each test its own settings path. createTempFile only picks an unused name; the folder
// appears when properties are first written. Instances are locals of the test body, so they are
// gone before the destructor deletes the folder.
struct InstanceWiringTest : InstanceFixture
{
    ~InstanceWiringTest() override { settings.deleteRecursively(); }

    // Searches for part of a line, so a text such as "code=23" matches whatever module, slot or
    // value surrounds it.
    bool moduleHeard (const juce::String& text) const
    {
        return module.getCalls().joinIntoString ("\n").contains (text);
    }

    // Counts matching lines, not matches within a line, which lets tests demand that an event
    // arrived exactly once or not at all.
    int countHeard (const juce::String& text) const
    {
        int count = 0;

        for (const auto& line : module.getCalls())
            count += line.contains (text) ? 1 : 0;

        return count;
    }

    // Gives access to the calls the module recorded, which tests still read after the loader has
    // unloaded its own copy.
    TestModuleLibrary module;
    CapturingLogger log;
    juce::File settings { juce::File::createTempFile ("settings") };
};

bool isRegistered (const juce::Uuid& id)
{
    return ResourceManager::FindResource (id, false) != nullptr;
}
} // namespace

// Follows one module from load to unload. Whatever the load sets up, namely widgets, timers and
// registered resources, is checked again at the end to be gone.
TEST_F (InstanceWiringTest, AModuleLoadedThroughTheFactoryAnswersThroughTheContainer)
{
    WiredInstance instance (settings);
    auto& container = instance.container();
    ASSERT_NE (container.GetPlaceholder(), nullptr);
    EXPECT_EQ (instance.host(), nullptr);

    ASSERT_TRUE (instance.loader.Load (testModule, testResources));

    // The core made the host and its companion table; the module got that host.
    ASSERT_NE (instance.host(), nullptr);
    EXPECT_NE (dynamic_cast<ModuleHostResources*> (instance.core.GetResources()), nullptr);
    EXPECT_TRUE (moduleHeard ("module=0 GetModule host=set"));
    EXPECT_EQ (container.GetPlaceholder(), nullptr);
    EXPECT_FALSE (instance.host()->IsModuleLoading());

    // The resource file's tables and themes answer through the container and its widgets' link.
    const auto knob = container.LookupResource ("flatknob", "knob");
    EXPECT_FALSE (knob.isNull());
    // The spelling differs from the lookup above on purpose: names are matched without regard to
    // case, and both routes must yield the same id.
    EXPECT_EQ (instance.core.GetGuiManager()->GetContainer()->LookupResource ("FlatKnob", "knob"), knob);
    EXPECT_EQ (container.GetModuleApiLevel(), 9);
    EXPECT_EQ (container.GetThemeCount(), 2);
    EXPECT_EQ (container.GetThemeName (1), "Light");
    // Themes count from 0, so with two of them index 2 is one past the end and must give an empty
    // name.
    EXPECT_EQ (container.GetThemeName (2), "");

    // The default state was captured: the module saw the state load begin and end.
    EXPECT_TRUE (moduleHeard ("code=23"));
    EXPECT_TRUE (moduleHeard ("code=24"));

    // Widgets the module creates land in the container's registry.
    const int pages = instance.call (module, "ComponentContainerCreate", "pages");
    // The id must be positive before it is used, as the later checks would prove nothing with a
    // failed creation.
    ASSERT_GT (pages, 0);
    EXPECT_NE (container.FindComponent (pages).get(), nullptr);

    // Timers reach the module through the core's link to it.
    instance.host()->StartGuiTimer (5, 10);
    // Timer callbacks are delivered by the message loop, so the test has to pump it until the call
    // arrives.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return moduleHeard ("TimerCallback 5"); }));
    EXPECT_TRUE (container.isTimerRunning (ZTContainer::propertiesTimerId));
    EXPECT_TRUE (instance.core.GetModuleTimer().isTimerRunning (5));

    instance.loader.Unload();

    // The module's widgets went with it: their descriptors were its own.
    EXPECT_EQ (container.FindComponent (pages).get(), nullptr);
    EXPECT_EQ (container.GetNumComponents(), 0);
    EXPECT_EQ (instance.core.GetModule(), nullptr);
    // The destructor must be the very last entry: a later one would mean that something still
    // called the module after it was deleted.
    EXPECT_TRUE (module.getCalls()[module.getCalls().size() - 1].contains ("~TestModule"));
    EXPECT_FALSE (container.isTimerRunning (ZTContainer::propertiesTimerId));
    EXPECT_FALSE (instance.core.GetModuleTimer().isTimerRunning (5));
    EXPECT_FALSE (isRegistered (knob));
}

// The file is a readable tree whose level, 8, is one below the host's 9. The empty call list at
// the end shows that the level is checked before the module is asked for anything, and the null
// host that none was made either.
TEST_F (InstanceWiringTest, ARefusedResourceFileLeavesThePlaceholderAndNoModule)
{
    juce::TemporaryFile damaged;
    juce::MemoryOutputStream bytes;
    juce::ValueTree ("module").setProperty ("apiVersion", 8, nullptr).writeToStream (bytes);
    ASSERT_TRUE (damaged.getFile().replaceWithData (bytes.getData(), bytes.getDataSize()));

    WiredInstance instance (settings);
    EXPECT_FALSE (instance.loader.Load (testModule, damaged.getFile()));

    EXPECT_TRUE (log.contains ("Module API Level 8 does not match Host API Level 9"));
    EXPECT_NE (instance.container().GetPlaceholder(), nullptr);
    EXPECT_EQ (instance.core.GetModule(), nullptr);
    EXPECT_EQ (instance.host(), nullptr);
    EXPECT_TRUE (module.getCalls().isEmpty());
}

// Here the resource file is accepted and the failure comes later, when the library turns out not
// to export GetModule. What the file already brought in must therefore be undone.
TEST_F (InstanceWiringTest, ALibraryThatFailsAfterItsResourceFileGivesEverythingBack)
{
    WiredInstance instance (settings);
    EXPECT_FALSE (instance.loader.Load (juce::File (OLVANE_TEST_MODULE_NO_EXPORT), testResources));

    EXPECT_TRUE (log.contains ("Failed to find GetModule() function"));
    EXPECT_NE (instance.container().GetPlaceholder(), nullptr);
    EXPECT_EQ (instance.core.GetModule(), nullptr);
    // Either outcome counts as given back: the container no longer knows the name, or it still
    // returns an id that no longer leads to a resource.
    EXPECT_TRUE (instance.container().LookupResource ("FlatKnob", "knob").isNull()
                 || ! isRegistered (instance.container().LookupResource ("FlatKnob", "knob")));
    EXPECT_FALSE (instance.container().isTimerRunning (ZTContainer::propertiesTimerId));
}

// The GNU loader never unmaps a library that has bound a symbol of the unique kind, so a single
// one would defeat the unmapping that UnmapTest checks.
TEST (TestModuleBuild, HasNoUniqueSymbolsSoClosingItsLastHandleUnmapsIt)
{
    juce::ChildProcess readelf;
    ASSERT_TRUE (readelf.start (juce::StringArray { OLVANE_READELF, "-W", "--dyn-syms", testModule.getFullPathName() }));
    const auto symbols = readelf.readAllProcessOutput();

    // Proves that readelf really listed the symbols; with empty output the check for unique ones
    // would pass without meaning anything.
    EXPECT_TRUE (symbols.contains ("GetModule"));
    EXPECT_FALSE (symbols.contains ("UNIQUE"));
}

/** Holds no handle of its own to the test module, so the loader's is the last one; the module
    is scripted through the environment. */
struct UnmapTest : InstanceFixture
{
    ~UnmapTest() override
    {
        ::unsetenv ("OLVANE_TEST_MODULE_getModule");
        // Runs after the script variable has been removed from the environment, which other tests
        // in this process would otherwise inherit.
        settings.deleteRecursively();
    }

    CapturingLogger log;
    juce::File settings { juce::File::createTempFile ("settings") };
};

TEST_F (UnmapTest, FailedAndUndoneLoadsDeleteTheModulesWidgetsAndLayoutsBeforeItsLibraryGoes)
{
    // A handle left open elsewhere would keep the library mapped whatever the loader does, so the
    // test stops here if there is one.
    ASSERT_FALSE (isMapped (testModule));

    struct Case
    {
        const char* name;
        const char* getModule;
        bool loads;
    };

    const Case cases[] = {
        { "widgets made, then no module", "widgetsThenNull", false },
        { "loaded, then unloaded",        "",                true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ::setenv ("OLVANE_TEST_MODULE_getModule", c.getModule, 1);
        // Each round gets a new instance, destroyed at the end of the loop body, so nothing from
        // the failed load carries over into the next.
        WiredInstance instance (settings);
        auto& container = instance.container();

        ASSERT_EQ (instance.loader.Load (testModule, testResources), c.loads);

        if (c.loads)
        {
            auto* host = instance.host();
            EXPECT_GT (host->LabelCreate (nullptr, "label"), 0);
            host->LayoutCreate ("Main", 400, 300);
            host->LayoutSelect ("Main");
            ASSERT_EQ (container.GetNumLayouts(), 1);
            ASSERT_TRUE (isMapped (testModule));
            instance.loader.Unload();
        }

        // From here on both cases must look alike. The failed load has also made a host by now,
        // unlike a refused resource file, because the module created widgets through it before
        // returning null.
        EXPECT_EQ (container.GetNumComponents(), 0);
        EXPECT_EQ (container.GetNumLayouts(), 0);
        ASSERT_NE (instance.host(), nullptr);
        EXPECT_TRUE (instance.host()->GetCurrentLayoutName().isEmpty()) << "a reloaded module selects its layout anew";
        // Widgets and layouts have to be gone before this point: destroying one after the library
        // is unmapped would reach into memory that no longer exists.
        EXPECT_FALSE (isMapped (testModule));
    }
}

TEST_F (InstanceWiringTest, ThemesSwitchThroughTheContainerAndFollowThePreferences)
{
    WiredInstance instance (settings);
    auto& container = instance.container();
    auto* options = ZTPrefs::GetInterfaceOptions();

    // Before a module is loaded the preferences' theme changes nothing.
    options->activeTheme = "Light";
    container.ApplyPreferences();
    EXPECT_EQ (container.GetCurrentTheme(), "");

    ASSERT_TRUE (instance.loader.Load (testModule, testResources));

    container.SetTheme ("Light");
    // Code 47 tells the module about a switch and carries the theme's name. The count of 1 also
    // rules out a second notice for the same switch.
    EXPECT_EQ (countHeard ("code=47 value=0 ints=0,0,0 text=Light"), 1);

    options->activeTheme = "Dark";
    container.ApplyPreferences();
    EXPECT_EQ (container.GetCurrentTheme(), "Dark");
    EXPECT_EQ (countHeard ("code=47 value=0 ints=0,0,0 text=Dark"), 1);

    // The same theme in other letters is no switch.
    options->activeTheme = "DARK";
    container.ApplyPreferences();
    // The total is still the two from before, one for Light and one for Dark.
    EXPECT_EQ (countHeard ("code=47"), 2);
}

// Both instances use the same library and so the same script. The module numbers in the recorded
// lines tell them apart: the one loaded second is module 2.
TEST_F (InstanceWiringTest, TheContainersStateCarriesTheModulesBytesIntoASecondInstance)
{
    module.setScript ("state", "abc");
    WiredInstance first (settings), second (settings);
    ASSERT_TRUE (first.loader.Load (testModule, testResources));
    ASSERT_TRUE (second.loader.Load (testModule, testResources));

    juce::ValueTree preset ("preset");
    first.container().SaveState (preset);
    ASSERT_TRUE (preset.getProperty ("ModuleStateData").isBinaryData());

    second.container().LoadState (preset);

    // Restricting the list to this thread keeps calls from others from slipping between the three
    // lines that must be neighbours.
    const auto calls = module.getCallsOnThisThread();
    const int restored = calls.indexOf ("module=2 slot=6 SetStateData abc");
    ASSERT_GE (restored, 0);
    // Code 23 must come directly before the bytes and code 24 directly after, so the module can
    // treat everything between them as one restore.
    EXPECT_EQ (calls[restored - 1], "module=2 slot=3 HandleEvent descriptor=null code=23 value=0 ints=0,0,0");
    EXPECT_EQ (calls[restored + 1], "module=2 slot=3 HandleEvent descriptor=null code=24 value=0 ints=0,0,0");
}

TEST_F (InstanceWiringTest, PluginPropertiesAreSharedThroughTheSettingsFolderAndCheckedOnTimer1001)
{
    WiredInstance first (settings), second (settings);
    ASSERT_TRUE (first.loader.Load (testModule, testResources));
    ASSERT_TRUE (second.loader.Load (testModule, testResources));

    first.call (module, "SetPluginProperty.int", "count", 42);
    EXPECT_TRUE (settings.getChildFile ("plugin_properties").existsAsFile());

    // The second instance's first use reads what the first wrote; its own write keeps it.
    EXPECT_EQ (second.call (module, "GetPluginProperty.int", "count"), 42);
    // This instance has already read count, so its write must store both values; writing only its
    // own would lose the 42.
    second.call (module, "SetPluginProperty.int", "other", 7);

    // The first instance picks the new value up on its timer's check and tells its module once.
    first.container().timerCallback (ZTContainer::propertiesTimerId);
    // The timer callback is called by hand instead of waiting for it. The second check finds
    // nothing changed since the first, so the module must still have been told just once.
    first.container().timerCallback (ZTContainer::propertiesTimerId);
    EXPECT_EQ (countHeard ("module=1 slot=3 HandleEvent descriptor=null code=49"), 1);
    EXPECT_EQ (first.call (module, "GetPluginProperty.int", "other"), 7);
    EXPECT_EQ (first.call (module, "GetPluginProperty.int", "count"), 42);

    // The writer's own check finds nothing new.
    second.container().timerCallback (ZTContainer::propertiesTimerId);
    EXPECT_EQ (countHeard ("module=2 slot=3 HandleEvent descriptor=null code=49"), 0);
}

TEST_F (InstanceWiringTest, ThePropertiesLiveInTheProductsSettingsFolder)
{
    const auto folder = ContainerModuleServices::DefaultSettingsFolder();
    EXPECT_EQ (folder.getFileName(), "Settings");
    EXPECT_TRUE (folder.isAChildOf (juce::File (ZTPrefs::GetMakerDataFolder())));

    ZTPrefs::Release();
    // Without the preferences there is no maker's folder to build on, so the answer is an empty
    // File. This is an EXPECT so that a failure still reaches the Retain below, which restores the
    // count.
    EXPECT_EQ (ContainerModuleServices::DefaultSettingsFolder(), juce::File());
    ZTPrefs::Retain();
}

TEST_F (InstanceWiringTest, ModuleDialogsOpenInTheShellAndTheirAnswersReachTheModule)
{
    WiredInstance instance (settings);
    ASSERT_TRUE (instance.loader.Load (testModule, testResources));
    auto* gui = instance.core.GetGuiManager();
    auto& dialogs = instance.shell.dialogs;

    instance.call (module, "ShowMessage", "Hello", 2);
    instance.call (module, "AskQuestion", "tag-1");
    instance.call (module, "AskForText", "tag-2", 3);

    // The tag travels with the question and is what the answer brings back, so the module can tell
    // which question was answered.
    EXPECT_EQ (dialogs, (juce::StringArray { "ModuleMessage|Title|Hello|2|message||no box|",
                                             "ModuleQuestion|Title|Really?|1|question|tag-1|no box|",
                                             "ModuleText|3|one|two|three|tag-2" }));

    // The answer arrives as the event's value, 1 for yes and 0 for no, under the same code 48.
    gui->DialogAnswered ("ModuleQuestion", true, "tag-1");
    gui->DialogAnswered ("ModuleQuestion", false, "tag-1");
    gui->TextEntered ("ModuleText", true, "typed");
    gui->TextEntered ("ModuleText", false, "dropped");

    EXPECT_EQ (countHeard ("code=48 value=1 ints=0,0,0 text=tag-1"), 1);
    EXPECT_EQ (countHeard ("code=48 value=0 ints=0,0,0 text=tag-1"), 1);
    EXPECT_EQ (countHeard ("code=52 value=0 ints=0,0,0 text=typed"), 1);
    // Counts code 52 with any text: the cancelled entry must not reach the module at all, not even
    // as an empty text.
    EXPECT_EQ (countHeard ("code=52"), 1);

    // Nothing opens over a file chooser, nor from another thread.
    gui->SetFileDialogOpen (true);
    instance.call (module, "ShowMessage", "Hello", 2);
    instance.call (module, "AskQuestion", "tag-3");
    instance.call (module, "AskForText", "tag-4", 3);
    gui->SetFileDialogOpen (false);

    // Joining at once means the calls have finished before the list is read, and that no two
    // threads touch it together.
    std::thread ([&]
    {
        instance.call (module, "ShowMessage", "Hello", 2);
        instance.call (module, "AskQuestion", "tag-5");
        instance.call (module, "AskForText", "tag-6", 3);
    }).join();

    // Still the three from the start, so all six later requests were turned down.
    EXPECT_EQ (dialogs.size(), 3);
}

TEST_F (InstanceWiringTest, CoreSlotsReachTheInstancesParts)
{
    WiredInstance instance (settings);
    ASSERT_TRUE (instance.loader.Load (testModule, testResources));
    auto& container = instance.container();
    juce::StringArray messages;

    // Collects the container's messages. It is declared after the instance and so destroyed before
    // it, which is why it has to be removed from the container below.
    struct Listener : juce::ActionListener
    {
        explicit Listener (juce::StringArray& m) : heard (m) {}
        void actionListenerCallback (const juce::String& message) override { heard.add (message); }
        juce::StringArray& heard;
    } listener (messages);

    container.addActionListener (&listener);
    instance.call (module, "SetInitialSize", nullptr, 640, 360);
    EXPECT_EQ (container.GetContentBounds(), juce::Rectangle<int> (0, 0, 640, 360));
    EXPECT_EQ (container.getWidth(), 640);
    // The new bounds hold as soon as the call returns, while the message arrives only through the
    // message loop.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return messages.contains ("Plugin_Initial_Resize"); }));
    container.removeActionListener (&listener);

    instance.call (module, "SetModuleSkin", "Panel");
    EXPECT_TRUE (container.IsSkinLoaded());

    instance.call (module, "ShowAboutBox", nullptr);
    EXPECT_TRUE (instance.shell.calls.contains ("about"));

    instance.call (module, "SetMPEValue", nullptr, 1, 3, 1);
    // The call passes dimension 1, channel 3 and the force flag; the two fractions come from the
    // test module's side.
    EXPECT_EQ (instance.mpe->calls, juce::StringArray ("1 3 0.25 0.75 force"));

    instance.call (module, "SetOversampling", nullptr, 4);
    EXPECT_EQ (instance.processor.oversampling, std::vector<int> { 4 });

    // The module's preferences folder is the product's, below the maker's data folder.
    char folder[2048];
    // The caller supplies the buffer, and the host fills it with a UTF-8 path that ends in a
    // slash, so a module can append a file name directly.
    EXPECT_TRUE (instance.host()->QueryHost (4, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, folder));
    EXPECT_EQ (juce::String::fromUTF8 (folder),
               juce::File (ZTPrefs::getInstance()->GetProductFolder ({}, false)).getFullPathName() + "/");

    // Zooming goes through the shell's view; an open preset list hides for it and comes back.
    PresetsDouble presets;
    presets.listShowing = true;
    instance.core.GetGuiManager()->SetPresetService (&presets);

    instance.call (module, "SetInitialSize", nullptr, 800, 500);
    const int zoomed = instance.call (module, "ComponentContainerCreate", "zoomed");
    instance.host()->ComponentSetPosition (zoomed, 300, 200);
    instance.host()->ComponentSetSize (zoomed, 100, 50);
    instance.host()->ZoomToComponent (zoomed, 2.0);
    instance.host()->ZoomToComponent (0, 2.0);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return instance.shell.calls.contains ("viewport 0"); }));

    const auto& calls = instance.shell.calls;
    // The view must be switched to zooming before it is moved, and the list may come back only
    // after that. The view moves to 300,200, the position given to the widget.
    EXPECT_LT (calls.indexOf ("viewport 1"), calls.indexOf ("view 300,200 jump"));
    EXPECT_LT (calls.indexOf ("view 300,200 jump"), calls.indexOf ("preset list"));
    // First and last position being equal proves that the list was shown again exactly once.
    EXPECT_EQ (calls.joinIntoString (",").indexOf ("preset list"), calls.joinIntoString (",").lastIndexOf ("preset list"));
    EXPECT_EQ (presets.listCalls, juce::StringArray ("hide 0"));
    // The preset double is destroyed before the instance, so the GUI manager must let go of it
    // here.
    instance.core.GetGuiManager()->SetPresetService (nullptr);

    // A widget put into the toolbar stays shown whatever the module says later.
    const int pages = instance.call (module, "ComponentContainerCreate", "pages");
    instance.call (module, "AddToToolbar", nullptr, pages);
    instance.call (module, "AddToToolbar", nullptr, pages + 1000);
    // The second request names an id that no widget has, so it must add nothing: the first one
    // stays the last call and the only toolbar entry.
    EXPECT_EQ (instance.shell.calls.indexOf ("toolbar pages"), instance.shell.calls.size() - 1);
    EXPECT_EQ (instance.shell.calls.joinIntoString (",").indexOf ("toolbar"),
               instance.shell.calls.joinIntoString (",").lastIndexOf ("toolbar"));

    auto found = container.FindComponent (pages);
    ASSERT_NE (found.get(), nullptr);
    EXPECT_TRUE (found->IsInToolbar());
    instance.host()->ComponentSetVisible (pages, false);
    // The request to hide is ignored, since the widget is in the toolbar.
    EXPECT_TRUE (found->GetOwner()->isVisible());
}

TEST_F (InstanceWiringTest, AUserPresetIsSavedUnderLegalNamesThroughThePresetService)
{
    WiredInstance instance (settings);
    ASSERT_TRUE (instance.loader.Load (testModule, testResources));

    // Without a preset manager there is nothing to save with.
    EXPECT_EQ (instance.call (module, "SaveUserPreset", "Lead|Synths"), 0);

    PresetsDouble presets;
    instance.core.GetGuiManager()->SetPresetService (&presets);

    // Characters not allowed in file names are dropped, not replaced: "A/B: mix?" becomes "AB
    // mix". A category of ".." becomes empty, and "../../etc" shrinks to the single folder name
    // "....etc", so neither can lead out of the preset folder.
    const struct { const char* texts; const char* category; const char* fileName; bool answer; } rows[] = {
        { "Lead|Synths",       "Synths", "Lead",       true },
        { "A/B: mix?|Pads",    "Pads",   "AB mix",     true },
        { "Bass|..",           "",       "Bass",       true },
        { "Bass|../../etc",    "....etc", "Bass",      true },
        { "Keys|Synths",       "Synths", "Keys",       false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.texts);
        presets.answer = row.answer;
        const auto name = juce::String (row.texts).upToFirstOccurrenceOf ("|", false, false);

        EXPECT_EQ (instance.call (module, "SaveUserPreset", row.texts), row.answer ? 1 : 0);
        // The double records a save before it answers, so the row it refuses is found here as
        // well.
        const auto& saved = presets.saved.back();

        EXPECT_EQ (presets.fileRequest, juce::String ("User Presets|") + row.category + "|" + row.fileName);
        EXPECT_EQ (presets.flags, "11");
        EXPECT_EQ (saved.collection, "User Presets");
        EXPECT_EQ (saved.category, row.category);
        // Only the file name and the category are stripped. The preset keeps the name as typed,
        // "A/B: mix?", although its file is AB mix.preset.
        EXPECT_EQ (saved.name, name);
        EXPECT_EQ (saved.displayName, name);
        EXPECT_EQ (saved.location, presets.folder.getChildFile (juce::String (row.fileName) + ".preset").getFullPathName());
        EXPECT_EQ (saved.presetType, 2);
        EXPECT_TRUE (saved.presetID.length() == 32 && saved.presetID.containsOnly ("0123456789abcdef"));
        EXPECT_TRUE (saved.keywords.isEmpty());
        EXPECT_FALSE (saved.isEditedFactoryPreset || saved.isDeletedFactoryPreset);
    }

    // The id is made anew for each save and does not repeat between presets.
    EXPECT_NE (presets.saved[0].presetID, presets.saved[1].presetID);
}

TEST_F (InstanceWiringTest, UnloadingGivesBackTheBackgroundAndTheContainersSkin)
{
    WiredInstance instance (settings);
    auto& container = instance.container();
    ASSERT_TRUE (instance.loader.Load (testModule, testResources));

    instance.call (module, "SetModuleSkin", "Panel");
    ASSERT_TRUE (container.IsSkinLoaded());
    // The id is taken before unloading, because afterwards the name may no longer lead to it.
    const auto panel = container.LookupResource ("Panel", "module");

    juce::Image picture (juce::Image::ARGB, 4, 4, true);
    ASSERT_TRUE (container.GetBackground().SetNormalImage (picture, juce::Uuid()));

    instance.loader.Unload();

    EXPECT_FALSE (container.GetBackground().HasNormal());
    EXPECT_FALSE (isRegistered (panel));

    // The container paints its tile again.
    juce::Image painted (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (painted);
    container.paint (g);
    // The image starts fully transparent, so any alpha here was put there by the container.
    EXPECT_NE (painted.getPixelAt (2, 2).getAlpha(), 0);
}

TEST_F (InstanceWiringTest, TheModulesLayoutsLiveInTheContainer)
{
    WiredInstance instance (settings);
    auto& container = instance.container();
    ASSERT_TRUE (instance.loader.Load (testModule, testResources));

    const int pages = instance.call (module, "ComponentContainerCreate", "pages");
    const int other = instance.call (module, "ComponentContainerCreate", "other");
    instance.call (module, "LayoutCreate", "Main", 400, 300);
    ASSERT_EQ (container.GetNumLayouts(), 1);
    // Found under other letter case than it was created with, like the names passed to the layout
    // calls below.
    auto* layout = dynamic_cast<ZTLayout*> (container.FindLayout ("MAIN"));
    ASSERT_NE (layout, nullptr);

    EXPECT_EQ (instance.call (module, "LayoutAddComponent", "main", pages, 7, 8), 1);
    instance.call (module, "LayoutSelect", "Main");

    auto found = container.FindComponent (pages);
    // Selecting a layout places its widgets through the message loop, not within the call. A
    // widget that is not part of the layout is hidden.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return found->GetOwner()->getPosition() == juce::Point<int> (7, 8); }));
    EXPECT_FALSE (container.FindComponent (other)->GetOwner()->isVisible());
    EXPECT_EQ (container.GetContentBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (container.getWidth(), 400);

    // A deleted widget leaves the layout; a removed layout leaves the container.
    instance.call (module, "ComponentDelete", nullptr, pages);
    // The container owns the layout, so this pointer may be used only until the layout is removed
    // below.
    EXPECT_EQ (layout->GetNumEntries(), 0);
    instance.call (module, "LayoutRemove", "main");
    EXPECT_EQ (container.GetNumLayouts(), 0);
}

TEST_F (InstanceWiringTest, ControlEventsTextsAndTypedValuesReachTheModuleThroughTheCoresLink)
{
    WiredInstance instance (settings);
    ASSERT_TRUE (instance.loader.Load (testModule, testResources));
    auto* link = instance.core.GetModule();
    ASSERT_NE (link, nullptr);

    ZTControlDescriptor gain;
    std::strcpy (gain.name, "gain");

    link->SendControlEvent (&gain, 50, 0.5, 1, 2, 3, nullptr);
    EXPECT_TRUE (moduleHeard ("descriptor=gain code=50 value=0.5 ints=1,2,3"));

    link->GetControlText (&gain);
    EXPECT_TRUE (moduleHeard ("GetControlText gain"));

    // The module gets the text as typed, here with a decimal comma, together with the number
    // already read from it.
    link->SetValueFromText (&gain, "0,25", 0.25);
    EXPECT_TRUE (moduleHeard ("SetValueFromText 0,25 0.250000"));

    // Unloads while `gain` still exists, since the module has been handed its address.
    instance.loader.Unload();
}

} // namespace olvane::test
