/*
 * Loads the test module through ModuleInstance's loader and judges the outcome from three sides:
 * the calls the module recorded, the lines that reached the log, and what the instance and the
 * resource registry hold afterwards. A load takes the resource file first, then the library, then
 * GetModule, then initialisation, and the failure cases stop it at different points along that
 * path. Scripts meant for the load have to be set before Load, because the module answers from
 * them while it is loading. Tests that care only about later events call module.reset() after the
 * load, so that the load's own calls are not in the record.
 */
#include "framework/host/ModuleFixture.h"
#include "framework/host/TestModuleLibrary.h"

#include "framework/component/RegistryFixture.h"
#include "framework/host/ZTModule.h"
#include "framework/widgets/ZTDigitalCounter.h"
#include "framework/widgets/ZTImage.h"
#include "framework/widgets/ZTLED.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace olvane::test
{
namespace
{
const juce::File loaderTestModule (OLVANE_TEST_MODULE);
const juce::File loaderTestResources (OLVANE_TEST_MODULE_RESOURCE);
// This library opens but has no GetModule, so a load with it gets past the resources and the
// opening before it fails.
const juce::File noExportModule (OLVANE_TEST_MODULE_NO_EXPORT);

// Fixture members outlive the locals of a test body, so the library helper is still there when a
// ModuleInstance is destroyed, and its record can be read after the module has gone.
struct ModuleLoaderTest : RegistryFixture
{
    TestModuleLibrary module;
    CapturingLogger log;
};

/** A list as one text, so a failure shows it line by line. */
std::string joined (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\n").toStdString();
}

// Asks the static registry and not the instance, so a test can tell whether a resource is still
// registered after the instance has let go of it.
bool loaderIsRegistered (const juce::Uuid& id)
{
    return ResourceManager::FindResource (id, false) != nullptr;
}
} // namespace

// The control is added before Load because the default state is captured during the load: 0.25 can
// come back out of GetDefaultState() only if Volume was already there.
TEST_F (ModuleLoaderTest, LoadsResourcesThenLibraryThenInitialisesAndCapturesTheDefaultState)
{
    ModuleInstance instance;
    instance.addControl ("Volume", 0.25);

    ASSERT_TRUE (instance.loader.Load (loaderTestModule, loaderTestResources));

    EXPECT_TRUE (log.contains ("Loading module from file: " + loaderTestResources.getFullPathName()));
    EXPECT_EQ (instance.loader.GetModuleApiLevel(), 9);
    ASSERT_NE (instance.module, nullptr);
    // Both halves matter: the flag must have been up at some time during the load and be down
    // again by its end. The second check alone would also pass if it were never raised.
    EXPECT_TRUE (instance.loadingSeen);
    EXPECT_FALSE (instance.moduleLoading);

    // The whole list is compared in order, so an extra, missing or swapped call fails. GetModule
    // is recorded as module=0 because no module exists yet. Codes 23 and 24 frame a state load.
    // Nothing stands between them here, while the next test, which has saved bytes, gets its
    // SetStateData call there.
    EXPECT_EQ (joined (module.getCallsOnThisThread()),
               joined ({ "module=0 GetModule host=set",
                                    "module=1 slot=19 HostNotice 2",
                                    "module=1 slot=1 Initialise",
                                    "module=1 slot=5 GetStateData",
                                    "module=1 slot=3 HandleEvent descriptor=null code=23 value=0 ints=0,0,0",
                                    "module=1 slot=3 HandleEvent descriptor=null code=24 value=0 ints=0,0,0" }));

    // The resource file's skins are registered and found by their look-up names, in any case.
    const auto button = instance.resources.LookupResource ("flatbutton", "button");
    EXPECT_FALSE (button.isNull());
    EXPECT_TRUE (loaderIsRegistered (button));
    EXPECT_EQ ((double) instance.state.GetDefaultState().getProperty ("Volume"), 0.25);

    // The id found above is kept across Unload, so the same id can be asked of the registry
    // afterwards. The destructor must be the last call on record: anything after it would have
    // reached a deleted module.
    instance.loader.Unload();
    const auto calls = module.getCallsOnThisThread();
    EXPECT_EQ (calls[calls.size() - 1], "module=1 slot=0 ~TestModule");
    EXPECT_EQ (instance.module, nullptr);
    EXPECT_FALSE (loaderIsRegistered (button));
}

// The first instance saves and is destroyed at the end of its block, and only the tree carries the
// state over to the second. The second module made is numbered 2, which shows that the restored
// bytes went to the new object.
TEST_F (ModuleLoaderTest, ModuleStateDataRestoresIntoASecondInstance)
{
    juce::ValueTree saved ("state");
    {
        ModuleInstance first;
        ASSERT_TRUE (first.loader.Load (loaderTestModule, loaderTestResources));
        // Set after Load, so the GetStateData call made during the load could not yet see it. The
        // bytes in the saved tree therefore come from SaveState.
        module.setScript ("state", "knob=7;mode=B");
        first.state.SaveState (saved);
    }

    ASSERT_TRUE (saved.getProperty ("ModuleStateData").isBinaryData());

    ModuleInstance second;
    // Changed before the second load, so that "knob=7;mode=B" can reach the second module only out
    // of the saved tree.
    module.setScript ("state", "");
    ASSERT_TRUE (second.loader.Load (loaderTestModule, loaderTestResources));
    // Drops the calls made by the second load, leaving only those that LoadState causes.
    module.reset();

    second.state.LoadState (saved);

    EXPECT_EQ (joined (module.getCallsOnThisThread()),
               joined ({ "module=2 slot=3 HandleEvent descriptor=null code=23 value=0 ints=0,0,0",
                                    "module=2 slot=6 SetStateData knob=7;mode=B",
                                    "module=2 slot=3 HandleEvent descriptor=null code=24 value=0 ints=0,0,0" }));

    // A module with no bytes to give leaves a stored block alone.
    second.state.SaveState (saved);
    EXPECT_EQ (saved.getProperty ("ModuleStateData").getBinaryData()->toString(), "knob=7;mode=B");
}

TEST_F (ModuleLoaderTest, AControlMissingFromAPresetLoadsItsDefaultWithALogLine)
{
    ModuleInstance instance;
    auto& volume = instance.addControl ("Volume", 0.25);
    auto& pan = instance.addControl ("Pan", 0.5);
    ASSERT_TRUE (instance.loader.Load (loaderTestModule, loaderTestResources));

    // Both values are moved away from default and preset alike. A LoadState that did nothing would
    // leave 0.9 and 0.7, whereas the right result is 0.6 from the preset for Volume and the
    // default 0.5 for Pan.
    volume.value = 0.9;
    pan.value = 0.7;
    juce::ValueTree preset ("preset");
    preset.setProperty ("Volume", 0.6, nullptr);
    log.clear();

    instance.state.LoadState (preset);

    EXPECT_EQ (volume.value, 0.6);
    EXPECT_EQ (pan.value, 0.5);
    EXPECT_EQ (joined (log.getLines()), joined ({ "Loading default state for control 'Pan' missing in preset." }));

    // The default state itself reloads every control without a word.
    log.clear();
    // The default state holds both controls, so no "missing" line is due, and Volume goes from 0.6
    // back to 0.25.
    instance.state.LoadState (instance.state.GetDefaultState());
    EXPECT_EQ (volume.value, 0.25);
    EXPECT_TRUE (log.getLines().isEmpty());
}

// The same control takes FlatButton under Light and FlatKnob under Dark, so the skin must follow
// the theme on each switch. The module hears of a switch as code 47 with the theme's name as its
// text.
TEST_F (ModuleLoaderTest, ThemesGiveEachControlItsSkinAndASwitchTellsTheModule)
{
    ModuleInstance instance;
    auto& volume = instance.addControl ("Volume", 0.25);
    ASSERT_TRUE (instance.loader.Load (loaderTestModule, loaderTestResources));

    EXPECT_EQ (joined (instance.resources.GetThemeNames()), joined ({ "Dark", "Light" }));
    EXPECT_EQ (instance.resources.GetDefaultTheme(), "Dark");
    module.reset();

    instance.state.SetTheme ("Light");
    EXPECT_EQ (volume.GetSkinName(), "FlatButton");
    instance.state.SetTheme ("Dark");
    EXPECT_EQ (volume.GetSkinName(), "FlatKnob");
    EXPECT_EQ (instance.container.GetSkinName(), "FlatKnob");

    // An empty theme name adds no code 47 event: the expected list has one for Light and one for
    // Dark and no third.
    instance.state.SetTheme ({});
    instance.state.NotifyModuleRefresh (true);

    EXPECT_EQ (joined (module.getCallsOnThisThread()),
               joined ({ "module=1 slot=3 HandleEvent descriptor=null code=47 value=0 ints=0,0,0 text=Light",
                                    "module=1 slot=3 HandleEvent descriptor=null code=47 value=0 ints=0,0,0 text=Dark",
                          "module=1 slot=3 HandleEvent descriptor=null code=44 value=1 ints=0,0,0",
                          "module=1 slot=3 HandleEvent descriptor=null code=46 value=0 ints=0,0,0" }));
}

TEST_F (ModuleLoaderTest, TheModulesSkinComesFromTheModuleSectionOfItsResourceFile)
{
    ModuleInstance instance;
    ASSERT_TRUE (instance.loader.Load (loaderTestModule, loaderTestResources));
    ZTHost& host = *instance.GetHost();

    // The name that must fail goes first. Once "panel" has loaded a skin, IsSkinLoaded() might no
    // longer tell a refused name from the earlier success.
    host.SetModuleSkin ("Button");
    EXPECT_FALSE (instance.container.IsSkinLoaded());

    host.SetModuleSkin ("panel");
    EXPECT_TRUE (instance.container.IsSkinLoaded());
}

TEST_F (ModuleLoaderTest, AControlWithADefaultGetsTheModulesTextAsItsDefaultText)
{
    ModuleInstance instance;
    auto& volume = instance.addControl ("Volume", 0.25);
    auto& pan = instance.addControl ("Pan", 0.5);
    // This flag and the script must be in place before Load, as the default text is asked for
    // during the load. Pan leaves the flag alone, so the module must not even be asked for its
    // text.
    volume.hasDefault = true;
    module.setScript ("text.Volume", "-6 dB");

    ASSERT_TRUE (instance.loader.Load (loaderTestModule, loaderTestResources));

    EXPECT_EQ (volume.defaultText, "-6 dB");
    EXPECT_EQ (pan.defaultText, "");
    EXPECT_TRUE (module.getCalls().joinIntoString ("\n").contains ("slot=4 GetControlText Volume"));
    EXPECT_FALSE (module.getCalls().joinIntoString ("\n").contains ("GetControlText Pan"));
}

namespace
{
// Makes a variant of the good resource file by reading it into a tree, letting edit change that
// tree in place and writing it out under a new name. Everything but the edit stays as it was, so a
// refused load can be put down to that one change.
juce::File writeResourceFile (const juce::File& folder, const juce::String& name, std::function<void (juce::ValueTree&)> edit)
{
    juce::MemoryBlock bytes;
    loaderTestResources.loadFileAsData (bytes);
    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    edit (tree);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto file = folder.getChildFile (name);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}
} // namespace

// Runs one table of failures through the same checks. The first four cases fail at the resource
// file and the last three only after it was accepted, which is when there are resources to give
// back.
TEST_F (ModuleLoaderTest, FailedLoadsSayWhyAndLeaveNothingHeld)
{
    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    // TemporaryFile only picks an unused name, so the folder has to be created before the variants
    // can be written into it.
    folder.createDirectory();

    const auto level8 = writeResourceFile (folder, "level8.resource", [] (auto& t) { t.setProperty ("apiVersion", 8, nullptr); });
    // A missing apiVersion property reads as 0, which is why the expected line names level 0 and
    // not a separate error.
    const auto noLevel = writeResourceFile (folder, "none.resource", [] (auto& t) { t.removeProperty ("apiVersion", nullptr); });
    const auto truncated = folder.getChildFile ("truncated.resource");
    juce::MemoryBlock whole;
    loaderTestResources.loadFileAsData (whole);
    truncated.replaceWithData (whole.getData(), whole.getSize() / 2);

    // The script is what the module is told to do in GetModule, and resourcesWereLoaded says
    // whether the resource file was accepted before the failure.
    struct Case
    {
        const char* name;
        juce::File library, resources;
        const char* script;
        juce::StringArray expectedLines;
        bool resourcesWereLoaded;
    };

    const Case cases[] = {
        { "level 8", loaderTestModule, level8, "", { "Module API Level 8 does not match Host API Level 9", "Failed to open plugin resource file" }, false },
        { "no level", loaderTestModule, noLevel, "", { "Module API Level 0 does not match Host API Level 9", "Failed to open plugin resource file" }, false },
        { "truncated", loaderTestModule, truncated, "", { "Refused a damaged value tree: " + truncated.getFullPathName(), "Failed to open plugin resource file" }, false },
        { "missing file", loaderTestModule, folder.getChildFile ("absent.resource"), "", { "Failed to open plugin resource file" }, false },
        { "no GetModule", noExportModule, loaderTestResources, "", { "Failed to find GetModule() function" }, true },
        { "no library", folder.getChildFile ("absent.so"), loaderTestResources, "", { "Failed to open module file: " + folder.getChildFile ("absent.so").getFullPathName() }, true },
        { "null module", loaderTestModule, loaderTestResources, "null", { "Failed to create new module" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        module.reset();
        module.setScript ("getModule", c.script);
        ModuleInstance instance;
        log.clear();

        EXPECT_FALSE (instance.loader.Load (c.library, c.resources));

        auto lines = log.getLines();
        // This line names a path and is not what the case is about. removeString does nothing when
        // the line is absent, so the table need not say which failures come early enough to skip
        // it.
        lines.removeString ("Loading module from file: " + c.resources.getFullPathName());
        EXPECT_EQ (joined (lines), joined (c.expectedLines));
        EXPECT_EQ (instance.module, nullptr);
        // At least one unload must happen on failure, but the exact number is left open.
        EXPECT_GE (instance.unloads, 1);
        EXPECT_FALSE (instance.moduleLoading);
        EXPECT_EQ (instance.resources.GetModuleResourceIds().size(), 0);

        // What the file brought was given back with the failure.
        const auto button = instance.resources.LookupResource ("FlatButton", "button");
        // The name look-up and the registry are checked apart. After a late failure the instance
        // can still turn "FlatButton" into an id, yet nothing is registered under that id any
        // more. After an early failure there is no id at all.
        EXPECT_EQ (! button.isNull(), c.resourcesWereLoaded);
        EXPECT_FALSE (loaderIsRegistered (button));
    }
}

TEST_F (ModuleLoaderTest, AModuleBuildsAndDrivesDisplayWidgetsThroughItsHost)
{
    // The widgets are made inside the module's Initialise call, so the script has to be set before
    // Load.
    module.setScript ("displayWidgets", "on");
    ModuleInstance instance;
    ASSERT_TRUE (instance.loader.Load (loaderTestModule, loaderTestResources));

    EXPECT_TRUE (module.getCallsOnThisThread().contains ("module=1 slot=1 DisplayWidgets created=1 frames=2 frame=1 wrongKind=0"))
        << joined (module.getCallsOnThisThread());

    auto* led = dynamic_cast<ZTLED*> (instance.FindComponentByName ("led"));
    auto* counter = dynamic_cast<ZTDigitalCounter*> (instance.FindComponentByName ("counter"));
    auto* picture = dynamic_cast<ZTImage*> (instance.FindComponentByName ("picture"));
    // A dynamic_cast gives null for a missing widget as well as for one of the wrong class, so
    // this one check covers both before the pointers are used.
    ASSERT_TRUE (led != nullptr && counter != nullptr && picture != nullptr);

    EXPECT_EQ (led->GetValue(), 1.0);
    EXPECT_EQ (counter->GetValue(), -42.0);
    EXPECT_EQ (counter->GetJustification().getFlags(), juce::Justification::centred);
    EXPECT_TRUE (picture->isTimerRunning());
    EXPECT_EQ (picture->getParentComponent(), &instance.container);
}

} // namespace olvane::test
