// The processor's life around the real test module: what loading reports, the module paths,
// the process-wide start-up work, the standalone command line and the tear-down.
#include "framework/plugin/PluginFixture.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "store/ZTInternet.h"
#include "support/EventRecorder.h"

#include <atomic>
#include <thread>

#include <utility>

namespace olvane::test
{
namespace
{
using ProcessorLifecycleTest = PluginFixture;

const juce::File testModule (OLVANE_TEST_MODULE);
const juce::File testResources (OLVANE_TEST_MODULE_RESOURCE);
// A library that can be opened but has no GetModule function, for the step between opening the
// file and creating the module.
const juce::File noExportModule (OLVANE_TEST_MODULE_NO_EXPORT);

// Copies the real resource tree and changes only its apiVersion, so that a refusal can have no
// other cause than the level.
juce::File writeResourceFile (const juce::File& folder, int apiVersion)
{
    juce::MemoryBlock bytes;
    testResources.loadFileAsData (bytes);
    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    tree.setProperty ("apiVersion", apiVersion, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto file = folder.getChildFile ("level" + juce::String (apiVersion) + ".resource");
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** The loader's own lines: the ones that report a failing step. */
juce::StringArray failureLines (const juce::StringArray& lines)
{
    juce::StringArray failures;

    for (const auto& line : lines)
        if (line.startsWith ("Failed to"))
            failures.add (line);

    return failures;
}
} // namespace

// Loading goes through the resource file, the library, its export and the creation of the module,
// and stops at the first step that fails. The cases break one step at a time and expect that
// step's line and no further one.
TEST_F (ProcessorLifecycleTest, LoadingReportsOneLineForTheStepThatFailed)
{
    const auto folder = root.root().getChildFile ("modules");
    folder.createDirectory();
    const auto level8 = writeResourceFile (folder, 8);

    struct Case
    {
        const char* name;
        juce::File library, resources;
        // The script for the module's GetModule answer; an empty text leaves it as it is, "null"
        // makes it return no module.
        const char* getModule;
        const char* apiVersion;
        // Empty when loading has to succeed.
        juce::String failure;
        int hostNotices;
    };

    const Case cases[] = {
        { "resource file of level 8", testModule, level8, "", "9", "Failed to open plugin resource file", 0 },
        { "library is a folder", folder, testResources, "", "9", "Failed to open module file: " + folder.getFullPathName(), 0 },
        { "no GetModule export", noExportModule, testResources, "", "9", "Failed to find GetModule() function", 0 },
        { "GetModule answers null", testModule, testResources, "null", "9", "Failed to create new module", 0 },
        { "module of level 0", testModule, testResources, "", "0", {}, 0 },
        { "module of level 3", testModule, testResources, "", "3", {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous instance goes first, because its tear-down also writes to the recording and
        // the log, which are emptied next.
        processors.clear();
        module.reset();
        // The scripts have to be set before makeProcessor, since the module is already created and
        // asked for its level during construction.
        module.setScript ("getModule", c.getModule);
        module.setScript ("apiVersion", c.apiVersion);
        writeModulePreferences (c.library.getFullPathName(), c.resources.getFullPathName());
        log.clear();

        auto& processor = makeProcessor();

        EXPECT_EQ (processor.GetModule() != nullptr, c.failure.isEmpty());
        // The whole list is compared, so a second failure line from a later step would be noticed
        // too.
        EXPECT_EQ (failureLines (log.getLines()), c.failure.isEmpty() ? juce::StringArray() : juce::StringArray (c.failure));
        // A module of level 3 still loads but is sent one notice. Level 0 loads without any, so a
        // low level alone does not bring one about.
        EXPECT_EQ (module.linesContaining ("HostNotice").size(), c.hostNotices);

        if (c.hostNotices > 0)
        {
            EXPECT_EQ (module.linesContaining ("HostNotice")[0], "slot=19 HostNotice 2");
        }

        // The loading mark has to be down after a failed load as well; left up, it would keep the
        // processor silent.
        EXPECT_FALSE (hostOf (processor)->IsModuleLoading());
    }
}

// With no paths stored, loading stops at its first step, the resource file. A file chooser is left
// to the standalone application, so none may open inside a host.
TEST_F (ProcessorLifecycleTest, WithoutModulePreferencesAPluginInstanceFailsWithoutAsking)
{
    auto& processor = makeProcessor();

    EXPECT_EQ (processor.GetModule(), nullptr);
    EXPECT_TRUE (choosersOpened.isEmpty());
    EXPECT_EQ (failureLines (log.getLines()), juce::StringArray ("Failed to open plugin resource file"));
}

TEST_F (ProcessorLifecycleTest, AHostSeesOneParameterListWithOrWithoutTheModule)
{
    // A host (and the LV2 description written at build time, without any module) must meet the
    // same parameters in every run.
    auto& without = makeProcessor();
    ASSERT_EQ (without.GetModule(), nullptr);
    // The parameters are a pool of fixed size created without regard to the module, so both
    // instances show the same count.
    EXPECT_EQ (without.getParameters().size(), ZTContainer::poolSize);

    module.setScript ("valueWidgets", "on");
    useTestModule();
    auto& with = makeProcessor();
    ASSERT_NE (with.GetModule(), nullptr) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (with.getParameters().size(), ZTContainer::poolSize);
}

// The instance is built, questioned and destroyed on a thread that is not the message thread,
// while this thread keeps the message loop turning. A lock or a wait between the two that never
// ends would show up as a timeout.
TEST_F (ProcessorLifecycleTest, AHostThreadMakesAndEndsInstancesWhileTheMessageThreadServesThem)
{
    // As in a host on Linux: the host's thread creates, asks and deletes, while the plug-in's
    // message thread turns its loop and serves the same instance's timers and updates.
    useTestModule();
    std::atomic<bool> done { false };
    std::atomic<int> complete { 0 };
    constexpr int rounds = 4;

    std::thread host ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            auto& processor = makeProcessor();

            if (processor.GetModule() != nullptr && processor.getNumPrograms() >= 1 && processor.getParameters().size() == ZTContainer::poolSize)
                ++complete;

            // Destroys the instance on the thread that made it. Until the join, only that thread
            // touches the list of processors.
            processors.pop_back();
        }

        done = true;
    });

    const bool finished = EventRecorder::pumpUntil ([&] { return done.load(); }, 120000);
    // Joined before the assertion, because leaving the test with a joinable std::thread would end
    // the process.
    host.join();

    ASSERT_TRUE (finished);
    EXPECT_EQ (complete.load(), rounds) << log.getLines().joinIntoString ("\n");
}

TEST_F (ProcessorLifecycleTest, TheProgramCountComesFromThePresetsOnDiskNotFromTheScansProgress)
{
    // The demo collection, five presets in three categories; the first category is all of them.
    // A host reads the count right after the start-up, before the message thread has turned its
    // loop even once: it must already be the count of the presets on disk, in the first start
    // (no database yet) and the next.
    const auto presets = root.home().getChildFile (".config/VaskelAudio/ZTPlugin/Presets/Demo");
    ASSERT_TRUE (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo").copyDirectoryTo (presets));

    // The first start finds no preset database and the second finds what the first left behind.
    // Both have to count five.
    for (int start = 0; start < 2; ++start)
    {
        // Asked directly after construction with no turn of the message loop in between, so the
        // count cannot depend on a scan that reports its result through messages.
        EXPECT_EQ (makeProcessor().getNumPrograms(), 5) << "start " << start;
        processors.clear();
    }
}

// Instances are counted as users of the shared preferences. The start-up work belongs to the first
// of them, and the count falls to 0 with the last.
TEST_F (ProcessorLifecycleTest, TheFirstInstanceDoesTheProcessWideWorkAndTheLastOneEndsIt)
{
    useTestModule();
    auto& first = makeProcessor();
    auto& second = makeProcessor();

    EXPECT_EQ (ZTPrefs::GetUserCount(), 2);
    EXPECT_NE (first.GetModule(), nullptr);
    EXPECT_NE (second.GetModule(), nullptr);

    int serverLines = 0;
    for (const auto& line : log.getLines())
        serverLines += line.startsWith ("Vaskel Audio Server -> http://127.0.0.1:1") ? 1 : 0;
    // Two instances exist, yet the server line appears once; a second one would mean the start-up
    // work ran again.
    EXPECT_EQ (serverLines, 1);

    // Identity and switches are the framework's, whatever the stored preferences said.
    auto* prefs = ZTPrefs::getInstance();
    EXPECT_EQ (prefs->GetFullProductName(), "ZTPlugin");
    EXPECT_EQ (prefs->GetVersion(), "1.0.0");
    EXPECT_TRUE (prefs->GetFrameworkSwitches().HasMPE);
    EXPECT_FALSE (prefs->GetFrameworkSwitches().HasCables);

    // Removes the older instance while the younger one lives on, so the shared state must not hang
    // on the instance that created it.
    processors.erase (processors.begin());
    EXPECT_EQ (ZTPrefs::GetUserCount(), 1);
    processors.clear();
    EXPECT_EQ (ZTPrefs::GetUserCount(), 0);
}

// A login counts only if both switches have a value and the user is not empty; anything less
// leaves the stored account untouched.
TEST_F (ProcessorLifecycleTest, TheCommandLineReplacesTheLoginOnlyWhenWhole)
{
    auto& processor = makeProcessor();
    auto* store = ZTInternet::getInstance();

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        const char* userName;
        const char* password;
        // The stored access token survives only while the login stays the same; a new user or
        // password drops it.
        bool tokenKept;
    };

    // Values are taken by position, not by their look: in "-user -pass s3cret" the word after
    // -user is the user name even though it reads like a switch, and the same word still
    // introduces the password.
    const Case cases[] = {
        { "user and password", { "-user", "ann@example.com", "-pass", "s3cret" }, "ann@example.com", "s3cret", false },
        { "the same again", { "-user", "stored@example.com", "-pass", "old" }, "stored@example.com", "old", true },
        { "-pass right after -user", { "-user", "-pass", "s3cret" }, "-pass", "s3cret", false },
        { "no -pass", { "-user", "ann@example.com" }, "stored@example.com", "old", true },
        { "-pass without its value", { "-user", "ann@example.com", "-pass" }, "stored@example.com", "old", true },
        { "an empty user", { "-user", "", "-pass", "s3cret" }, "stored@example.com", "old", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AccountRecord stored;
        stored.userName = "stored@example.com";
        stored.password = "old";
        stored.accessToken = "token";
        // Each case starts from the same stored account, so that a login replaced in one case does
        // not carry over into the next.
        store->SetAccount (stored);
        log.clear();

        processor.ApplyCommandLine (c.arguments);

        const auto account = store->GetAccount();
        EXPECT_EQ (account.userName, juce::String (c.userName));
        EXPECT_EQ (account.password, juce::String (c.password));
        EXPECT_EQ (account.accessToken.isNotEmpty(), c.tokenKept);
        // The password may reach the account but never the log.
        EXPECT_FALSE (log.containsSubstring ("s3cret"));
        EXPECT_FALSE (processor.IsQuitAfterStartRequested());
    }

    // The switch is found behind an argument that has nothing to do with it.
    processor.ApplyCommandLine ({ "file.preset", "-finish_install" });
    EXPECT_TRUE (processor.IsQuitAfterStartRequested());
}

TEST_F (ProcessorLifecycleTest, AStandaloneInstanceReadsItsCommandLineAndItsLastQuality)
{
    // What makes the framework count as the standalone application: a JUCE application exists.
    struct StandaloneScope
    {
        // JUCE takes a process for a standalone application when this function pointer is set. The
        // replacement creates nothing; that it is not null is enough.
        StandaloneScope()  { previous = std::exchange (juce::JUCEApplicationBase::createInstance, [] { return (juce::JUCEApplicationBase*) nullptr; }); }
        // The pointer is global, so it is put back; otherwise later tests would run as a
        // standalone application as well.
        ~StandaloneScope() { juce::JUCEApplicationBase::createInstance = previous; }
        juce::JUCEApplicationBase::CreateInstanceFunction previous;
    } standalone;

    // The last argument is the stored quality. The standalone application has to apply it by
    // itself during construction, which shows below as a total oversampling of 4.
    writeModulePreferences (OLVANE_TEST_MODULE, OLVANE_TEST_MODULE_RESOURCE, 4);
    ZtpluginAudioProcessor::Options options;
    options.commandLine = [] { return juce::StringArray { "-user", "cli@example.com", "-pass", "s3cret", "-finish_install" }; };
    auto& processor = makeProcessor (std::move (options));

    EXPECT_NE (processor.GetModule(), nullptr);
    EXPECT_TRUE (processor.IsQuitAfterStartRequested());
    EXPECT_EQ (ZTInternet::getInstance()->GetAccount().userName, "cli@example.com");
    EXPECT_EQ (processor.GetTotalOversampling(), 4.0);
    EXPECT_EQ (processor.GetCore()->GetAudio().qualityFactor, 4);
    EXPECT_TRUE (log.contains ("ZtpluginAudioProcessor::HandleCommandLineIfStandalone() - There is a command line with 5 argument(s)"));
    EXPECT_FALSE (log.containsSubstring ("s3cret"));

    // With the preferences missing the standalone application asks for the files, but only where
    // somebody could answer: without a display no chooser opens. (Under the virtual display of the
    // test run there is one.)
    processors.clear();
    writeModulePreferences ("", "");
    makeProcessor();
    const bool display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    // A chooser is expected exactly when a primary display exists, so the test holds with and
    // without a screen.
    EXPECT_EQ (choosersOpened.isEmpty(), ! display);
}

// The editor only borrows the GUI manager: it becomes the editor's child at full size, is detached
// when the editor is deleted, and stays alive with the core for the next one.
TEST_F (ProcessorLifecycleTest, TheEditorShowsTheWindowRootAndGivesItBackWhenItGoes)
{
    useTestModule();
    auto& processor = makeProcessor();
    auto* gui = processor.GetCore()->GetGuiManager();

    {
        // The inner scope deletes the editor before the checks that follow it.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_EQ (gui->getParentComponent(), editor.get());
        EXPECT_EQ (gui->getBounds(), editor->getLocalBounds());
    }

    EXPECT_EQ (gui->getParentComponent(), nullptr);
    EXPECT_EQ (processor.GetCore()->GetGuiManager(), gui);
}

TEST_F (ProcessorLifecycleTest, TearDownShutsTheModuleDownBeforeFreeingIt)
{
    useTestModule();
    makeProcessor();
    // Drops what loading recorded, so that the list below holds the tear-down alone.
    module.reset();

    processors.clear();

    // Shutdown has to come while the module object still exists, and its destructor after that.
    // Comparing the full list also rules out any other call in between or afterwards.
    EXPECT_EQ (module.lines(), juce::StringArray ({ "slot=2 Shutdown", "slot=0 ~TestModule" }));
    // The destructor's closing line shows that it ran through to its end.
    EXPECT_TRUE (log.contains ("~ZtpluginAudioProcessor EXIT"));
}

} // namespace olvane::test
