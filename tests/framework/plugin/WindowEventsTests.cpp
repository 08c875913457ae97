// The window's update prompts, last session and quit question, driven through the real processor
// with the test module loaded; the store client's catalog holds the plug-in and installer items.
#include "PluginFixture.h"
#include "ScriptedMessageBoxes.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogManager.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/WindowEvents.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/Events.h"
#include "store/ZTInternet.h"
#include "support/EventRecorder.h"
#include "support/StalledPaths.h"
#include "support/StoreServer.h"

namespace olvane::test
{
namespace
{
/** Makes the running program a standalone application while it lives. */
struct AsStandalone
{
    AsStandalone() : saved (juce::JUCEApplicationBase::createInstance)
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }

    ~AsStandalone() { juce::JUCEApplicationBase::createInstance = saved; }

    juce::JUCEApplicationBase::CreateInstanceFunction saved;
};

struct WindowEventsTest : PluginFixture
{
    /** A prepared instance whose identity names plug-in 700 and installer 701 (running 1.0.0). */
    void start()
    {
        processor = &makePrepared();
        auto* prefs = ZTPrefs::getInstance();
        prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "700", "701", "701");

        auto settings = catalog().GetSettings();
        settings.pluginProductID = "700";
        settings.softwareProductID = "701";
        catalog().SetSettings (settings);

        // The window's events are made again around the runner, and take the identity above.
        auto runner = std::make_unique<ScriptedMessageBoxes>();
        boxes = runner.get();
        shell().SetMessageBoxRunner (std::move (runner));
    }

    static Catalog& catalog()               { return ZTInternet::getInstance()->GetCatalog(); }
    GuiManager& gui()                       { return *processor->GetCore()->GetGuiManager(); }
    PluginWindowShell& shell()              { return *processor->GetWindowShell(); }
    ZTToolbar& toolbar()                    { return *dynamic_cast<ZTToolbar*> (gui().GetToolbar()); }
    bool updateItemShown()                  { return toolbar().FindItem (updateAvailableId) != nullptr; }

    /** The owned plug-in item (built `compatible`, `present` on disk) and the installer item. */
    static void items (int pluginCompatible, int pluginPresent, int softwareCompatible, int softwareOnServer,
                       const juce::String& release = "1.0.0")
    {
        catalog().UpdateProductFromJSON (juce::JSON::parse (R"({"id": 700, "name": "Plug", "type": "plugins", "current_build": )"
                                                            + juce::String (pluginCompatible) + R"(, "compatible_build": )"
                                                            + juce::String (pluginCompatible) + "}"), true);
        catalog().UpdateProductFromJSON (juce::JSON::parse (R"({"id": 701, "name": "Setup", "type": "software", "current_build": )"
                                                            + juce::String (softwareOnServer) + R"(, "compatible_build": )"
                                                            + juce::String (softwareCompatible) + R"(, "release_build": ")"
                                                            + release + "\"}"), true);
        ProductRecord plugin;
        catalog().FindProduct ("700", plugin);
        plugin.revisionNumber = pluginPresent;
        catalog().AddOrUpdateProduct (plugin);
    }

    /** The title of the question on screen, empty when none; closes it. */
    juce::String takeQuestion()
    {
        auto& dialog = shell().GetMessageDialog();
        const auto title = dialog.IsShowing() ? dialog.GetFrame()->GetTitle() : juce::String();
        SafeDialogManager::getInstance()->CloseAll();
        return title;
    }

    /** A standalone instance (the caller keeps AsStandalone alive) whose command line is
        `arguments` whenever the window reads it. */
    void startStandalone (const juce::StringArray& arguments)
    {
        useTestModule();
        ZtpluginAudioProcessor::Options options;
        options.commandLine = [&arguments] { return arguments; };
        processor = &makeProcessor (std::move (options));
        ASSERT_NE (processor->GetModule(), nullptr) << log.getLines().joinIntoString ("\n");
        processor->prepareToPlay (48000.0, 64);
        settle();
    }

    PresetManager& presets()                { return *dynamic_cast<PresetManager*> (gui().GetPresetService()); }
    bool saveOffered()                      { return presets().GetSaveWindow().IsDialogShowing(); }

    /** The sound saved as a preset file at `file`. */
    juce::String savePreset (const juce::File& file, const juce::String& name)
    {
        auto info = presets().GetCurrentPreset();
        info.name = info.displayName = name;
        info.location = file.getFullPathName();
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (presets().SavePreset (info, false, false)) << file.getFullPathName();
        return info.location;
    }

    /** Serves what is pending and lets a preset load finish. */
    void settle()
    {
        gui().ServePending();
        EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets().IsLoading(); }));
    }

    /** Points the store client at the stand-in and hands it the demo account's session. */
    static bool signInTo (StoreServerFixture& server)
    {
        if (! ZTInternet::getInstance()->SetServerUrls (server.baseUrl(), server.baseUrl()))
            return false;

        AccountRecord account;
        account.userName = StoreServerFixture::demoEmail;
        account.accessToken = server.signIn();
        ZTInternet::getInstance()->SetAccount (account);
        return true;
    }

    ZtpluginAudioProcessor* processor = nullptr;
    ScriptedMessageBoxes* boxes = nullptr;
};
} // namespace

