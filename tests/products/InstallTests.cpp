#include "InstallFixture.h"
#include "store/PartialDownloadInfo.h"
#include "support/StalledPaths.h"

#include <csignal>
#include <sys/stat.h>

using namespace olvane::test;
namespace platform = olvane::platform;

namespace
{
juce::StringArray productEvents (const EventRecorder& events, const juce::String& id)
{
    juce::StringArray found;

    for (auto& m : events.getMessages())
        if (m.endsWith ("_" + id))
            found.add (m);

    return found;
}

/** What the installer finds when it starts: the registry value the program wrote for it and the
    folder it runs from. Taken on the install thread before the start, read after the install. */
struct StartSnapshot
{
    void take (const juce::StringArray& commandLine)
    {
        registry = olvane::platform::Registry::getValueText ("HKEY_USERS\\" + olvane::platform::getCurrentUserSid()
                                                             + "\\SOFTWARE\\Vaskel Audio\\Glasswing Reverb\\ApplicationInstallPath");
        struct stat info;

        if (::stat (juce::File (commandLine[0]).getParentDirectory().getFullPathName().toRawUTF8(), &info) == 0)
        {
            folderOwner = (int) info.st_uid;
            folderMode = (int) (info.st_mode & 07777);
        }
    }

    juce::String registry;
    int folderOwner = -1, folderMode = -1;
};

/** Whether a process of that id still exists (a collected child does not). */
bool processExists (int pid)
{
    return pid > 0 && (::kill (pid, 0) == 0 || errno != ESRCH);
}

/** The process id of the first installer the log has with that event. */
int installerPid (const juce::String& event = "hanging")
{
    auto found = olvane::installer::InstallerLog::find ("installer", event);
    return found.isEmpty() ? 0 : (int) found.getFirst()["pid"];
}

/** The command lines the stand-in installers were started with, as their log has them. */
juce::Array<juce::StringArray> installerCommandLines()
{
    juce::Array<juce::StringArray> lines;

    for (auto& entry : olvane::installer::InstallerLog::find ("installer", "started"))
    {
        juce::StringArray argv;

        if (auto* items = entry["argv"].getArray())
            for (auto& item : *items)
                argv.add (item.toString());

        lines.add (argv);
    }

    return lines;
}
} // namespace

