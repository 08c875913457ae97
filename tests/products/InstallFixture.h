#pragma once

#include "InstallerLog.h"
#include "InstallerManifest.h"
#include "ManagerFixture.h"
#include "PackedProgram.h"
#include "products/FirstInstallOptionsHost.h"

#include <sys/mount.h>

namespace olvane::test
{
/** Waits for a condition that another thread makes true, without running the message loop:
    what is posted to the message thread meanwhile stays queued. */
struct SessionPoll
{
    static bool until (const std::function<bool()>& condition, int timeoutMs)
    {
        for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (5))
            if (condition())
                return true;

        return condition();
    }
};

/** A real small disk over a folder for as long as it lives: a tmpfs, which needs the right to
    mount (root). */
struct SmallDisk
{
    SmallDisk (const juce::File& over, const char* size) : folder (over)
    {
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, (juce::String ("size=") + size).toRawUTF8()) == 0;
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File folder;
    bool mounted = false;
};

/** Remembers how often the options dialog was asked for, as the dialogs will show it. */
struct RecordingOptionsHost : FirstInstallOptionsHost
{
    void ShowFirstInstallOptions (ProductsManager&) override  { ++shows; }
    int shows = 0;
};

/** The products manager with its real install driver on the signed-in store client, fed by the
    store stand-in with a copy of the demo store whose Glasswing Reverb installer (3101) is a
    packed stand-in installer. Installers and uninstallers run as real child processes. */
struct InstallTest : ManagerTest
{
    /** How long a wait for an event may last before the test calls it lost: a guard against a
        hang, never a measure. Stand-in installers and the store stand-in run as processes of their
        own, and on a machine loaded many times over one install takes tens of seconds. */
    static constexpr int patience = 300000;

    InstallTest()
    {
        manager->SetInstallDriver ({});
        manager->SetFirstInstallOptionsHost (&optionsHost);
        data = root.root().getChildFile ("store-data");
        StoreServerFixture::demoStoreFolder().copyDirectoryTo (data);
    }

    ~InstallTest() override
    {
        if (manager == nullptr)
            return;

        manager->StopAllActions();

        for (auto& product : manager->GetProducts())
            product->EndInstallThread();
    }

    /** Glasswing Reverb's installer as the store's 3101, installing version 2.1.0 unless a test
        changes the description. */
    static installer::InstallerManifest glasswingManifest()
    {
        installer::InstallerManifest manifest;
        manifest.productId = "3101";
        manifest.productName = "Glasswing Reverb";
        manifest.registryKey = manifest.installFolder = manifest.pluginName = manifest.shortcut = "Glasswing Reverb";
        manifest.version = "2.1.0";
        manifest.formats = installer::InstallerManifest::allFormats;
        manifest.vst3Folder = "Vaskel Audio";
        return manifest;
    }

