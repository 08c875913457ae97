/*
 * Checks which products the manager's numbered views hold, how sort orders and search text shape
 * them, and which changes are announced. Products are made straight from records with create(),
 * without a scan; the tests then set stages or put files on disk and compare the outcome. The
 * first two tests go through the manager's current view, while the last two hand lists of their
 * own to SortProducts. The last one also sorts while a second thread sets stages on the same
 * products.
 */
#include "ManagerFixture.h"

#include <thread>

using namespace olvane::test;

using ManagerViews = ManagerTest;

namespace
{
// Keeps the order of the array, so comparing two lists checks the order as well as the content.
juce::StringArray namesOf (const juce::Array<VaskelProduct*>& products)
{
    juce::StringArray names;

    for (auto* p : products)
        names.add (p->GetName());

    return names;
}
} // namespace

TEST_F (ManagerViews, EachViewShowsItsProducts)
{
    create (addProduct ("1", "Synth", "Instruments"));
    create (addProduct ("2", "Reverb", "Effects"));
    auto waiting = create (addProduct ("3", "Waiting", "Effects"));
    waiting->SetNewStage (CP_WAITING_TO_DOWNLOAD);

    auto forSale = makeRecord ("4", "bundles", "For Sale", { "404" });
    forSale.bOwnedByUser = false;
    forSale.bIsOnSale = true;
    forSale.priceInUSCents = 1900;
    create (forSale);

    // Still on sale, but at price 0: view 7 lists it and view 8 does not. The same goes for the
    // copy priced at 100000000 below, so of the three only the one at 1900 appears in view 8.
    auto free = forSale;
    free.productID = "5"; free.name = "Free On Sale"; free.priceInUSCents = 0;
    create (free);

    auto dear = forSale;
    dear.productID = "6"; dear.name = "Too Dear"; dear.priceInUSCents = 100000000;
    create (dear);

    auto presets = makeRecord ("7", "presets", "Presets");
    create (presets);

    // Differs from the listed "For Sale" only in ID, name and this flag, so the flag alone must
    // keep it out of the views below.
    auto bundledOnly = forSale;
    bundledOnly.productID = "8"; bundledOnly.name = "Bundled Only"; bundledOnly.not_sold_individually = true;
    create (bundledOnly);

    installFile ("Program Files/Vaskel Audio/Synth/Synth Plugin.exe", "1.0.0");
    manager->FindProduct ("1")->CheckInstallation();

    struct Case { int view; juce::StringArray names; };
    const Case cases[] = {
        { 1, { "Reverb", "Synth", "Waiting" } },
        { 3, { "Synth" } },
        { 4, { "Reverb", "Waiting" } },
        { 5, { "Synth", "Waiting" } },          // installed, and its plug-in file is missing
        { 7, { "For Sale", "Free On Sale", "Presets", "Too Dear" } },
        { 8, { "For Sale" } },
    };

    // Library and store views keep separate orders, so order 1 is set once on the library view
    // current at the start and once on store view 7.
    manager->SetSortOrder (1);
    manager->SetView (7);
    manager->SetSortOrder (1);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        manager->SetView (c.view);
        manager->BuildCurrentView();
        manager->SortCurrentView();
        EXPECT_EQ (namesOf (manager->GetCurrentView()), c.names);
    }

    manager->SetView (1);
    // Matching ignores case: "rEv" finds "Reverb".
    manager->SetSearchText ("rEv");
    EXPECT_EQ (namesOf (manager->GetFilteredView()), juce::StringArray ({ "Reverb" }));
    manager->SetSearchText ("sale");      // not in this view
    EXPECT_TRUE (manager->GetFilteredView().isEmpty());
}

TEST_F (ManagerViews, ChangesAreAnnouncedOnceAndLibraryViewsShareOneOrder)
{
    create (addProduct ("1", "A", "Instruments"));
    // Action messages arrive through the message loop, so those from creating the product must be
    // delivered before the clear, or they would be counted below.
    EventRecorder::pump();
    managerEvents.clear();

    manager->SetView (1);             // already current
    manager->SetView (3);
    manager->SetSortOrder (12);
    manager->SetSortOrder (12);
    manager->SetSearchText ("x");
    manager->SetSearchText ("x");
    EventRecorder::pump();

    // Six calls give three messages: one for view 3, one for order 12 and one for the search text.
    // Setting a value that is already current announces nothing.
    EXPECT_EQ (managerEvents.getMessages(), juce::StringArray ({ "PM_PRODUCT_VIEW_CHANGED", "PM_PRODUCT_VIEW_CHANGED", "PM_SEARCH_CHANGED" }));

    // Order 12 was set on view 3 and carries over to view 5; store view 8 still has its own order,
    // 5.
    manager->SetView (5);
    EXPECT_EQ (manager->GetSortOrder(), 12);
    manager->SetView (8);
    EXPECT_EQ (manager->GetSortOrder(), 5);
    EXPECT_TRUE (manager->IsStoreView());
}