TEST_F (InstallTest, ADemoProductDownloadsInstallsAndUninstallsThroughTheRealStandIns)
{
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    EventRecorder own;
    glasswing->addActionListener (&own);

    // What the program itself left for the installer, seen at the moment it starts (the stand-in
    // writes the same registry value afterwards).
    StartSnapshot atStart;
    glasswing->SetProcessLauncher ([&atStart] (platform::ChildRun& child, const juce::StringArray& commandLine)
    {
        atStart.take (commandLine);
        return child.start (commandLine);
    });

    ASSERT_TRUE (installAndWait (glasswing));
    glasswing->removeActionListener (&own);
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();

    EXPECT_EQ (productEvents (own, "5001"),
               juce::StringArray ({ "CP_Waiting_To_Download_5001", "CP_Downloading_5001", "CP_Downloaded_5001",
                                    "Installing_5001", "Installed_5001" }));

    auto installer = glasswing->GetInstallerRecord();
    auto folder = downloads().getChildFile (installer.productID);
    auto exe = folder.getChildFile (installer.productID + "-" + juce::String (installer.compatibleBuild) + ".exe");
    auto started = installerCommandLines();
    ASSERT_EQ (started.size(), 1);
    juce::File ran (started[0][0]);
    EXPECT_EQ (ran.getFileName(), exe.getFileName());
    EXPECT_EQ (started[0], juce::StringArray (ran.getFullPathName(), "/S:" + ran.getSiblingFile ("setupvars.ini").getFullPathName()));
    EXPECT_EQ (atStart.registry, glasswingFolder().getFullPathName());

    if (platform::isRunningAsAdministrator())
    {
        // Run as root, a private copy runs, never the file in the user's cache.
        EXPECT_FALSE (ran.isAChildOf (downloads()));
        EXPECT_EQ (atStart.folderOwner, 0);
        EXPECT_EQ (atStart.folderMode, 0700);
        EXPECT_FALSE (ran.getParentDirectory().exists());
    }
    else
    {
        EXPECT_EQ (ran, exe);
        EXPECT_EQ (ran.getParentDirectory(), folder);
    }

    auto paths = glasswing->GetInstalledPaths();
    EXPECT_EQ (paths.exe, glasswingFolder().getChildFile ("Glasswing Reverb.exe").getFullPathName());
    EXPECT_TRUE (juce::File (paths.vst3).exists());
    EXPECT_TRUE (juce::File (paths.aax).exists());
    EXPECT_EQ (glasswing->GetInstalledVersionText(), "2.1.0");
    EXPECT_FALSE (glasswing->AppNeedsUpdate());
    EXPECT_FALSE (exe.exists());
    EXPECT_FALSE (catalog().GetUnfinishedDownloadFile (installer, false).exists());

    // The record that let its download resume goes with it, and so does the emptied folder.
    EXPECT_FALSE (olvane::store::PartialDownloadInfo::FileFor (catalog().GetUnfinishedDownloadFile (installer, false)).exists());
    EXPECT_FALSE (folder.exists()) << folder.findChildFiles (juce::File::findFiles, true, "*").size() << " files left";
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_FALSE (manager->IsBusy());
    const auto installable = manager->CountInstallableProducts (1);

    manager->AddProductToUninstall (glasswing->GetProductRecord());
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (managerEvents.waitFor ("PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI", patience)) << glasswing->GetErrorMessage();
    EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 0);
    EXPECT_FALSE (glasswingFolder().exists());
    EXPECT_FALSE (juce::File (paths.vst3).exists());
    EXPECT_FALSE (juce::File (paths.aax).exists());
    EXPECT_FALSE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).exists());

    // What the tile and the bulk buttons read, without anyone asking for a new detection.
    EXPECT_EQ (glasswing->IsInstalled(), Detected::no);
    EXPECT_EQ (glasswing->GetInstalledVersionText(), "");
    EXPECT_EQ (glasswing->HasUpdate(), Detected::yes) << "it can be installed again";
    EXPECT_EQ (manager->CountUpdatableProducts (1), 0);
    EXPECT_EQ (manager->CountInstallableProducts (1), installable + 1);
}

TEST_F (InstallTest, WhatAnInstallChangedIsOnDiskWhenItsOutcomeIsSent)
{
    // Installed before any scan opened the catalogs of its plug-ins, as a click right after the
    // library arrives does; what the next start reads is checked as the outcome arrives.
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_EQ (glasswing->GetNumPluginCatalogs(), 0);

    ProductRecord plugin;
    juce::String savedPluginFiles;
    auto productsFile = manager->GetProductsFile();

    struct OnOutcome : juce::ActionListener
    {
        std::function<void()> check;
        void actionListenerCallback (const juce::String& message) override  { if (message == "Installed_5001") check(); }
    } onOutcome;

    onOutcome.check = [&]
    {
        Catalog saved;
        saved.ReadCatalog();
        saved.FindProduct ("1001", plugin);

        juce::MemoryBlock bytes;
        productsFile.loadFileAsData (bytes);
        auto products = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChildWithName ("MyProducts");

        for (auto entry : products)
            if (entry["ProductID"].toString() == "5001")
                savedPluginFiles = entry["PluginFiles"].toString();
    };

    glasswing->addActionListener (&onOutcome);
    ASSERT_TRUE (installAndWait (glasswing));
    glasswing->removeActionListener (&onOutcome);
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();

    EXPECT_GT (plugin.revisionNumber, 0);
    EXPECT_EQ (plugin.revisionNumber, plugin.compatibleBuild);
    EXPECT_EQ (savedPluginFiles, VaskelProduct::GetPluginDataFile (plugin).getFullPathName());
}