TEST_F (WindowEventsTest, UpdatesAreTheCatalogsOrTheInstallersOrThePlugInsOwnBuild)
{
    start();
    items (5, 5, 9, 9);
    EXPECT_FALSE (gui().HasUpdates());

    items (5, 4, 9, 9);
    EXPECT_TRUE (gui().HasUpdates());

    items (5, 5, 9, 9, "1.0.1");
    EXPECT_TRUE (gui().HasUpdates());
}

TEST_F (WindowEventsTest, TheUpdateModeDecidesTheItemTheQuestionAndTheDownloads)
{
    start();
    auto* options = ZTPrefs::GetInterfaceOptions();
    items (5, 4, 8, 9);

    // Never: the check leaves the item as it is, the item's click still asks.
    options->updateMode = 2;
    toolbar().SetUpdateItemVisible (true);
    gui().CheckForUpdates();
    EXPECT_TRUE (updateItemShown());
    EXPECT_EQ (takeQuestion(), "");
    toolbar().SetUpdateItemVisible (false);
    gui().CheckForUpdates();
    EXPECT_FALSE (updateItemShown());
    gui().AskToInstallUpdates();
    EXPECT_EQ (takeQuestion(), "Install updates?");

    // Ask: only when the flag was raised, and not again for the builds asked about last time.
    options->updateMode = 1;
    options->lastPluginBuildNumWeAskedAbout = 5;
    options->lastInstallerBuildWeAskedAbout = 8;
    shell().GetWindowEvents().askAboutUpdates = true;
    gui().CheckForUpdates();
    EXPECT_TRUE (updateItemShown());
    EXPECT_EQ (takeQuestion(), "");
    EXPECT_FALSE (shell().GetWindowEvents().askAboutUpdates);

    options->lastInstallerBuildWeAskedAbout = 7;
    gui().CheckForUpdates();
    EXPECT_EQ (takeQuestion(), "");     // the flag was cleared by the last check
    shell().GetWindowEvents().askAboutUpdates = true;
    gui().CheckForUpdates();
    EXPECT_EQ (takeQuestion(), "Install updates?");

    // Automatic: the software question only when the installer's compatible build is behind the
    // server's; the downloads start either way, and the builds are remembered.
    options->updateMode = 0;
    struct Case { int softwareCompatible; const char* question; };
    for (auto c : { Case { 8, "Download software update?" }, Case { 9, "" } })
    {
        items (5, 4, c.softwareCompatible, 9);
        log.clear();
        gui().CheckForUpdates();
        EXPECT_EQ (takeQuestion(), c.question);
        EXPECT_TRUE (log.containsSubstring ("Catalog::NeedsToDownload() -> Plug")) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (options->lastPluginBuildNumWeAskedAbout, 5);
        EXPECT_EQ (options->lastInstallerBuildWeAskedAbout, 9);
    }

    // Nothing to update: the item goes and nobody is asked.
    items (5, 5, 9, 9);
    gui().CheckForUpdates();
    EXPECT_FALSE (updateItemShown());
    EXPECT_EQ (takeQuestion(), "");
}

