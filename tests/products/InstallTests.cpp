#include "InstallFixture.h"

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
    juce::StringArray expected;
    expected.add (exe.getFullPathName());
    expected.add ("/S:" + folder.getChildFile ("setupvars.ini").getFullPathName());
    EXPECT_EQ (started[0], expected);

    auto paths = glasswing->GetInstalledPaths();
    EXPECT_EQ (paths.exe, glasswingFolder().getChildFile ("Glasswing Reverb.exe").getFullPathName());
    EXPECT_TRUE (juce::File (paths.vst3).exists());
    EXPECT_TRUE (juce::File (paths.aax).exists());
    EXPECT_EQ (glasswing->GetInstalledVersionText(), "2.1.0");
    EXPECT_FALSE (glasswing->AppNeedsUpdate());
    EXPECT_EQ (platform::Registry::getValueText ("HKEY_USERS\\" + platform::getCurrentUserSid()
                                                 + "\\SOFTWARE\\Vaskel Audio\\Glasswing Reverb\\ApplicationInstallPath"),
               glasswingFolder().getFullPathName());
    EXPECT_FALSE (exe.exists());
    EXPECT_FALSE (catalog().GetUnfinishedDownloadFile (installer, false).exists());
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_FALSE (manager->IsBusy());
    const auto installable = manager->CountInstallableProducts (1);

    manager->AddProductToUninstall (glasswing->GetProductRecord());
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (managerEvents.waitFor ("PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI", 30000)) << glasswing->GetErrorMessage();
    EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 0);
    EXPECT_FALSE (glasswingFolder().exists());
    EXPECT_FALSE (juce::File (paths.vst3).exists());
    EXPECT_FALSE (juce::File (paths.aax).exists());
    EXPECT_FALSE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).exists());

    // What the tile and the bulk buttons read, without anyone asking for a new detection.
    EXPECT_FALSE (glasswing->IsInstalled());
    EXPECT_EQ (glasswing->GetInstalledVersionText(), "");
    EXPECT_TRUE (glasswing->HasUpdate()) << "it can be installed again";
    EXPECT_EQ (manager->CountUpdatableProducts (1), 0);
    EXPECT_EQ (manager->CountInstallableProducts (1), installable + 1);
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

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager->GetCurrentInstall() == glasswing; }, 30000));
    EXPECT_EQ (manager->GetCurrentDownload(), tidal);
    EXPECT_EQ (tidal->GetStage(), CP_WAITING_TO_DOWNLOAD);
    EXPECT_GT (manager->GetOverallProgress(), 0.0);
    EXPECT_LT (manager->GetOverallProgress(), 100.0);

    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
}

TEST_F (InstallTest, ClosingDuringAHangingInstallEndsTheInstallThread)
{
    auto manifest = glasswingManifest();
    manifest.test.hang = true;
    manifest.test.hangSeconds = 5;
    startStore (manifest);
    chooseOptions();
    VaskelProduct::Ptr glasswing (product ("5001"));

    manager->AddProductToInstall (glasswing.get(), -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ! olvane::installer::InstallerLog::find ("installer", "started").isEmpty(); }, 30000));
    ASSERT_TRUE (glasswing->isThreadRunning());

    manager->removeActionListener (&managerEvents);
    manager.reset();
    EXPECT_FALSE (glasswing->isThreadRunning());
    EXPECT_NE (glasswing->GetStage(), CP_INSTALLING);
}

TEST_F (InstallTest, APlugInTheCatalogIsAlreadyFetchingCountsForTheProductsAttempt)
{
    // Signing in starts the catalog's own downloads of the owned plug-ins, Glasswing Reverb's among
    // the first; those are held back mid-way, and the installer starts only after they are saved,
    // so the plug-in's file arrives for the attempt before any file of the attempt has started.
    server.stallDownloadsAfter (1000, 4000, 3);
    server.forceDelay ("GET", "/api/products/3101/*", 2000);
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_TRUE (client->IsDownloadingProduct ("1001"));

    ASSERT_TRUE (installAndWait (glasswing, 30000));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (server.requestsTo ("GET", "/api/products/1001/builds/latest/download").size()
                 + server.requestsTo ("GET", "/api/products/1001/builds/5/download").size(), 1u);
    EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
}
