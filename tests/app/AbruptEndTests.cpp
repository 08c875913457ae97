// Ends of the program that leave it no time to save: the main window runs in a process of its own
// (app_session_host), against the store stand-in with its stand-in installers, and is killed with
// SIGKILL at a chosen moment, as a crash or the out-of-memory killer ends it. The next start runs
// here, in-process, on what the killed run left on disk.
#include "InstallerLog.h"
#include "InstallerManifest.h"
#include "MainComponentFixture.h"
#include "OpenGate.h"
#include "PackedProgram.h"
#include "SessionHostRun.h"

namespace olvane::test
{
struct AbruptEnd : MainComponentTest
{
    AbruptEnd()
    {
        temporary.createDirectory();
        SessionHostRun::LeaveEarlierSession (makerFolder(), server.signIn());
    }

    /** Starts the host, which queues these products for install once its products are scanned. */
    void startHost (const juce::StringArray& productIDs)
    {
        host = std::make_unique<SessionHostRun> (root.root(), temporary, productIDs);
    }

    const juce::File temporary { root.root().getChildFile ("tmp") };
    std::unique_ptr<SessionHostRun> host;
};

TEST_F (AbruptEnd, ProductsInstalledBeforeAKillAreUpToDateAtTheNextStart)
{
    const juce::StringArray ids { "5001", "5002" };
    startHost (ids);
    ASSERT_TRUE (host->WaitForEvents ({ "Installed_5001", "Installed_5002" }, 180000)) << host->Describe();
    ASSERT_TRUE (host->Kill());

    // As the saved files give it, before the store answers, and after the store's library.
    start();

    auto upToDate = [&] (const juce::String& when)
    {
        SCOPED_TRACE (when);

        for (auto& id : ids)
        {
            auto* product = manager().FindProduct (id);
            ASSERT_NE (product, nullptr) << id;
            EXPECT_EQ (product->IsInstalled(), Detected::yes) << id;
            EXPECT_EQ (product->GetLocalBuildText(), product->GetServerBuildText()) << id;
            EXPECT_EQ (product->HasUpdate(), Detected::no) << id << ": plug-in files " << product->GetPluginFiles().joinIntoString (", ");
        }

        EXPECT_EQ (manager().CountUpdatableProducts (manager().GetView()), 0);
    };

    // Each product's own scan, which a pass of the scanner may or may not hold: the start runs
    // more than one update of the library.
    EventRecorder managerEvents;
    manager().addActionListener (&managerEvents);

    // What is installed is asked of the disk off the message thread, once the products are loaded.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        for (auto& id : ids)
            if (auto* product = manager().FindProduct (id); product == nullptr || product->IsDetectionPending())
                return false;

        return true;
    }, 60000));

    upToDate ("loaded");

    for (auto& id : ids)
        ASSERT_TRUE (managerEvents.waitFor ("CP_ScanDone_" + id, 60000)) << id;

    manager().removeActionListener (&managerEvents);
    upToDate ("scanned");

    // What the scan logged of each: its block of product information says the same. The block
    // is logged line by line, so it is read from its thread's lines alone.
    const auto lines = log.getThreadLines();
    const juce::String rule ("**************************************");

    for (auto& id : ids)
    {
        juce::StringArray said;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (! lines[i].text.startsWith ("Product Name: ") || ! lines[i].text.endsWith ("(" + id + ")"))
                continue;

            for (auto j = i + 1; j < lines.size(); ++j)
            {
                if (lines[j].thread != lines[i].thread)
                    continue;

                if (lines[j].text == rule)
                    break;

                if (lines[j].text.startsWith ("Has Update: "))
                    said.add (lines[j].text);
            }
        }

        EXPECT_FALSE (said.isEmpty()) << id;
        EXPECT_FALSE (said.contains ("Has Update: true")) << id << ": " << said.joinIntoString (", ");
    }
}