TEST_F (InstallTest, TheOptionsFileCarriesEveryOptionByteForByte)
{
    DMSettings settings;
    auto expected = [] (const juce::String& vst2, const char* flags[5])
    {
        juce::String text ("[SetupValues]\r\n%VST2Folder%= " + vst2 + "\r\n");
        const char* keys[] = { "bInstallStandalone", "bInstallAAX", "bInstallVST2", "bInstallVST3", "bCreateShortcut" };

        for (int i = 0; i < 5; ++i)
            text << "%" << keys[i] << "%=" << flags[i] << "\r\n";

        return text;
    };

    const char* allOn[] = { "true", "true", "true", "true", "true" };
    auto vstPath = root.root().getChildFile ("VST").getFullPathName();
    platform::Registry::createKey (platform::Registry::Hive::localMachine, "SOFTWARE\\VST")->setString ("VSTPluginsPath", vstPath);
    EXPECT_EQ (VaskelProduct::MakeInstallerOptionsText (settings), expected (vstPath + "/Vaskel Audio", allOn));

    settings.CustomVST2Folder = "/opt/My VST";
    settings.InstallAAX = settings.CreateShortcut = false;
    const char* someOff[] = { "true", "false", "true", "true", "false" };
    EXPECT_EQ (VaskelProduct::MakeInstallerOptionsText (settings), expected ("/opt/My VST", someOff));
}

TEST_F (InstallTest, TheNextDownloadStartsWithTheFirstInstall)
{
    startStore();
    chooseOptions();
    server.forceDelay ("GET", "/api/products/3102/*", 5000);
    auto* glasswing = product ("5001");
    auto* tidal = product ("5002");

    manager->AddProductToInstall (glasswing, -1);
    manager->AddProductToInstall (tidal, -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    EXPECT_EQ (manager->GetCurrentDownload(), glasswing);
    EXPECT_EQ (manager->GetCurrentInstall(), nullptr);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager->GetCurrentInstall() == glasswing; }, patience));
    EXPECT_EQ (manager->GetCurrentDownload(), tidal);
    EXPECT_EQ (tidal->GetStage(), CP_WAITING_TO_DOWNLOAD);
    EXPECT_GT (manager->GetOverallProgress(), 0.0);
    EXPECT_LT (manager->GetOverallProgress(), 100.0);

    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
}

/** An installer held running by the stand-in's hang switch, as long as a test needs it. */
static olvane::installer::InstallerManifest heldManifest (bool ignoresTerminate)
{
    auto manifest = InstallTest::glasswingManifest();
    manifest.test.hang = true;
    manifest.test.hangSeconds = 300;
    manifest.test.ignoreTerminate = ignoresTerminate;
    return manifest;
}

TEST_F (InstallTest, InstallAllDuringAScanQueuesTheProductTheScanHoldsAndInstallsItOnceTheScanEnds)
{
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    {
        // The library's scan takes the product and is held in it (its detection on a slow disk).
        HeldLogLine scan (log, "Product Name: Glasswing Reverb (5001)");
        manager->MarkAllProductsForRescan();
        manager->ScanProducts();
        ASSERT_TRUE (scan.waitUntilHeld());
        ASSERT_EQ (glasswing->GetStage(), CP_SCANNING);

        // The list toolbar's "Install All": the product is queued, and its install waits for the scan.
        manager->BuildCurrentView();
        ASSERT_TRUE (manager->GetFilteredView().contains (glasswing));
        manager->AddOwnedProductsToInstall();
        manager->ShowFirstInstallOptionsIfNeeded();
        EXPECT_NE (glasswing->GetStage(), CP_SCANNING) << "Install All left the product out";
        EXPECT_TRUE (manager->IsQueuedForInstall ("5001"));
        ASSERT_TRUE (answered());
        EXPECT_FALSE (glasswing->isThreadRunning()) << "the install started beside the scan";
    }

    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (glasswing->IsInstalled(), Detected::yes);
}

TEST_F (InstallTest, ClosingDuringAHeldInstallStopsTheInstallerAndLogsACancellation)
{
    startStore (heldManifest (false));
    chooseOptions();
    VaskelProduct::Ptr glasswing (product ("5001"));

    manager->AddProductToInstall (glasswing.get(), -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return installerPid() > 0; }, patience));
    auto pid = installerPid();

    // What quitting does once the user said yes.
    manager->StopAllActions();
    manager->removeActionListener (&managerEvents);
    manager.reset();

    EXPECT_FALSE (processExists (pid));
    EXPECT_FALSE (glasswing->isThreadRunning());
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_TRUE (log.containsSubstring ("install of Glasswing Reverb cancelled: the installer stopped when asked (signal 15)"));
    EXPECT_TRUE (log.contains ("VaskelProduct::InstallThreadRun - install of Glasswing Reverb cancelled"));
    EXPECT_FALSE (log.containsSubstring ("After installation,"));
    EXPECT_FALSE (log.containsSubstring ("Product update complete"));
}

