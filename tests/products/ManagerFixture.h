#pragma once

#include "ProductFixture.h"
#include "catalog/JucePrinters.h"
#include "products/ProductsManager.h"
#include "store/StoreClientFixture.h"

namespace olvane::test
{
/** The products manager on the real store client (signed out unless a test signs in), whose
    catalog the test fills. The install driver is replaced by a marker event, so tests see when
    it ran relative to the manager's other events. */
struct ManagerTest : StoreClientTest
{
    ManagerTest()
    {
        ResetInstalledExeFolders();
        manager = std::make_unique<ProductsManager> (*client);
        manager->addActionListener (&managerEvents);
        manager->SetInstallDriver ([this] { ++driverRuns; manager->sendActionMessage ("DRIVER"); });
        manager->SetQuitRequest ([this] { ++quitRequests; });
    }

    ~ManagerTest() override
    {
        if (manager != nullptr)
            manager->removeActionListener (&managerEvents);

        // A scan the end left lets its products go on the message thread: they hold the store
        // client, which the next test must find gone.
        manager.reset();
        ProductsManager::WaitUntilLeftScannersEnded();
    }

    Catalog& catalog() { return client->GetCatalog(); }
    void add (const ProductRecord& r) { catalog().AddOrUpdateProduct (r); }

    /** An owned product with its Windows installer (id + 3000... kept apart by the caller) and
        one plug-in. */
    ProductRecord addProduct (const juce::String& id, const juce::String& name, const juce::String& category = {})
    {
        auto installerID = juce::String (id.getIntValue() + 100000);
        auto pluginID = juce::String (id.getIntValue() + 200000);
        add (makeRecord (installerID, "software", name + " Installer (Windows)"));
        add (makeRecord (pluginID, "plugins", name + " Plugin"));
        auto own = makeRecord (id, "bundles", name, { installerID, pluginID });
        own.category = category;
        add (own);
        return own;
    }

    VaskelProduct* create (ProductRecord record)
    {
        return manager->GetOrCreateProduct (record, false, false);
    }

    juce::File installFile (const juce::String& relativePath, const juce::String& version) const
    {
        auto file = platform::joinWindowsPath (root.systemRoot(), relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("payload");

        if (version.isNotEmpty())
            platform::writeFileVersion (file, version);

        return file;
    }

    /** Until the scanner has detected what a load or a library update left it (the products
        then answer from what is on disk). */
    static bool waitForDetections (const ProductsManager& m)
    {
        return EventRecorder::pumpUntil ([&] { return ! m.IsScanning(); }, 300000);
    }

    EventRecorder managerEvents;
    std::unique_ptr<ProductsManager> manager;
    int driverRuns = 0, quitRequests = 0;
};

} // namespace olvane::test