TEST_F (AbruptEnd, APartialDownloadGoesOnAfterAKill)
{
    // The installer's download held at 200,000 bytes (the plug-in file is smaller and comes whole).
    const juce::int64 held = 200000;
    server.stallDownloadsAfter (held, 60000);
    startHost ({ "5001" });

    auto downloads = makerFolder().getChildFile ("Cache/Downloads");
    juce::File partial;
    ASSERT_TRUE (SessionHostRun::PollUntil ([&]
    {
        partial = downloads.getChildFile ("3101").findChildFiles (juce::File::findFiles, false, "*.unfinished").getFirst();
        return partial.getSize() >= held && partial.getSiblingFile (partial.getFileName() + ".resume").existsAsFile();
    }, 120000)) << host->Describe();
    ASSERT_TRUE (host->Kill());
    ASSERT_EQ (partial.getSize(), held);

    server.reset();
    start();
    EventRecorder managerEvents;
    manager().addActionListener (&managerEvents);
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 60000));
    ASSERT_TRUE (manager().AddProductToInstall (manager().FindProduct ("5001"), -1));
    manager().ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return managerEvents.count ("Installed_5001") + managerEvents.count ("Install_Failed_5001") > 0; }, 60000));
    manager().removeActionListener (&managerEvents);
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << manager().FindProduct ("5001")->GetErrorMessage();

    // The rest only was asked for, and what was put together installed.
    auto requests = server.requestsTo ("GET", "/api/products/3101/builds/latest/download");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (requests[0].header ("Range").startsWith ("bytes=" + juce::String (held) + "-")) << requests[0].header ("Range");
    EXPECT_TRUE (requests[0].header ("If-Range").isNotEmpty());
    EXPECT_TRUE (log.contains ("ZTInternet -> Continuing a previous download of Glasswing Reverb Installer (Windows)"));
    EXPECT_EQ (manager().FindProduct ("5001")->HasUpdate(), Detected::no);
}

