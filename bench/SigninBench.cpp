// The window's answer to the user right after signing in, with 5,000 owned products against 10.
//
// Each run starts from a manager whose products a first scan made and whose events have all been
// handled, and a window (the product list in its viewport, the list's toolbar and the side
// navigation) showing them. The timed part is what a sign-in brings: the store client and its
// catalog announce the user's data (the events they send while signing in and fetching the
// library, the catalog and the store view, then the pictures of the tiles the window shows), and
// the window reacts to each as the main component does: the library's arrival
// ("full_user_view_received") and the user's catalog ("full_user_catalog_received") each start a
// library update, the update's end ("PM_LIBRARY_UPDATED") refreshes the list and its controls, and
// the scanner's end rebuilds the view. Then the user clicks: the click is a message queued behind
// everything the sign-in queued, as the display's input waits behind the message queue, and the
// time runs until it is handled.
//
// Pictures: the list makes tiles only for the rows in and near the viewport, and only those ask
// for their pictures before the library is there; the placeholders of every owned product are
// asked for when the library arrives and come one download at a time after it. So the pictures
// queued ahead of the click are those of the shown tiles, as many with 10 products as with
// 5,000, not one per product.
//
// The ratio BM_SignIn/5000 over BM_SignInWithTenProducts is the figure to watch: it stays near 1
// when nothing on the message thread grows with the number of products per event.
//
// A large library is taken in slices from a timer, so the click lands before or between them.
// "longest_step_ms" is the longest single step of the message loop, in the message thread's
// processor time, from the click until the library updates, the scanner pass after them and the
// window's reaction to its end are over: the longest any input would have waited meanwhile on an
// idle machine. "list_refresh_ms" is the longest refresh of the list and its controls on
// "PM_LIBRARY_UPDATED" within it.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "SyntheticLibrary.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "ui/DMLookAndFeel.h"
#include "views/ProductListToolbar.h"
#include "views/ProductListView.h"
#include "views/SideNav.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <ctime>

namespace
{
/** This thread's processor time in milliseconds: unlike the wall clock, it does not count the
    time other processes of a loaded machine took the processor. */
double threadCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

/** The parts of the main window that follow the library, reacting to the events of the manager,
    the store client and its catalog as the main component does. */
struct Window : juce::ActionListener
{
    Window (ProductsManager& productsManager, ZTInternet& storeClient)
        : manager (productsManager), client (storeClient), list (manager), toolbar (manager), sideNav (manager)
    {
        // A 1024 x 830 window: five rows in view, tiles for three more below them.
        viewport.setSize (824, 760);
        viewport.setViewedComponent (&list, false);
        list.setSize (viewport.getMaximumVisibleWidth(), 0);

        manager.addActionListener (this);
        client.addActionListener (this);
        client.GetCatalog().addActionListener (this);
    }

    ~Window() override
    {
        client.GetCatalog().removeActionListener (this);
        client.removeActionListener (this);
        manager.removeActionListener (this);
        viewport.setViewedComponent (nullptr, false);
    }

    void actionListenerCallback (const juce::String& message) override
    {
        if (message == "full_user_view_received")
        {
            manager.TakeLibraryAndCatalogItems();

            if (! manager.IsUpdatingLibrary())
                refresh();
        }
        else if (message == "full_user_catalog_received")
        {
            manager.MarkAllProductsForRescan();

            if (! manager.ScanProductsInSlices())
            {
                manager.BuildCurrentView();
                manager.SortCurrentView();
            }

            if (! manager.IsUpdatingLibrary())
                refresh();
        }
        else if (message == "PM_LIBRARY_UPDATED")
        {
            rebuildPending = false;
            auto started = threadCpuMs();
            refresh();
            longestRefresh = juce::jmax (longestRefresh, threadCpuMs() - started);
        }
        else if (message == "PM_FINISHED_ALL_MY_PRODUCT_SCAN")
        {
            if (manager.GetNumProducts() > ProductsManager::librarySyncRecords)
            {
                manager.RebuildCurrentViewSoon();
                rebuildPending = true;
            }
            else
            {
                manager.BuildCurrentView();
                manager.SortCurrentView();
                list.UpdateItems();
            }

            ++scansFinished;
        }
    }

    void refresh()
    {
        list.UpdateItems();
        sideNav.UpdateSalesButton();
        toolbar.UpdateControls();
    }

