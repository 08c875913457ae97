#include "ManagerFixture.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"

#include <algorithm>
#include <set>

using namespace olvane::test;

using ManagerScan = ManagerTest;

namespace
{
/** How long a wait for an event may last before the test calls it lost: a guard against a hang,
    never a measure. */
constexpr int patience = 300000;
}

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
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));

    EXPECT_EQ (idsOf (manager->GetProducts()), juce::StringArray ({ "11", "14", "17" }));
    EXPECT_TRUE (log.contains ("Should not happen.  Could not find download manager installer in bundle!"));
    EXPECT_TRUE (log.contains ("ProductsManager::run() - thread exit"));
    EXPECT_TRUE (manager->FindProduct ("11")->IsScanned());
    EXPECT_FALSE (manager->FindProduct ("14")->IsScanned());     // unbound: never queued for detection

    // A second scan of the same library makes no second product and queues nothing new.
    managerEvents.clear();
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    EXPECT_EQ (manager->GetNumProducts(), 3);
    EXPECT_EQ (managerEvents.count ("CP_Scanning_11"), 0);

    // Once marked for a rescan, it is detected again.
    managerEvents.clear();
    manager->MarkAllProductsForRescan();
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    EXPECT_EQ (managerEvents.count ("CP_ScanDone_11"), 1);
}

TEST_F (ManagerScan, ANewlyAcquiredItemAloneIsTouchedAndQueuedFirst)
{
    addProduct ("21", "Old");
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    auto* old = manager->FindProduct ("21");
    manager->GetInstallQueue().add (old);

    addProduct ("22", "Acquired");
    addProduct ("23", "Arrived Meanwhile");
    manager->actionListenerCallback ("bought_Product_22");
    ASSERT_EQ (manager->GetNewlyAcquired(), juce::StringArray ({ "22" }));
    managerEvents.clear();

    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));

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

    manager->StartScanner();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    EXPECT_TRUE (log.contains ("Skipped scanning product Busy as it was not in CP_NORMAL"));
    EXPECT_EQ (busy->GetStage(), CP_WAITING_TO_INSTALL);
    EXPECT_TRUE (manager->FindProduct ("42")->IsScanned());
}

TEST_F (ManagerScan, ClosingDuringALongPassStopsItBetweenProductsAndStillWritesTheSettings)
{
    // A pass over this many products takes seconds; closing asks it to stop between products, or
    // leaves it in a product's look at the disk.
    constexpr int numProducts = 3000;

    for (int i = 0; i < numProducts; ++i)
        create (addProduct (juce::String (10000 + i), "Product " + juce::String (i)));

    auto kept = manager->GetProducts();
    auto settings = GetSettingsFile (GetAppDataBaseFolder());
    settings.deleteFile();

    manager->StartScanner();
    ASSERT_TRUE (managerEvents.waitForPrefix ("CP_ScanDone_", patience));
    manager->removeActionListener (&managerEvents);
    manager.reset();
    ProductsManager::WaitUntilLeftScannersEnded();

    auto scanned = std::count_if (kept.begin(), kept.end(), [] (auto* p) { return p->IsScanned(); });
    EXPECT_GT (scanned, 0);
    EXPECT_LT (scanned, numProducts);
    // It stopped between products, or was left inside a product's look at the disk.
    EXPECT_TRUE (log.contains ("ProductsManager::run() - thread stopped before the end of the pass")
                 || log.contains ("ProductsManager::~ProductsManager() - the scanner pass is left to end on its own"));
    EXPECT_TRUE (settings.existsAsFile());

    // The pass let its products go on the message thread once it had ended.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return std::all_of (kept.begin(), kept.end(), [] (auto* p) { return p->getReferenceCount() == 1; }); }, patience));
}

namespace
{
/** Fills the catalog past the size a scan takes in one go: n products of three records each. */
void addLargeLibrary (ManagerTest& test, int n)
{
    ASSERT_GT (3 * n, ProductsManager::librarySyncRecords);

    for (int i = 0; i < n; ++i)
        test.addProduct (juce::String (20000 + i), "Sliced " + juce::String (i).paddedLeft ('0', 3));
}

/** Calls its function from a timer of its own. */
struct SliceCountSampler : juce::Timer
{
    explicit SliceCountSampler (std::function<void()> f) : onTick (std::move (f)) {}
    void timerCallback() override { onTick(); }
    std::function<void()> onTick;
};

juce::StringArray viewIdsOf (const juce::Array<VaskelProduct*>& view)
{
    juce::StringArray ids;

    for (auto* p : view)
        ids.add (p->GetProductID());

    return ids;
}
} // namespace