TEST_F (WindowEventsTest, TheCatalogsArrivalChecksAndThePreferencesReachTheWindow)
{
    start();
    ZTPrefs::GetInterfaceOptions()->updateMode = 0;
    items (5, 4, 8, 9);

    catalog().sendActionMessage (Events::fullUserCatalogReceived);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return shell().GetMessageDialog().IsShowing(); }));
    EXPECT_EQ (takeQuestion(), "Download software update?");

    // The last download done, nothing left to update: the item goes.
    toolbar().SetUpdateItemVisible (true);
    items (5, 5, 9, 9);
    ZTInternet::getInstance()->sendActionMessage (Events::allProductDownloadsDone);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! updateItemShown(); }));
}

TEST_F (WindowEventsTest, TheLastSessionIsSavedOnlyWhenTheSoundChanged)
{
    start();
    AsStandalone standalone;
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->loadLastPresetStandalone = true;
    const auto sessionFile = catalog().GetCacheFolder().getChildFile ("LastSession.preset");
    sessionFile.deleteFile();

    auto current = gui().GetPresetService()->GetCurrentPreset();
    current.name = "Warm Pad";
    current.location = root.makeFile ("presets/Warm Pad.preset", "x").getFullPathName();
    gui().GetPresetService()->SetCurrentPreset (current);

    gui().MarkPresetClean();
    gui().SaveLastSession();
    EXPECT_FALSE (sessionFile.exists());
    EXPECT_EQ (options->lastPresetLoadedForStandalone, current.location);
    EXPECT_EQ (options->lastPreset.name, "Warm Pad");

    // While the window is served the save is started, not waited for: the file follows.
    gui().MarkDirty();
    gui().SaveLastSession();
    EXPECT_TRUE (presets().IsSaving());
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets().IsSaving(); }));
    EXPECT_TRUE (sessionFile.existsAsFile());
    EXPECT_EQ (options->lastPresetLoadedForStandalone, sessionFile.getFullPathName());
    EXPECT_EQ (options->lastPreset.location, current.location);   // the record as it was before
}

TEST_F (WindowEventsTest, AStoredPresetFolderThatDoesNotAnswerAtTheStartHoldsNothingAndIsTakenUpOnceItAnswers)
{
    AsStandalone standalone;
    const auto stored = root.root().getChildFile ("Network Presets");
    ASSERT_TRUE (juce::File (OLVANE_DEMO_PRESETS).getChildFile ("Demo").copyDirectoryTo (stored.getChildFile ("Demo")));
    const auto remembered = stored.getChildFile ("Demo/Loud/Bold.preset").getFullPathName();
    ASSERT_TRUE (juce::File (remembered).existsAsFile());

    // The last session's preferences name that folder.
    useTestModule();
    ZTPrefs::Retain();
    ZTPrefs::getInstance()->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
    ZTPrefs::getInstance()->SetStorageOptions();
    ZTPrefs::getInstance()->SetUserPresetFolder (stored.getFullPathName());
    ZTPrefs::getInstance()->SavePrefs();
    ZTPrefs::Release();

    {
        // Every call in the folder hangs from before the start, as on a network mount gone quiet.
        StalledPaths stall (stored);
        juce::StringArray arguments;
        startStandalone (arguments);

        // The window asks for the last session's preset, which lies in that folder.
        auto* options = ZTPrefs::GetInterfaceOptions();
        options->loadLastPresetStandalone = true;
        options->lastPresetLoadedForStandalone = remembered;
        gui().RaisePending (gui().loadLastSessionPending);
        gui().ServePending();
        ASSERT_TRUE (stall.waitForHeldCall());

        // The start made no call there on the message thread and kept the folder.
        EXPECT_EQ (stall.heldOnArmingThread(), 0);
        auto* database = PresetDB::GetShared();
        ASSERT_NE (database, nullptr);
        EXPECT_EQ (juce::File (database->GetUserPresetFolder()).getFullPathName(), stored.getFullPathName());

        // A quit now forgets nothing: the restore has not been answered.
        gui().SaveLastSession();
        EXPECT_EQ (options->lastPresetLoadedForStandalone, remembered);
        EXPECT_GT (stall.heldNow(), 0);
    }

    // Once the folder answers, its presets are listed.
    EXPECT_TRUE (EventRecorder::pumpUntil ([]
    {
        auto* database = PresetDB::GetShared();
        return database != nullptr && database->GetCollectionIndex ("Demo") >= 0 && database->GetNumPresetsInCollection (database->GetCollectionIndex ("Demo")) > 0;
    }, 20000));
    EXPECT_EQ (juce::File (PresetDB::GetShared()->GetUserPresetFolder()).getFullPathName(), stored.getFullPathName());
    EXPECT_FALSE (log.contains ("it is not set"));
}