TEST_F (InstallTest, CancelKillsAnInstallerThatIgnoresItAndTheQueuedWorkRunsAfterIt)
{
    startStore (heldManifest (true));
    chooseOptions();
    auto* glasswing = product ("5001");
    auto* tidal = product ("5002");
    glasswing->SetInstallerStopGrace (200);

    manager->AddProductToInstall (glasswing, -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return installerPid() > 0; }, patience));
    auto held = installerPid();

    manager->StopAllActions();

    // The slot is free only once the installer is gone: at most one installer at any moment.
    EXPECT_FALSE (processExists (held));
    EXPECT_FALSE (glasswing->isThreadRunning());
    EXPECT_EQ (manager->GetCurrentInstall(), nullptr);
    EXPECT_TRUE (log.containsSubstring ("cancelled: the installer was killed after the grace period (signal 9)"));
    EXPECT_TRUE (catalog().GetUnfinishedDownloadFile (glasswing->GetInstallerRecord(), false).existsAsFile());

    // An uninstall of the same product queued after the Cancel runs and ends...
    manager->AddProductToUninstall (glasswing->GetProductRecord());
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (managerEvents.waitFor ("PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI", patience)) << glasswing->GetErrorMessage();
    EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);

    // ... and so does the next install, with the only installer running.
    ASSERT_TRUE (installAndWait (tidal));
    EXPECT_EQ (managerEvents.count ("Installed_5002"), 1) << tidal->GetErrorMessage();
    EXPECT_EQ (managerEvents.count ("Install_Failed_5001") + managerEvents.count ("Installed_5001"), 0);
    EXPECT_FALSE (manager->IsBusy());
}

TEST_F (InstallTest, AnInstallerKilledFromOutsideIsAFailureNamingTheSignal)
{
    startStore (heldManifest (false));
    chooseOptions();
    auto* glasswing = product ("5001");

    manager->AddProductToInstall (glasswing, -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return installerPid() > 0; }, patience));
    ASSERT_EQ (::kill (installerPid(), SIGKILL), 0);

    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Install_Failed_5001"), 1);
    EXPECT_TRUE (glasswing->GetErrorMessage().startsWith ("Installer for Glasswing Reverb was ended by signal 9."))
        << glasswing->GetErrorMessage();
    EXPECT_FALSE (log.containsSubstring ("exit code = 0"));
}

TEST_F (InstallTest, OnAFreshSystemRootTheFirstInstallGoesToTheCustomApplicationFolder)
{
    auto users = platform::Registry::getHiveFolder (platform::Registry::Hive::users);
    ASSERT_FALSE (users.getChildFile (platform::getCurrentUserSid()).exists());
    auto apps = root.root().getChildFile ("My Apps");

    startStore();
    chooseOptions ([&] (DMSettings& s) { s.UseCustomEXEFolder = true; s.CustomEXEFolder = apps.getFullPathName(); });
    auto* glasswing = product ("5001");

    ASSERT_TRUE (installAndWait (glasswing));
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (glasswing->GetInstalledPaths().exe,
               apps.getChildFile ("Glasswing Reverb").getChildFile ("Glasswing Reverb.exe").getFullPathName());
}

TEST_F (InstallTest, TheDemoStoresBundlesLendTheirPurchaseOnlyToWhatTheySellInside)
{
    startStore();

    for (auto* id : { "5001", "5002", "5004", "5005", "5101", "5102", "5104" })
        ASSERT_NE (product (id), nullptr) << id;

    manager->actionListenerCallback ("bought_Product_4001");
    manager->actionListenerCallback ("bought_Product_4002");

    // Only Cinder Compressor is not sold on its own: it is owned through the effects bundle.
    const std::pair<const char*, const char*> expected[] = {
        { "5001", "5001" }, { "5002", "5002" }, { "5004", "5004" }, { "5005", "4001" },
        { "5101", "5101" }, { "5102", "5102" }, { "5104", "5104" },
    };

    for (auto& [id, purchase] : expected)
        EXPECT_EQ (manager->FindProduct (id)->GetPurchaseRecord().productID, purchase) << id;
}

