#include "ManagerFixture.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"

#include <algorithm>

using namespace olvane::test;

using ManagerScan = ManagerTest;

namespace
{
juce::StringArray idsOf (const juce::ReferenceCountedArray<VaskelProduct>& products)
{
    juce::StringArray ids;

    for (auto* p : products)
        ids.add (p->GetProductID());

    ids.sort (false);
    return ids;
}
} // namespace

TEST_F (ManagerScan, OnlyProductsAndIndividuallySoldPresetsBecomeProducts)
{
    addProduct ("11", "Bound");
    auto hidden = addProduct ("12", "Hidden");
    hidden.bHideProduct = true;
    add (hidden);
    auto onlyInBundle = makeRecord ("13", "bundles", "Unbound Bundled Only", { "404" });
    onlyInBundle.not_sold_individually = true;
    add (onlyInBundle);
    add (makeRecord ("14", "bundles", "Unbound Sold Alone", { "404" }));

    auto owned = [] (ProductRecord r) { r.bOwnedByUser = true; return r; };
    add (owned (makeRecord ("15", "plugins", "Plugin")));
    add (owned (makeRecord ("16", "software", "Software")));
    add (owned (makeRecord ("17", "presets", "Presets Alone")));
    auto bundledPresets = owned (makeRecord ("18", "presets", "Presets In Bundle"));
    bundledPresets.not_sold_individually = true;
    add (bundledPresets);
    add (owned (makeRecord ("6647", "software", "Olvane", { "6649" })));

    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 10000));

    EXPECT_EQ (idsOf (manager->GetProducts()), juce::StringArray ({ "11", "14", "17" }));
    EXPECT_TRUE (log.contains ("Should not happen.  Could not find download manager installer in bundle!"));
    EXPECT_TRUE (log.contains ("ProductsManager::run() - thread exit"));
    EXPECT_TRUE (manager->FindProduct ("11")->IsScanned());
    EXPECT_FALSE (manager->FindProduct ("14")->IsScanned());     // unbound: never queued for detection

    // A second scan of the same library makes no second product and queues nothing new.
    managerEvents.clear();
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 10000));
    EXPECT_EQ (manager->GetNumProducts(), 3);
    EXPECT_EQ (managerEvents.count ("CP_Scanning_11"), 0);

    // Once marked for a rescan, it is detected again.
    managerEvents.clear();
    manager->MarkAllProductsForRescan();
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 10000));
    EXPECT_EQ (managerEvents.count ("CP_ScanDone_11"), 1);
}

TEST_F (ManagerScan, ANewlyAcquiredItemAloneIsTouchedAndQueuedFirst)
{
    addProduct ("21", "Old");
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 10000));
    auto* old = manager->FindProduct ("21");
    manager->GetInstallQueue().add (old);

    addProduct ("22", "Acquired");
    addProduct ("23", "Arrived Meanwhile");
    manager->actionListenerCallback ("bought_Product_22");
    ASSERT_EQ (manager->GetNewlyAcquired(), juce::StringArray ({ "22" }));
    managerEvents.clear();

    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 10000));

    EXPECT_EQ (idsOf (manager->GetProducts()), juce::StringArray ({ "21", "22" }));
    ASSERT_EQ (manager->GetInstallQueue().size(), 2);
    EXPECT_EQ (manager->GetInstallQueue()[0]->GetProductID(), "22");
    EXPECT_TRUE (manager->GetNewlyAcquired().isEmpty());     // the scanner pass took them

    // The next scan takes the whole library again.
    manager->ScanProducts();
    EXPECT_NE (manager->FindProduct ("23"), nullptr);
}

TEST_F (ManagerScan, AProductSoldOnlyInABundleIsOwnedThroughIt)
{
    auto inside = addProduct ("31", "Inside");
    inside.not_sold_individually = true;
    add (inside);
    add (makeRecord ("30", "bundles", "The Bundle", { "31" }));

    manager->ScanProducts();
    auto* product = manager->FindProduct ("31");
    ASSERT_NE (product, nullptr);
    EXPECT_EQ (product->GetPurchaseRecord().productID, "30");
}

TEST_F (ManagerScan, APassSkipsBusyProductsAndClosingWaitsForIt)
{
    auto* busy = create (addProduct ("41", "Busy"));
    create (addProduct ("42", "Idle"));
    busy->SetNewStage (CP_WAITING_TO_INSTALL);
    busy->TakeScanned();

    manager->startThread();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 10000));
    EXPECT_TRUE (log.contains ("Skipped scanning product Busy as it was not in CP_NORMAL"));
    EXPECT_EQ (busy->GetStage(), CP_WAITING_TO_INSTALL);
    EXPECT_TRUE (manager->FindProduct ("42")->IsScanned());
}

TEST_F (ManagerScan, ClosingDuringALongPassStopsItBetweenProductsAndStillWritesTheSettings)
{
    // A pass over this many products takes seconds; closing asks it to stop and waits for it.
    constexpr int numProducts = 3000;

    for (int i = 0; i < numProducts; ++i)
        create (addProduct (juce::String (10000 + i), "Product " + juce::String (i)));

    auto kept = manager->GetProducts();
    auto settings = GetSettingsFile (GetAppDataBaseFolder());
    settings.deleteFile();

    manager->startThread();
    ASSERT_TRUE (managerEvents.waitForPrefix ("CP_ScanDone_", 10000));
    manager->removeActionListener (&managerEvents);
    manager.reset();

    auto scanned = std::count_if (kept.begin(), kept.end(), [] (auto* p) { return p->IsScanned(); });
    EXPECT_GT (scanned, 0);
    EXPECT_LT (scanned, numProducts);
    EXPECT_TRUE (log.contains ("ProductsManager::run() - thread stopped before the end of the pass"));
    EXPECT_TRUE (settings.existsAsFile());

    // The manager let its products go once the pass had ended.
    for (auto* product : kept)
        EXPECT_EQ (product->getReferenceCount(), 1);
}