TEST_F (WindowEventsTest, QuittingWhileDownloadsRunAsksAndOnlyYesQuits)
{
    start();
    EXPECT_TRUE (gui().ConfirmQuitWithDownloads());     // a host never asks
    EXPECT_TRUE (boxes->asked.isEmpty());

    AsStandalone standalone;
    EXPECT_TRUE (gui().ConfirmQuitWithDownloads());     // an idle store client
    EXPECT_TRUE (boxes->asked.isEmpty());

    // A picture whose answer the stand-in holds back keeps the store client busy.
    StoreServerFixture server;
    ASSERT_TRUE (signInTo (server));
    server.forceDelay ("GET", "/api/images/*", 20000, 1);
    ZTInternet::getInstance()->DownloadImage ("9101");
    ASSERT_TRUE (ZTInternet::getInstance()->IsBusy());

    struct Case { int answer; bool quits; };
    for (auto c : { Case { 1, true }, Case { 2, false }, Case { 0, false } })
    {
        boxes->threeButtonAnswer = c.answer;
        EXPECT_EQ (gui().ConfirmQuitWithDownloads(), c.quits) << c.answer;
    }

    ASSERT_EQ (boxes->asked.size(), 3);
    EXPECT_EQ (boxes->asked[0], "Downloads In Progress: One or more downloads are in progress. If you exit now, the downloads "
                                "will be incomplete. Are you sure you want to exit?");
}

TEST_F (WindowEventsTest, TheCommandLinesPresetLoadsAndOneFromOutsideTheLibraryIsOfferedASave)
{
    AsStandalone standalone;
    juce::StringArray arguments;
    startStandalone (arguments);

    const auto userFolder = juce::File (presets().GetPresetFolders()[0]);
    ASSERT_NE (userFolder, juce::File());
    const auto foreign = savePreset (root.root().getChildFile ("Downloads/Foreign.preset"), "Foreign");
    const auto inside = savePreset (userFolder.getChildFile ("User Presets/Leads/Inside.preset"), "Inside");
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->lastPresetLoadedForStandalone = "remembered";

    // A shell hands a path with spaces over in quotes; anything that names no file is no preset
    // and leaves the sound, its changes and the remembered session as they are.
    struct Case { juce::String argument, loaded; bool offered; };
    const Case cases[] = {
        { "\"" + foreign + "\"", foreign, true },
        { inside, inside, false },
        { root.root().getChildFile ("Gone.preset").getFullPathName(), {}, false },
        { "-user", {}, false },
        { "Downloads/Foreign.preset", {}, false },
    };

    for (const auto& c : cases)
    {
        presets().StartNewPreset();
        settle();
        gui().MarkDirty();
        arguments = { c.argument };

        gui().RaisePending (gui().newCommandLinePending);
        settle();

        EXPECT_EQ (presets().GetCurrentPreset().location, c.loaded) << c.argument;
        EXPECT_EQ (gui().IsDirty(), c.loaded.isEmpty()) << c.argument;
        EXPECT_EQ (saveOffered(), c.offered) << c.argument;
        EXPECT_EQ (options->lastPresetLoadedForStandalone, "remembered") << c.argument;
        SafeDialogManager::getInstance()->CloseAll();
    }

    if (saveOffered())
        SafeDialogManager::getInstance()->CloseAll();
}

TEST_F (WindowEventsTest, TheCommandLinesPresetWinsOverTheLastSessionAndLeavesItRemembered)
{
    AsStandalone standalone;
    juce::StringArray arguments;
    startStandalone (arguments);

    const auto foreign = savePreset (root.root().getChildFile ("Downloads/Foreign.preset"), "Foreign");
    const auto lastSession = savePreset (catalog().GetCacheFolder().getChildFile ("LastSession.preset"), "Changed");
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->loadLastPresetStandalone = true;
    options->lastPresetLoadedForStandalone = lastSession;

    // As a start with a file served both: the file the user opened shows, unchanged, and is
    // offered a place in the library; the session is restored at the next plain start.
    arguments = { foreign };
    gui().RaisePending (gui().newCommandLinePending);
    gui().OnStandaloneStarted();
    settle();

    EXPECT_EQ (presets().GetCurrentPreset().location, foreign);
    EXPECT_FALSE (gui().IsDirty());
    EXPECT_TRUE (saveOffered());
    EXPECT_EQ (options->lastPresetLoadedForStandalone, lastSession);
    EXPECT_FALSE (log.contains ("Loading preset file " + lastSession));
    SafeDialogManager::getInstance()->CloseAll();

    // Without a file the last session's changed sound comes back changed.
    arguments.clear();
    gui().RaisePending (gui().newCommandLinePending);
    gui().OnStandaloneStarted();
    settle();

    EXPECT_TRUE (log.contains ("Loading preset file " + lastSession));
    EXPECT_TRUE (gui().IsDirty());
    EXPECT_FALSE (saveOffered());
}