    /** Serves the installer packed from the description and signs in; the catalog and library
        are in when it returns. */
    void startStore (const installer::InstallerManifest& manifest = glasswingManifest())
    {
        auto packed = data.getChildFile ("files").getChildFile ("glasswing-installer.exe");
        juce::String error;

        if (! installer::PackedProgram::pack (juce::File (OLVANE_INSTALLER_PATH), manifest, packed, error))
            throw std::runtime_error (error.toStdString());

        auto manifestFile = data.getChildFile ("files").getChildFile ("manifest.json");
        auto files = juce::JSON::parse (manifestFile);
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("file", packed.getFileName());
        entry->setProperty ("file_name", "GlasswingReverbSetup.exe");
        entry->setProperty ("content_type", "application/octet-stream");
        files.getDynamicObject()->setProperty ("3101", juce::var (entry));
        manifestFile.replaceWithText (juce::JSON::toString (files));

        // The sign-in's end, whichever it is, ends its wait, within the same bound as below.
        server.loadData (data);
        client->Login (&parent, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
        EventRecorder::pumpUntil ([this] { return events.count (Events::loggedIn) + events.count (Events::loginFailed)
                                                  + events.count (Events::noInternet) > 0; }, patience);

        if (events.count (Events::loggedIn) == 0)
            throw std::runtime_error (events.count (Events::loginFailed) > 0 ? "the sign-in failed: the store refused it"
                                      : events.count (Events::noInternet) > 0 ? "the sign-in failed: no connection to the store"
                                                                              : "the sign-in failed: no reply came");

        client->SetResumeDownloads (true);

        // A failed step ends the wait at once and is named: the wait's bound is only a guard
        // against a hang, long enough for a machine loaded many times over.
        EventRecorder catalogEvents;
        catalog().addActionListener (&catalogEvents);
        client->Start (&parent, true, true, false);
        auto failure = waitForPagedSteps (catalogEvents, { &libraryStep, &catalogStep }, patience);
        catalog().removeActionListener (&catalogEvents);

        if (failure.isNotEmpty())
            throw std::runtime_error (("the catalog did not arrive: " + failure).toStdString());
    }

    VaskelProduct* product (const juce::String& id)
    {
        ProductRecord record;

        if (catalog().FindProduct (id, record) < 0)
            return nullptr;

        return create (record);
    }

    /** As in the program: the catalog fetches no owned plug-in by itself after the sign-in, so
        a product's attempt asks for every file it needs. Before startStore. */
    void leaveDownloadsToTheProducts()
    {
        auto settings = catalog().GetSettings();
        settings.updateMode = CatalogSettings::neverUpdate;
        catalog().SetSettings (settings);
    }

    /** The next start of the program on what this one left on disk: the products come from the
        database this manager writes as it goes. */
    void restartManager()
    {
        manager->StopAllActions();
        manager->removeActionListener (&managerEvents);
        manager.reset();

        manager = std::make_unique<ProductsManager> (*client);
        manager->addActionListener (&managerEvents);
        manager->SetInstallDriver ({});
        manager->SetFirstInstallOptionsHost (&optionsHost);
        manager->SetQuitRequest ([] {});

        if (! manager->LoadProducts())
            throw std::runtime_error ("the next start loaded no products");

        manager->WaitUntilDownloadsTidied();
    }

    /** The store requests for a product's file downloads. */
    size_t downloadRequestsFor (const juce::String& productID) const
    {
        size_t n = 0;

        for (auto& request : server.requests())
            if (request.path.startsWith ("/api/products/" + productID + "/builds/") && request.path.endsWith ("/download"))
                ++n;

        return n;
    }

    /** Options chosen, so the first request starts at once. */
    void chooseOptions (std::function<void (DMSettings&)> change = {})
    {
        auto settings = manager->GetSettingsCopy();
        settings.ShowedFirstInstallOptionsDialog = true;

        if (change)
            change (settings);

        manager->SetSettings (settings);
    }

    /** Queues one product, starts the work and waits for its last event. */
    bool installAndWait (VaskelProduct* p, int timeoutMs = patience)
    {
        manager->AddProductToInstall (p, -1);
        manager->ShowFirstInstallOptionsIfNeeded();
        return waitForEnd (p, timeoutMs);
    }

    /** Pumps until the product's install attempt has ended one way or the other. */
    bool waitForEnd (VaskelProduct* p, int timeoutMs = patience)
    {
        auto id = p->GetProductID();
        return EventRecorder::pumpUntil ([&]
        {
            return managerEvents.count ("Installed_" + id) + managerEvents.count ("Install_Failed_" + id)
                 + managerEvents.count ("CP_DownloadedFail_" + id) > 0;
        }, timeoutMs);
    }

    /** Runs what was posted to the message thread before this call. */
    static bool answered()
    {
        bool ran = false;
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        return EventRecorder::pumpUntil ([&ran] { return ran; }, patience);
    }

    juce::File programFiles() const     { return platform::getSpecialFolder (platform::SpecialFolder::programFiles); }
    juce::File glasswingFolder() const  { return programFiles().getChildFile ("Vaskel Audio").getChildFile ("Glasswing Reverb"); }
    juce::File downloads() const        { return catalog().GetUnfinishedDownloadFile (makeRecord ("1", "software", "x"), false)
                                                     .getParentDirectory().getParentDirectory(); }

    Catalog& catalog() const { return client->GetCatalog(); }

    juce::File data;
    RecordingOptionsHost optionsHost;
};

} // namespace olvane::test