TEST_F (ManagerScan, ALargeLibraryIsTakenInSlicesWithTheLoopFreeBetweenThemAndEndsWithTheSortedView)
{
    constexpr int numProducts = 100;
    addLargeLibrary (*this, numProducts);

    // One step per slice: a step takes 16 records, so a slice adds six products at most, however
    // fast the machine, and the hundred arrive over more than sixteen slices.
    manager->LimitLibrarySlicesForTests (1);
    EXPECT_TRUE (manager->ScanProductsInSlices());
    EXPECT_TRUE (manager->IsScanning());
    EXPECT_LT (manager->GetNumProducts(), numProducts);

    // The loop is free between slices: the update must show in between, a few products at a
    // time, not all in one step. The count is read by a timer of the same period as the slices'
    // too: when a slice outlasts the period on a slow machine, JUCE calls due timers again within
    // one message (for up to 100 ms) before it reads input, but every other due timer gets its
    // turn between two slices, whatever the speed.
    std::set<int> seenBetween;
    auto noteCount = [&]
    {
        if (auto n = manager->GetNumProducts(); n > 0 && n < numProducts)
            seenBetween.insert (n);
    };
    SliceCountSampler sampler { noteCount };
    sampler.startTimer (1);
    auto deadline = juce::Time::getMillisecondCounter() + patience;

    while (managerEvents.count ("PM_LIBRARY_UPDATED") == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        noteCount();
    }

    sampler.stopTimer();

    ASSERT_EQ (managerEvents.count ("PM_LIBRARY_UPDATED"), 1);
    EXPECT_GE (seenBetween.size(), 3u);
    EXPECT_EQ (manager->GetNumProducts(), numProducts);

    // The view put in place holds what the message thread would build (its order may differ:
    // the scanner pass, already running, changes what the order reads).
    auto updated = viewIdsOf (manager->GetCurrentView());
    EXPECT_EQ (updated.size(), numProducts);
    manager->BuildCurrentView();
    auto rebuilt = viewIdsOf (manager->GetCurrentView());
    updated.sort (false);
    rebuilt.sort (false);
    EXPECT_EQ (updated, rebuilt);

    // The scanner pass follows the update and detects every product.
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    auto all = manager->GetProducts();
    EXPECT_TRUE (std::all_of (all.begin(), all.end(), [] (auto* p) { return p->IsScanned(); }));
    EXPECT_TRUE (log.contains ("ProductsManager::ScanProducts() - exit"));
}

TEST_F (ManagerScan, AScanDuringAnUpdateInSlicesStartsItAgainAndClosingMidwayLetsTheProductsGo)
{
    addLargeLibrary (*this, 100);

    // Each step between two slices, however slow the machine: a slice takes one step (six
    // products at most), and a timer of the same period gets its turn after every slice. Asked
    // after a number of messages instead, a loaded machine may have run every slice by then.
    manager->LimitLibrarySlicesForTests (1);
    std::function<bool()> step;
    bool stepTaken = false;
    SliceCountSampler between { [&] { if (! stepTaken && step()) stepTaken = true; } };
    auto betweenSlices = [&] (std::function<bool()> f)
    {
        step = std::move (f);
        stepTaken = false;
        between.startTimer (1);
        auto taken = EventRecorder::pumpUntil ([&] { return stepTaken; }, patience);
        between.stopTimer();
        return taken;
    };

    // An item that arrives meanwhile is taken by the walk that starts again; the first one ends
    // without a word.
    manager->ScanProductsInSlices();
    int seenAtRestart = 0;
    ProductRecord late;
    ASSERT_TRUE (betweenSlices ([&]
    {
        if (manager->GetNumProducts() <= 5)
            return false;

        seenAtRestart = manager->GetNumProducts();
        late = addProduct ("29999", "Arrived Late");
        manager->ScanProductsInSlices();
        return true;
    }));
    ASSERT_LT (seenAtRestart, 100);
    ASSERT_TRUE (managerEvents.waitFor ("PM_LIBRARY_UPDATED", patience));
    EXPECT_NE (manager->FindProduct ("29999"), nullptr);
    EXPECT_EQ (manager->GetNumProducts(), 101);
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    EXPECT_EQ (managerEvents.count ("PM_LIBRARY_UPDATED"), 1);

    // Closing while the next update is halfway through new items.
    for (int i = 0; i < 100; ++i)
        addProduct (juce::String (30000 + i), "More " + juce::String (i));

    manager->ScanProductsInSlices();
    juce::ReferenceCountedArray<VaskelProduct> kept;
    bool wasScanning = false;
    int seenAtClose = 0;
    ASSERT_TRUE (betweenSlices ([&]
    {
        if (manager->GetNumProducts() <= 105)
            return false;

        wasScanning = manager->IsScanning();
        seenAtClose = manager->GetNumProducts();
        kept = manager->GetProducts();
        manager->removeActionListener (&managerEvents);
        manager.reset();
        return true;
    }));
    ASSERT_TRUE (wasScanning);
    ASSERT_LT (seenAtClose, 201);
    EventRecorder::pump (20);

    for (auto* product : kept)
        EXPECT_EQ (product->getReferenceCount(), 1);
}