TEST_F (WindowEventsTest, TheLastSessionComesBackChangedUnderItsPresetsNameAndADamagedOneIsForgotten)
{
    start();
    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto lastSession = savePreset (catalog().GetCacheFolder().getChildFile ("LastSession.preset"), "Changed");
    PresetInfo original;
    original.name = original.displayName = "Warm Pad";
    original.location = root.root().getChildFile ("presets/Warm Pad.preset").getFullPathName();
    options->lastPreset = original;
    options->lastPresetLoadedForStandalone = lastSession;
    const juce::String restoringLoad ("HandleEvent descriptor=null code=23 value=0 ints=0,1,0");
    const int restoringLoads = countCalls (restoringLoad);

    // The module is told the state is the last session's; the sound stays changed once the load
    // has finished, under the name of the preset it came from.
    gui().RaisePending (gui().loadLastSessionPending);
    settle();

    EXPECT_EQ (countCalls (restoringLoad), restoringLoads + 1);
    EXPECT_FALSE (presets().IsRestoringLastSession());
    EXPECT_TRUE (gui().IsDirty());
    EXPECT_EQ (presets().GetCurrentPreset().name, "Warm Pad");
    EXPECT_EQ (presets().GetCurrentPreset().location, original.location);
    EXPECT_EQ (options->lastPresetLoadedForStandalone, lastSession);

    // A remembered file that holds no preset is forgotten, and the window is clean.
    options->lastPresetLoadedForStandalone = root.makeFile ("presets/Damaged.preset", "not a preset").getFullPathName();
    gui().RaisePending (gui().loadLastSessionPending);
    settle();

    EXPECT_TRUE (options->lastPresetLoadedForStandalone.isEmpty());
    EXPECT_FALSE (gui().IsDirty());
    EXPECT_EQ (countCalls (restoringLoad), restoringLoads + 1);
}

TEST_F (WindowEventsTest, AfterAKillTheRestoredPresetNamesItselfAndSaveWritesOnlyIt)
{
    AsStandalone standalone;
    juce::StringArray arguments;
    startStandalone (arguments);
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->loadLastPresetStandalone = true;

    const auto inLibrary = [this] (const juce::String& name)
    {
        return juce::File (presets().GetUserPresetFile (PresetManager::userPresetsName, "Pads", name, false));
    };

    const juce::File gentle (savePreset (inLibrary ("Gentle"), "Gentle"));
    const juce::File bold (savePreset (inLibrary ("Bold"), "Bold"));

    // As a kill leaves the preferences: the preset loaded last, and the record of the one loaded
    // at the last clean quit.
    PresetInfo quitRecord;
    quitRecord.collection = PresetManager::userPresetsName;
    quitRecord.category = "Pads";
    quitRecord.name = quitRecord.displayName = "Gentle";
    quitRecord.location = gentle.getFullPathName();
    options->lastPreset = quitRecord;
    options->lastPresetLoadedForStandalone = bold.getFullPathName();

    gui().RaisePending (gui().loadLastSessionPending);
    settle();
    EXPECT_EQ (presets().GetCurrentPreset().location, bold.getFullPathName());
    EXPECT_EQ (presets().GetCurrentPresetDisplayName(), "Bold");

    // Save writes the sound that plays into the file it came from, and no other.
    juce::MemoryBlock gentleBefore;
    ASSERT_TRUE (gentle.loadFileAsData (gentleBefore));
    const auto boldBefore = bold.getLastModificationTime();
    MPEMappingManager::Of (*processor->GetCore())->SetPitchBendRange (5, false, false);
    presets().SaveCurrentPreset();
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! presets().IsWaitingForDisk() && ! presets().IsSaving(); }));

    juce::MemoryBlock gentleAfter;
    ASSERT_TRUE (gentle.loadFileAsData (gentleAfter));
    EXPECT_EQ (gentleAfter, gentleBefore);
    juce::MemoryBlock boldAfter;
    ASSERT_TRUE (bold.loadFileAsData (boldAfter));
    const auto tree = juce::ValueTree::readFromData (boldAfter.getData(), boldAfter.getSize());
    EXPECT_EQ ((int) tree.getChildWithName ("mpe").getProperty ("pitchBendRange"), 5);
    EXPECT_EQ (tree.getProperty ("presetName").toString(), "Bold");
    EXPECT_GE (bold.getLastModificationTime(), boldBefore);
}