TEST_F (AbruptEnd, AnInstallWhoseInstallerEndsAfterAKillReadsAsInstalledAtTheNextStart)
{
    // Glasswing Reverb's installer installs only once the program that started it is gone, as an
    // installer does that runs on after its program was killed.
    installer::InstallerManifest manifest;
    manifest.productId = "3101";
    manifest.productName = "Glasswing Reverb";
    manifest.registryKey = manifest.installFolder = manifest.pluginName = manifest.shortcut = "Glasswing Reverb";
    manifest.version = "2.1.0";
    manifest.test.outlastParent = true;
    manifest.test.hangSeconds = 300;

    auto data = root.root().getChildFile ("store-data");
    ASSERT_TRUE (StoreServerFixture::demoStoreFolder().copyDirectoryTo (data));
    auto packed = data.getChildFile ("files/glasswing-installer.exe");
    juce::String error;
    ASSERT_TRUE (installer::PackedProgram::pack (juce::File (OLVANE_INSTALLER_PATH), manifest, packed, error)) << error;
    auto manifestFile = data.getChildFile ("files/manifest.json");
    auto files = juce::JSON::parse (manifestFile);
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("file", packed.getFileName());
    entry->setProperty ("file_name", "GlasswingReverbSetup.exe");
    entry->setProperty ("content_type", "application/octet-stream");
    files.getDynamicObject()->setProperty ("3101", juce::var (entry));
    ASSERT_TRUE (manifestFile.replaceWithText (juce::JSON::toString (files)));
    server.loadData (data);
    SessionHostRun::LeaveEarlierSession (makerFolder(), server.signIn());

    startHost ({ "5001" });
    ASSERT_TRUE (SessionHostRun::PollUntil ([] { return ! installer::InstallerLog::find ("installer", "outlasting").isEmpty(); }, 180000))
        << host->Describe();
    ASSERT_TRUE (host->Kill());
    ASSERT_TRUE (SessionHostRun::PollUntil ([] { return ! installer::InstallerLog::find ("installer", "exit").isEmpty(); }, 120000));
    ASSERT_FALSE (installer::InstallerLog::find ("installer", "installed").isEmpty());

    // The next start finds the whole download of the plug-in file (1001) that the kill left, and
    // copies it into place. The copy is held at its open, as a slow disk holds the copy of a large
    // file: the window shows and answers meanwhile, the product reading as installing.
    OpenGate::Arm ("/Cache/Downloads/1001/");
    struct GateOpenedAtTheEnd { ~GateOpenedAtTheEnd() { OpenGate::Reset(); } } gateOpenedAtTheEnd;
    start();
    EventRecorder managerEvents;
    manager().addActionListener (&managerEvents);
    struct StopListening { ProductsManager& m; EventRecorder& r; ~StopListening() { m.removeActionListener (&r); } } stopListening { manager(), managerEvents };
    ASSERT_TRUE (OpenGate::WaitUntilHeld (OpenGate::hangGuardMs)) << "the plug-in file was not copied";
    ASSERT_FALSE (OpenGate::GaveUp()) << "the window's start waited for the copy";
    auto* finishing = manager().FindProduct ("5001");
    ASSERT_NE (finishing, nullptr);
    EXPECT_EQ (finishing->GetStage(), CP_INSTALLING);
    EXPECT_TRUE (window->isShowing());
    bool answered = false;
    juce::MessageManager::callAsync ([&answered] { answered = true; });
    EXPECT_TRUE (EventRecorder::pumpUntil ([&answered] { return answered; }));
    EXPECT_TRUE (main->createComponentSnapshot (main->getLocalBounds()).isValid());
    EXPECT_TRUE (OpenGate::IsHeld() && ! OpenGate::GaveUp()) << "the copy still waits";

    // A kill now would leave the finish to the next start: the database, written meanwhile, still
    // marks the install, and the download is still there.
    auto databaseMarksAnInstall = [this]
    {
        juce::MemoryBlock bytes;
        const auto written = productsFile().loadFileAsData (bytes) ? juce::ValueTree::readFromData (bytes.getData(), bytes.getSize())
                                                                  : juce::ValueTree();
        bool marked = false;

        for (auto list : written)
            for (auto entry : list)
                marked = marked || entry.hasProperty ("InstallUnderWay");

        return marked;
    };
    const auto keptDownloads = makerFolder().getChildFile ("Cache/Downloads/1001").findChildFiles (juce::File::findFiles, false, "*.unfinished");
    ASSERT_TRUE (manager().SaveProducts());
    EXPECT_TRUE (databaseMarksAnInstall());
    EXPECT_EQ (keptDownloads.size(), 1);

    OpenGate::Release();
    ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", 60000));
    EXPECT_NE (finishing->GetStage(), CP_INSTALLING);     // the scan of the library may have taken it up

    // Its mark in the database went with the copy done.
    ASSERT_TRUE (productsFile().existsAsFile());
    EXPECT_FALSE (databaseMarksAnInstall());

    // Once the copy is done, and again after the store's library: the tile reads "Installed
    // Version: 2.1.0 Build 5", with no Update.
    auto installed = [&] (const juce::String& when)
    {
        SCOPED_TRACE (when);
        auto* glasswing = manager().FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        EXPECT_EQ (glasswing->GetInstalledVersionText(), "2.1.0");
        EXPECT_NE (glasswing->GetLocalBuildText(), "0");
        EXPECT_EQ (glasswing->GetLocalBuildText(), glasswing->GetServerBuildText());
        EXPECT_EQ (glasswing->HasUpdate(), Detected::no) << "plug-in files " << glasswing->GetPluginFiles().joinIntoString (", ");
        EXPECT_TRUE (VaskelProduct::GetPluginDataFile (glasswing->GetPluginRecord (0)).existsAsFile());
    };

    installed ("finished");
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 300000));
    installed ("scanned");

    // Nothing of the install is left in the cache: no download, no resume record, no installer.
    auto left = makerFolder().getChildFile ("Cache/Downloads").findChildFiles (juce::File::findFiles, true, "*");
    EXPECT_TRUE (left.isEmpty()) << left.getFirst().getFullPathName();
}

} // namespace olvane::test