TEST_F (ManagerScan, AViewBuiltOffTheMessageThreadGivesWayToOneBuiltOnItMeanwhile)
{
    addProduct ("51", "Owned A");
    addProduct ("52", "Owned B");
    manager->ScanProductsInSlices();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    ASSERT_EQ (manager->GetCurrentView().size(), 2);

    // Asked for, then overtaken by the store view built at once: the late result is dropped.
    manager->RebuildCurrentViewSoon();
    manager->SetView (7);
    auto storeView = viewIdsOf (manager->GetCurrentView());

    // The builder takes one job after the other, so when this one's result is in, the first
    // one's has been dropped.
    manager->RebuildCurrentViewSoon();
    ASSERT_TRUE (managerEvents.waitFor ("PM_LIBRARY_UPDATED", patience));
    EXPECT_EQ (managerEvents.count ("PM_LIBRARY_UPDATED"), 1);
    EXPECT_EQ (viewIdsOf (manager->GetCurrentView()), storeView);
}

TEST_F (ManagerScan, TheLibraryWithItsCatalogItemsIsTakenInSlicesAndAnUpdateThatReplacesItKeepsThatPart)
{
    addLargeLibrary (*this, 100);

    // Its installer is not in the catalog yet: the product is made unbound.
    add (makeRecord ("240500", "plugins", "Late Plugin"));
    add (makeRecord ("40500", "bundles", "Late Installer", { "140500", "240500" }));
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    auto* late = manager->FindProduct ("40500");
    ASSERT_NE (late, nullptr);
    ASSERT_FALSE (late->IsBound (false));
    auto* sliced = manager->FindProduct ("20007");
    ASSERT_NE (sliced, nullptr);

    // The items arrive: the installer, and a new build of another product's installer.
    add (makeRecord ("140500", "software", "Late Installer (Windows)"));
    auto newBuild = makeRecord ("120007", "software", "Sliced 007 Installer (Windows)");
    newBuild.release_build = "9.9.9";
    add (newBuild);

    // The library's arrival, then the user's catalog, which starts the walk again without asking
    // for the items: the walk that ends still takes them.
    managerEvents.clear();
    manager->TakeLibraryAndCatalogItems();
    EXPECT_TRUE (manager->IsUpdatingLibrary());
    EXPECT_FALSE (late->IsBound (false)) << "nothing is taken before the first slice";
    manager->MarkAllProductsForRescan();
    manager->ScanProductsInSlices();
    ASSERT_TRUE (managerEvents.waitFor ("PM_LIBRARY_UPDATED", patience));
    EXPECT_EQ (managerEvents.count ("PM_LIBRARY_UPDATED"), 1);

    EXPECT_TRUE (late->IsBound (false));
    EXPECT_TRUE (manager->GetCurrentView().contains (late));
    EXPECT_EQ (sliced->GetServerVersionText(), "9.9.9");

    // Marked for a rescan, every bound product is detected again, the one bound just now too.
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    EXPECT_EQ (managerEvents.count ("CP_ScanDone_20007"), 1);
    EXPECT_EQ (managerEvents.count ("CP_ScanDone_40500"), 1);
}