TEST_F (WindowEventsTest, TheStandaloneStartRestoresTheLastSessionOrStartsClean)
{
    start();
    auto* options = ZTPrefs::GetInterfaceOptions();

    // Only a remembered file with restoring switched on is loaded; otherwise the window starts
    // clean and the first change of the sound counts.
    struct Case { bool restore; const char* path; bool loads; };
    for (auto c : { Case { true, "/presets/Warm.preset", true }, Case { false, "/presets/Warm.preset", false },
                    Case { true, "", false } })
    {
        options->loadLastPresetStandalone = c.restore;
        options->lastPresetLoadedForStandalone = c.path;
        gui().loadLastSessionPending = false;
        gui().standaloneStartPending = false;
        gui().MarkDirty();
        gui().ignoreNextUndoChange = true;

        gui().OnStandaloneStarted();

        EXPECT_EQ (gui().loadLastSessionPending.load(), c.loads) << c.restore << c.path;
        EXPECT_TRUE (gui().standaloneStartPending.load());
        EXPECT_EQ (gui().IsDirty(), c.loads) << c.restore << c.path;
        EXPECT_EQ (gui().ignoreNextUndoChange, c.loads) << c.restore << c.path;
    }

    gui().ignoreNextUndoChange = false;
    gui().loadLastSessionPending = false;
}

TEST_F (WindowEventsTest, ChangingTheUpdateModeDownloadsOrDiscardsTheStagedUpdateAndAsksTheStore)
{
    start();
    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto staged = catalog().GetPluginFolder().getChildFile ("plugindatafile_update");
    ASSERT_NE (catalog().GetPluginFolder(), juce::File());
    const juce::String downloads ("Catalog::NeedsToDownload() -> Plug");

    // Without updates nothing happens; "automatic" downloads and keeps the staged update.
    struct Case { int mode; bool updates; bool downloads; };
    for (auto c : { Case { 0, false, false }, Case { 1, false, false }, Case { 0, true, true } })
    {
        items (5, c.updates ? 4 : 5, 9, 9);
        ASSERT_TRUE (staged.replaceWithText ("staged"));
        options->updateMode = c.mode;
        log.clear();

        gui().UpdateModeChanged();

        EXPECT_EQ (log.containsSubstring (downloads), c.downloads) << c.mode << c.updates;
        EXPECT_TRUE (staged.existsAsFile()) << c.mode << c.updates;
    }

    // "Never" and "ask" throw the staged update away; only "ask" has the store send the user's
    // products again.
    StoreServerFixture server;
    ASSERT_TRUE (signInTo (server));
    const auto askedForLibrary = [&server]
    {
        for (const auto& r : server.requests())
            if (r.path.contains ("library"))
                return true;

        return false;
    };

    items (5, 4, 9, 9);
    for (int mode : { 2, 1 })
    {
        ASSERT_TRUE (staged.replaceWithText ("staged"));
        options->updateMode = mode;
        log.clear();

        // A library request asked leaves the store's library incomplete at once, before it is sent.
        auto* store = ZTInternet::getInstance();
        ASSERT_TRUE (EventRecorder::pumpUntil ([store] { return store->IsUserProductsComplete(); })) << mode;
        gui().UpdateModeChanged();

        EXPECT_FALSE (staged.exists()) << mode;
        EXPECT_FALSE (log.containsSubstring (downloads)) << mode;
        EXPECT_EQ (store->IsUserProductsComplete(), mode == 2) << mode;
        EXPECT_EQ (mode == 1 ? EventRecorder::pumpUntil (askedForLibrary) : askedForLibrary(), mode == 1) << mode;
    }
}