TEST_F (InstallTest, APlugInTheCatalogIsAlreadyFetchingCountsForTheProductsAttempt)
{
    // Signing in starts the catalog's own downloads of the owned plug-ins, Glasswing Reverb's among
    // them; those are held back mid-way (the pause outlasts any test) until the product's attempt
    // has planned its downloads and asked for its installer, so the plug-in's file is still on
    // its way then.
    server.stallDownloadsAfter (1000, 3600 * 1000);
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->IsDownloadingProduct ("1001"); }, patience));

    manager->AddProductToInstall (glasswing, -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->IsDownloadingProduct ("3101"); }, patience));
    EXPECT_TRUE (client->IsDownloadingProduct ("1001"));
    server.stallDownloadsAfter (-1, 0);
    server.endStalls();

    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (server.requestsTo ("GET", "/api/products/1001/builds/latest/download").size()
                 + server.requestsTo ("GET", "/api/products/1001/builds/5/download").size(), 1u);
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
}

TEST_F (InstallTest, ARefreshFetchesNoPlugInWhoseDownloadIsAlreadyWhole)
{
    // The catalog's own downloads of the owned plug-ins after the sign-in end whole in the
    // downloads folder, where the products install from. Each later library (a Refresh) still
    // reads them as not downloaded; fetched again, a plug-in's whole file was deleted first, also
    // under an install about to take it.
    startStore();
    auto plugin = product ("5001")->GetPluginRecord (0);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }, patience));
    ASSERT_EQ (catalog().GetUnfinishedDownloadFile (plugin, false).getSize(), plugin.download_size);
    const auto fetchedBefore = downloadRequestsFor ("1001");

    EventRecorder catalogEvents;
    catalog().addActionListener (&catalogEvents);
    client->Start (&parent, true, true, false);
    EXPECT_EQ (waitForPagedSteps (catalogEvents, { &libraryStep }, patience), juce::String());
    catalog().removeActionListener (&catalogEvents);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }, patience));

    EXPECT_EQ (downloadRequestsFor ("1001"), fetchedBefore);
    EXPECT_EQ (catalog().GetUnfinishedDownloadFile (plugin, false).getSize(), plugin.download_size);
}

TEST_F (InstallTest, TheInstallPathIsWrittenUnderTheMakersProductKeyOnAFreshSystemRoot)
{
    auto apps = root.root().getChildFile ("Apps");
    struct Case { const char* id; const char* name; const char* key; const char* folder; };
    const Case cases[] = {
        { "6001", "Gorrimax Synth", "Gorrimax", "Gorrimax Synth Plugin" },
        { "3381", "Tamberlin", "Tamberlin", "Tamberlin Tape Echo" },
        { "3894", "Hollivant", "HolliVant", "Hollivant Signal Processors" },
        { "7001", "Quarry Chorus", "Quarry Chorus Plugin", "Quarry Chorus Plugin" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = create (addProduct (c.id, c.name));
        p->SetCustomExeLocationByEditingRegistry (apps);

        EXPECT_EQ (platform::Registry::getValueText ("HKEY_USERS\\" + platform::getCurrentUserSid() + "\\SOFTWARE\\Vaskel Audio\\"
                                                     + c.key + "\\ApplicationInstallPath"),
                   apps.getChildFile (c.folder).getFullPathName());
        EXPECT_TRUE (apps.getChildFile (c.folder).isDirectory());
    }
}

TEST_F (InstallTest, AWholePlugInDownloadLeftByAnEndedRunIsInstalledWithoutFetchingItAgain)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    // What a run ended between the download and the install leaves: the plug-in's whole file,
    // and a part of another download, which is of no use.
    auto plugin = glasswing->GetPluginRecord (0);
    ASSERT_GT (plugin.download_size, 1);
    juce::MemoryBlock whole ((size_t) plugin.download_size);

    for (size_t i = 0; i < whole.getSize(); ++i)
        whole[i] = (char) (i * 7);

    ASSERT_TRUE (catalog().GetUnfinishedDownloadFile (plugin, true).replaceWithData (whole.getData(), whole.getSize()));
    auto other = product ("5002")->GetPluginRecord (0);
    auto part = catalog().GetUnfinishedDownloadFile (other, true);
    ASSERT_TRUE (part.replaceWithData (whole.getData(), (size_t) juce::jmin (other.download_size - 1, plugin.download_size)));

    restartManager();
    EXPECT_FALSE (part.exists());
    glasswing = manager->FindProduct ("5001");
    ASSERT_NE (glasswing, nullptr);
    server.clearRequests();

    ASSERT_TRUE (installAndWait (glasswing));
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (downloadRequestsFor ("1001"), 0u);
    EXPECT_EQ (downloadRequestsFor ("3101"), 1u);

    juce::MemoryBlock installed;
    ASSERT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).loadFileAsData (installed));
    EXPECT_EQ (installed, whole);
    EXPECT_EQ (glasswing->HasUpdate(), Detected::no);
}

