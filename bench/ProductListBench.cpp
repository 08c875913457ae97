// The product list with 5,000 products in its view, in a 900 x 800 viewport, painting into an image.
//
// UpdateItems after a view change (All <-> Instruments, half the products) and after a search
// ("Product 1" <-> none); the manager's own view building is not timed. Baseline: painting the
// visible tiles once, the least a refresh of the screen costs.
//
// A scroll from top to bottom in viewport steps, painting each step. Baseline: painting the
// tiles of one screen as many times as there are steps, without moving.
//
// Tiles exist only near the visible rows, so neither the refreshes nor the scroll grow with the
// number of products beyond reading the view; the program prints how many tiles live and the
// process's peak memory.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "SyntheticLibrary.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "ui/DMLookAndFeel.h"
#include "views/ProductListView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

namespace
{
constexpr int productCount = 5000;
constexpr int viewWidth = 900, viewHeight = 800;

long peakMemoryKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** A temporary machine, the store client with a library of owned products, the manager and the
    list in its viewport, for the whole run. */
struct Environment
{
    Environment()
    {
        ZTLookAndFeel::getInstance (&lookAndFeel);

        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        fillLibrary();

        manager = std::make_unique<ProductsManager> (*client);

        {
            const juce::ScopedLock sl (*manager);
            manager->ScanProducts();
            manager->GetScanQueue().clear();
        }

        manager->WaitUntilScannerEnded (-1);
        memoryBeforeList = peakMemoryKiB();

        list = std::make_unique<ProductListView> (*manager);
        viewport.setSize (viewWidth, viewHeight);
        viewport.setViewedComponent (list.get(), false);
        list->setSize (viewport.getMaximumVisibleWidth(), 0);
        showView (1);
    }

    ~Environment()
    {
        viewport.setViewedComponent (nullptr, false);
        list.reset();
        manager.reset();
        ZTInternet::releaseReference();
    }

    void fillLibrary()
    {
        auto& catalog = client->GetCatalog();

        for (int i = 0; i < productCount; ++i)
        {
            SyntheticProduct p (i, productCount);
            p.product.shortDescription = "A product of the benchmark's library.";
            p.product.price = p.product.basePrice = "29.00";
            p.addTo (catalog);
        }
    }

    void showView (int view)
    {
        manager->SetView (view);
        manager->BuildCurrentView();
        manager->SortCurrentView();
        list->UpdateItems();
    }

    void paint()
    {
        juce::Graphics g (image);
        viewport.paintEntireComponent (g, true);
    }

    BenchMachine machine;
    DMLookAndFeel lookAndFeel;
    ZTInternet* client = nullptr;
    std::unique_ptr<ProductsManager> manager;
    std::unique_ptr<ProductListView> list;
    juce::Viewport viewport;
    juce::Image image { juce::Image::ARGB, viewWidth, viewHeight, true };
    long memoryBeforeList = 0;
    int mostLiveTiles = 0;
};

Environment* environment = nullptr;

void noteTiles (benchmark::State& state)
{
    auto live = environment->list->GetNumLiveTiles();
    environment->mostLiveTiles = std::max (environment->mostLiveTiles, live);
    state.counters["live_tiles"] = live;
}

//==============================================================================
void BM_PaintVisibleTiles (benchmark::State& state)
{
    environment->viewport.setViewPosition (0, 0);
    environment->showView (1);

    for (auto _ : state)
        environment->paint();

    noteTiles (state);
}

void BM_UpdateItemsAfterViewChange (benchmark::State& state)
{
    int view = 1;

    for (auto _ : state)
    {
        state.PauseTiming();
        view = view == 1 ? 3 : 1;
        environment->manager->SetView (view);
        environment->manager->BuildCurrentView();
        environment->manager->SortCurrentView();
        state.ResumeTiming();

        environment->list->UpdateItems();
    }

    noteTiles (state);
    environment->showView (1);
}

void BM_UpdateItemsAfterSearch (benchmark::State& state)
{
    bool searching = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        searching = ! searching;
        environment->manager->SetSearchText (searching ? "Product 1" : "");
        state.ResumeTiming();

        environment->list->UpdateItems();
    }

    environment->manager->SetSearchText ({});
    environment->list->UpdateItems();
    noteTiles (state);
}

int scrollSteps()
{
    return (environment->list->getHeight() + viewHeight - 1) / viewHeight;
}

void BM_ScrollTopToBottom (benchmark::State& state)
{
    environment->showView (1);
    auto steps = scrollSteps();

    for (auto _ : state)
    {
        for (int step = 0; step < steps; ++step)
        {
            environment->viewport.setViewPosition (0, step * viewHeight);
            environment->paint();
            environment->mostLiveTiles = std::max (environment->mostLiveTiles, environment->list->GetNumLiveTiles());
        }
    }

    state.counters["steps"] = steps;
    noteTiles (state);
    environment->viewport.setViewPosition (0, 0);
}

void BM_PaintVisibleTilesEachStep (benchmark::State& state)
{
    environment->showView (1);
    environment->viewport.setViewPosition (0, 0);
    auto steps = scrollSteps();

    for (auto _ : state)
        for (int step = 0; step < steps; ++step)
            environment->paint();

    state.counters["steps"] = steps;
}
} // namespace

BENCHMARK (BM_PaintVisibleTiles)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_UpdateItemsAfterViewChange)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_UpdateItemsAfterSearch)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScrollTopToBottom)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_PaintVisibleTilesEachStep)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Environment env;
    environment = &env;

    auto result = olvane::bench::RatioReporter::run (argc, argv, {
        { "BM_UpdateItemsAfterViewChange", "BM_PaintVisibleTiles" },
        { "BM_UpdateItemsAfterSearch", "BM_PaintVisibleTiles" },
        { "BM_ScrollTopToBottom", "BM_PaintVisibleTilesEachStep" },
    });

    printf ("\nProducts in the view: %d; live tiles at most: %d (shown now: %d)\n",
            env.list->GetViewProducts().size(), env.mostLiveTiles, env.list->GetNumShownTiles());
    printf ("Peak memory: %ld KiB before the list, %ld KiB at the end\n", env.memoryBeforeList, peakMemoryKiB());
    return result;
}