TEST_F (WindowEventsTest, DiscardingTheStagedUpdateHidesTheItemUnlessTheToolbarShowsUpdates)
{
    start();
    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto staged = catalog().GetPluginFolder().getChildFile ("plugindatafile_update");

    for (bool showOnToolbar : { false, true })
    {
        ASSERT_TRUE (staged.replaceWithText ("staged"));
        options->shouldShowUpdatesOnToolbar = showOnToolbar;
        toolbar().SetUpdateItemVisible (true);

        shell().GetWindowEvents().DiscardStagedPluginUpdate();

        EXPECT_FALSE (staged.exists()) << showOnToolbar;
        EXPECT_EQ (updateItemShown(), showOnToolbar);
    }
}

TEST_F (WindowEventsTest, AnInstallingRunQuitsTenSecondsAfterTheLastDownloadOnlyWithAStagedUpdate)
{
    start();
    int quits = 0;
    gui().SetQuitRequest ([&quits] { ++quits; });
    const auto staged = catalog().GetPluginFolder().getChildFile ("plugindatafile_update");
    items (5, 5, 9, 9);

    // The timer that starts is the last case's: a started timer is never stopped.
    struct Case { bool installing, stagedUpdate, quits; };
    for (auto c : { Case { false, true, false }, Case { true, false, false }, Case { true, true, true } })
    {
        if (c.installing)
            processor->ApplyCommandLine ({ "-finish_install" });

        if (c.stagedUpdate)
            ASSERT_TRUE (staged.replaceWithText ("staged"));
        else
            staged.deleteFile();

        // The update item going shows the message was handled.
        toolbar().SetUpdateItemVisible (true);
        ZTInternet::getInstance()->sendActionMessage (Events::allProductDownloadsDone);
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! updateItemShown(); }));

        EXPECT_EQ (gui().IsWindowTimerRunning (GuiManager::quitTimer), c.quits) << c.installing << c.stagedUpdate;
        EXPECT_EQ (log.contains ("Setting 10 second timer...then quitting"), c.quits) << c.installing << c.stagedUpdate;
    }

    EXPECT_EQ (quits, 0);   // ten seconds later, not at once
}

TEST_F (WindowEventsTest, TheStandaloneWritesItsControllersFileOnlyOnceItReadItRememberedOrNot)
{
    // Named by the preferences of the instance that runs.
    auto controllers = [] { return ControlMappingManager::GetControllersFile (true); };

    // In a host there is no last session to save.
    start();
    controllers().deleteFile();
    gui().SaveLastSession();
    EXPECT_FALSE (controllers().exists());
    processors.clear();

    AsStandalone standalone;

    // Another session's mappings, and a session whose module never loads: it never read them,
    // so its end leaves them as they are.
    juce::ValueTree stored ("mappings");
    juce::ValueTree child ("c_0");
    child.setProperty ("controlName", "knob", nullptr);
    child.setProperty ("controlType", 1, nullptr);
    stored.appendChild (child, nullptr);
    juce::MemoryOutputStream bytes;
    stored.writeToStream (bytes);

    writeModulePreferences ("/nowhere/module.so", "/nowhere/module.resource");
    auto& withoutModule = makeProcessor();
    ASSERT_EQ (withoutModule.GetModule(), nullptr);
    ASSERT_TRUE (controllers().getParentDirectory().createDirectory());
    ASSERT_TRUE (controllers().replaceWithData (bytes.getData(), bytes.getDataSize()));
    withoutModule.GetCore()->GetGuiManager()->SaveLastSession();
    juce::MemoryBlock after;
    ASSERT_TRUE (controllers().loadFileAsData (after));
    EXPECT_EQ (after, bytes.getMemoryBlock()) << "the global mappings survive";
    processors.clear();

    // A session whose module runs reads the file at its start and writes it at its end.
    const juce::StringArray noArguments;
    startStandalone (noArguments);
    auto* options = ZTPrefs::GetInterfaceOptions();

    for (bool remember : { false, true })
    {
        controllers().deleteFile();
        options->loadLastPresetStandalone = remember;

        gui().SaveLastSession();

        EXPECT_TRUE (controllers().existsAsFile()) << remember << " " << controllers().getFullPathName();
    }
}
} // namespace olvane::test