TEST_F (InstallTest, APlugInSavedJustBeforeTheAttemptIsTakenAsItIsAndNotFetchedAgain)
{
    // The catalog's own download of an owned plug-in after the sign-in has just saved Glasswing
    // Reverb's file, and its event is still on its way to the message thread when the attempt
    // begins, as on a loaded machine: fetched again, the new download deletes the file the
    // event then reports, and the attempt failed with "Failed to download plugin file (1001)".
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    auto plugin = glasswing->GetPluginRecord (0);

    // The message thread stays away from its queue meanwhile.
    ASSERT_TRUE (SessionPoll::until ([&] { return ! client->IsDownloadingProduct ("1001"); }, patience));
    ASSERT_EQ (catalog().GetUnfinishedDownloadFile (plugin, false).getSize(), plugin.download_size);
    const auto fetchedBefore = downloadRequestsFor ("1001");

    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (downloadRequestsFor ("1001"), fetchedBefore);
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
}

TEST_F (InstallTest, AClickOnInstallAnswersWhileEveryCallOnTheDownloadsFolderIsHeld)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    EventRecorder own;
    glasswing->addActionListener (&own);

    {
        // As a hung home share holds the cache's downloads folder: every call below it waits, on
        // whichever thread makes it. The click queues the product and starts the work.
        StalledPaths stall (downloads());
        ASSERT_TRUE (manager->AddProductToInstall (glasswing, -1));
        manager->ShowFirstInstallOptionsIfNeeded();
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the click looked at the downloads folder on the message thread";
        ASSERT_TRUE (stall.waitForHeldCall());

        // The product holds the download slot and waits, and a message posted now is handled,
        // while the look at its files is held.
        EXPECT_TRUE (answered());
        EXPECT_EQ (manager->GetCurrentDownload(), glasswing);
        EXPECT_EQ (glasswing->GetStage(), CP_WAITING_TO_DOWNLOAD);
        EXPECT_TRUE (manager->IsBusy());
        EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the window was seen answering";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked at the downloads folder";

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Once the folder answers, the install goes on as any other.
    ASSERT_TRUE (waitForEnd (glasswing));
    glasswing->removeActionListener (&own);
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (productEvents (own, "5001"),
               juce::StringArray ({ "CP_Waiting_To_Download_5001", "CP_Downloading_5001", "CP_Downloaded_5001",
                                    "Installing_5001", "Installed_5001" }));
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
}

TEST_F (InstallTest, AProductWhoseFilesAreAllInTheCacheIsInstalledWithoutAskingForAnything)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    // An earlier attempt fetched Glasswing Reverb's installer and plug-in whole.
    EventRecorder fetched;
    client->addActionListener (&fetched);
    ASSERT_TRUE (client->DownloadProduct (glasswing->GetInstallerRecord()));
    ASSERT_TRUE (client->DownloadProducts ({ glasswing->GetPluginRecord (0) }, 9));
    ASSERT_TRUE (fetched.waitFor ("product_saved_3101", patience));
    ASSERT_TRUE (fetched.waitFor ("product_saved_1001", patience));
    client->removeActionListener (&fetched);
    server.clearRequests();

    // The attempt finds everything there: it ends at once, and the install runs from the cache.
    EventRecorder own;
    glasswing->addActionListener (&own);
    ASSERT_TRUE (installAndWait (glasswing));
    glasswing->removeActionListener (&own);
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (productEvents (own, "5001"),
               juce::StringArray ({ "CP_Waiting_To_Download_5001", "CP_Downloaded_5001", "Installing_5001", "Installed_5001" }));
    EXPECT_EQ (downloadRequestsFor ("3101"), 0u);
    EXPECT_EQ (downloadRequestsFor ("1001"), 0u);
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
    EXPECT_EQ (glasswing->GetInstalledVersionText(), "2.1.0");
}