TEST_F (ManagerViews, StateOrdersFollowTheirRules)
{
    auto* installing = create (addProduct ("1", "Zed Installing"));
    auto* waiting = create (addProduct ("2", "Alpha Waiting"));
    auto* updatable = create (addProduct ("3", "Mid Update"));
    auto* uninstalling = create (addProduct ("4", "Uninstalling"));
    installing->SetNewStage (CP_INSTALLING);
    waiting->SetNewStage (CP_WAITING_TO_INSTALL);
    uninstalling->SetNewStage (CP_UNINSTALLING);

    juce::Array<VaskelProduct*> list { updatable, waiting, uninstalling, installing };
    // Stage outranks name here: "Zed Installing" comes before "Alpha Waiting", and the product
    // being uninstalled goes last.
    ProductsManager::SortProducts (list, 10);
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "Zed Installing", "Alpha Waiting", "Mid Update", "Uninstalling" }));

    ProductsManager::SortProducts (list, 11);
    EXPECT_EQ (namesOf (list).getReference (0), "Uninstalling");

    // Installed products first (12), last (13).
    installFile ("Program Files/Vaskel Audio/Mid Update/Mid Update Plugin.exe", "1.0.0");
    // Orders 12 and 13 depend on this look at the disk; no other product in the list has a file
    // installed.
    updatable->CheckInstallation();
    ProductsManager::SortProducts (list, 12);
    EXPECT_EQ (namesOf (list).getReference (0), "Mid Update");
    ProductsManager::SortProducts (list, 13);
    EXPECT_EQ (namesOf (list).getReference (3), "Mid Update");

    ProductsManager::SortProducts (list, 8);      // no such order: left alone
    EXPECT_EQ (namesOf (list).getReference (3), "Mid Update");
}

// Inconsistent comparisons are undefined behaviour for std::sort, which may then lose or repeat
// elements. No particular order can be expected, so only the set of products is checked.
TEST_F (ManagerViews, SortsKeepEveryProductOnceWhateverTheComparisonsSay)
{
    // Order 7 over owned and unowned products outside the cart is not transitive.
    juce::Array<VaskelProduct*> list;
    // The fixed seed gives the same list on every run.
    juce::Random random (7);

    for (int i = 0; i < 60; ++i)
    {
        auto r = makeRecord (juce::String (1000 + i), "bundles", "P" + juce::String (random.nextInt (20)));
        r.bOwnedByUser = random.nextBool();
        r.priceInUSCents = random.nextInt (5) * 100;
        list.add (create (r));
    }

    // Says whether a sort gives back the same products, not whether they are in order: both arrays
    // are sorted by pointer and compared. It sorts a copy, as the thread below reads the list
    // meanwhile.
    auto sorted = [&] (int order)
    {
        auto copy = list;
        ProductsManager::SortProducts (copy, order);
        juce::Array<VaskelProduct*> a (list), b (copy);
        std::sort (a.begin(), a.end());
        std::sort (b.begin(), b.end());
        return a == b;
    };

    EXPECT_TRUE (sorted (7));

    // Stages change on other threads while the library order sorts.
    std::atomic<bool> stop { false };
    std::thread changer ([&]
    {
        const int stages[] = { CP_NORMAL, CP_INSTALLING, CP_WAITING_TO_INSTALL, CP_DOWNLOADING, CP_WAITING_TO_DOWNLOAD };

        for (int n = 0; ! stop; ++n)
            list[n % list.size()]->SetNewStage (stages[n % 5]);
    });

    // EXPECT, not ASSERT: returning early would destroy a thread not yet joined, which terminates
    // the process.
    for (int round = 0; round < 20; ++round)
        EXPECT_TRUE (sorted (10));

    stop = true;
    changer.join();
}