    ProductsManager& manager;
    ZTInternet& client;
    juce::Viewport viewport;
    ProductListView list;
    ProductListToolbar toolbar;
    SideNav sideNav;
    double longestRefresh = 0;
    int scansFinished = 0;
    bool rebuildPending = false;
};

/** Handles queued messages until one posted now has been handled: everything queued before it
    has then been handled too. */
void drainMessages()
{
    std::atomic<bool> handled { false };
    juce::MessageManager::callAsync ([&handled] { handled = true; });

    while (! handled)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Lets the library updates and the scanner pass after them run out. */
void waitForScan (ProductsManager& manager)
{
    while (manager.IsScanning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    drainMessages();
}

/** Handles messages until the updates, the scan and the window's reaction to the scan's end are
    over, one dispatch step at a time, and returns the longest step in milliseconds of the message
    thread's processor time: the longest the thread was busy before it could read input again. */
double longestStepUntilScanned (ProductsManager& manager, const Window& window, int scansBefore)
{
    double longest = 0;

    while (manager.IsScanning() || window.scansFinished == scansBefore || window.rebuildPending)
    {
        auto started = threadCpuMs();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        longest = juce::jmax (longest, threadCpuMs() - started);
    }

    return longest;
}

struct Environment
{
    Environment()
    {
        ZTLookAndFeel::getInstance (&lookAndFeel);
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        client->SetAllProductTypes (true);
    }

    ~Environment()
    {
        ZTInternet::releaseReference();
    }

    void useLibrary (int n)
    {
        if (n == products)
            return;

        auto& catalog = client->GetCatalog();
        catalog.Clear();

        for (int i = 0; i < n; ++i)
        {
            SyntheticProduct p (i, n);
            p.product.imageID = juce::String (900000 + i);
            p.addTo (catalog);
        }

        products = n;
    }

    BenchMachine machine;
    DMLookAndFeel lookAndFeel;
    ZTInternet* client = nullptr;
    int products = -1;
};

Environment* environment = nullptr;

/** What the store client and its catalog send while a user signs in and the data arrives. */
void announceSignIn (ZTInternet& client, int products)
{
    auto& catalog = client.GetCatalog();

    for (auto* event : { "logging_in", "logged_in", "refreshing_from_server", "got_user_info", "catalog_getInfo",
                         "user_getProducts", "userStoreView_getInfo", "cart_contents", "notifications_received" })
        client.sendActionMessage (event);

    for (auto* event : { "catalog_received", "full_catalog_received", "user_view_received", "full_user_view_received",
                         "catalog_ready", "catalog_and_library_received", "catalog_ready" })
        catalog.sendActionMessage (event);

    // (The replies' own "..._success" events are left out: the catalog would merge pages that
    // this run has not fetched.)
    for (auto* event : { "cart_price_updated", "downloading_item", "all_product_downloads_done", "downloading_image", "done" })
        client.sendActionMessage (event);

    // A 1024 x 830 window shows five rows and makes tiles for three more below them.
    constexpr int shownTiles = 8;

    for (int i = 0; i < juce::jmin (products, shownTiles); ++i)
        client.sendActionMessage ("downloaded_image_" + juce::String (900000 + i));

    catalog.sendActionMessage ("full_user_catalog_received");
}

void timeSignIn (benchmark::State& state, int n)
{
    environment->useLibrary (n);
    auto& client = *environment->client;
    double longestStep = 0, longestRefresh = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<ProductsManager> (client);
        manager->ScanProducts();
        waitForScan (*manager);
        auto window = std::make_unique<Window> (*manager, client);
        window->refresh();
        drainMessages();
        auto scansBefore = window->scansFinished;
        state.ResumeTiming();

        auto started = std::chrono::steady_clock::now();
        announceSignIn (client, n);

        std::atomic<bool> clicked { false };
        juce::MessageManager::callAsync ([&clicked] { clicked = true; });

        while (! clicked)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());

        state.PauseTiming();
        longestStep = juce::jmax (longestStep, longestStepUntilScanned (*manager, *window, scansBefore));
        waitForScan (*manager);
        longestRefresh = juce::jmax (longestRefresh, window->longestRefresh);
        window.reset();
        manager.reset();
        drainMessages();
        state.ResumeTiming();
    }

    state.counters["products"] = n;
    state.counters["longest_step_ms"] = longestStep;
    state.counters["list_refresh_ms"] = longestRefresh;
}

void BM_SignIn (benchmark::State& state)
{
    timeSignIn (state, (int) state.range (0));
}

// Registered at the same argument as BM_SignIn so that the reporter pairs them.
void BM_SignInWithTenProducts (benchmark::State& state)
{
    timeSignIn (state, 10);
}
} // namespace

BENCHMARK (BM_SignIn)->Arg (5000)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SignInWithTenProducts)->Arg (5000)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Environment env;
    environment = &env;

    return olvane::bench::RatioReporter::run (argc, argv, { { "BM_SignIn", "BM_SignInWithTenProducts" } }, true);
}