TEST_F (ManagerScan, ARescanAskedForDuringAPassConcernsEveryProductWhoseScanBeganBeforeIt)
{
    constexpr int numProducts = 60;
    juce::StringArray ids;

    for (int i = 0; i < numProducts; ++i)
    {
        ids.add (juce::String (60000 + i));
        addProduct (ids[i], "Rescan " + juce::String (i));
    }

    auto scansDone = [&]
    {
        int done = 0;

        for (auto& id : ids)
            done += managerEvents.count ("CP_ScanDone_" + id);

        return done;
    };

    // The pass hands over to this thread every few products, so it cannot get far past the
    // point where the request comes while this thread makes it (however loaded the machine: it
    // waits for this thread as long as it takes).
    manager->SetHandOverWait (patience);
    manager->ScanProducts();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return scansDone() >= 5; }, patience));
    manager->MarkAllProductsForRescan();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));

    auto products = manager->GetProducts();
    const auto scanned = (int) std::count_if (products.begin(), products.end(), [] (auto* p) { return p->IsScanned(); });
    EXPECT_GE (scanned, numProducts - 2 * 16 - 1) << "scans that began after the request count";
    EXPECT_LE (scanned, numProducts - 5) << "scans that began before it do not";

    // The next update queues exactly those.
    managerEvents.clear();
    manager->ScanProducts();
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
    EXPECT_EQ (scansDone(), numProducts - scanned);
    EXPECT_TRUE (std::all_of (products.begin(), products.end(), [] (auto* p) { return p->IsScanned(); }));
}

TEST_F (ManagerScan, AProductALibraryUpdateQueuesWhileAPassRunsOrEndsIsScanned)
{
    // The scanner held in the middle of its pass, and after its last look at the queue (the
    // thread ending): an update of the library that queues a product meanwhile has it scanned.
    const struct
    {
        juce::String first, added, heldAt;
    } cases[] = {
        { "71", "72", "VaskelProduct::Scan() - enter for During 71" },
        { "73", "74", "ProductsManager::run() - thread exit" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.heldAt);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsScanning(); }, patience));
        addProduct (c.first, "During " + c.first);

        {
            HeldLogLine hold (log, c.heldAt);
            manager->ScanProducts();
            ASSERT_TRUE (hold.waitUntilHeld (patience));
            addProduct (c.added, "During " + c.added);
            manager->ScanProducts();
        }

        ASSERT_TRUE (managerEvents.waitFor ("CP_ScanDone_" + c.added, patience));
        EXPECT_TRUE (manager->FindProduct (c.added)->IsScanned());
    }
}

TEST_F (ManagerScan, APassOverManyProductsLeavesTheLoopFreeToReadInputWhileASlowWindowCatchesUp)
{
    constexpr int numProducts = 200;

    for (int i = 0; i < numProducts; ++i)
        create (addProduct (juce::String (40000 + i), "Paced " + juce::String (i)));

    // A window that takes its time over each product's last event: unpaced, the scanner's events
    // pile up and the loop handles them all in one step before it reads input again.
    struct SlowWindow : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override
        {
            if (! message.startsWith ("CP_ScanDone_"))
                return;

            auto until = juce::Time::getMillisecondCounterHiRes() + 3.0;

            while (juce::Time::getMillisecondCounterHiRes() < until) {}

            ++handled;
        }

        int handled = 0;
    } window;

    // However loaded the machine, the scanner waits for the window: the pacing is what is checked.
    manager->SetHandOverWait (60000);
    manager->addActionListener (&window);
    manager->StartScanner();

    int mostInOneStep = 0;
    auto deadline = juce::Time::getMillisecondCounter() + patience;

    while (window.handled < numProducts && juce::Time::getMillisecondCounter() < deadline)
    {
        auto before = window.handled;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        mostInOneStep = juce::jmax (mostInOneStep, window.handled - before);
    }

    manager->removeActionListener (&window);
    EXPECT_EQ (window.handled, numProducts);
    EXPECT_LE (mostInOneStep, 2 * 16) << "the scanner hands over after every 16 products";
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", patience));
}
