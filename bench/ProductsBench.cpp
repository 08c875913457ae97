// The products manager at 1,000, 5,000 and 20,000 owned products, each a product in the store's
// shape (a "bundles" item relating a Windows installer and a plug-in item) in the store client's
// catalog.
//
// ScanProducts: a fresh manager turns the library into products (creating, binding and detecting
// each, building and sorting the view, saving the database). The scanner pass it starts is not
// part of it. Baseline: copying the library records out of the catalog, the least a scan must do.
//
// The scanner pass ("Product Scanner" over every product: rebinding, detection, the log block),
// as three different passes, each timed alone: a later pass of a manager (ScannerPass), the first
// pass of a new manager, which every start runs and which also opens each plug-in's catalog
// (FirstScannerPass), and that first pass on a machine where the plug-ins' folders are not there
// yet, so that it creates five folders per plug-in (NewMachineScannerPass). Mixed in one
// benchmark they made its ratio climb with the size: the pass that made the folders was the one
// timed only where a single iteration filled the minimum time. Baseline: a plain walk of the same
// detection files, one stat of each path detection looks at.
//
// BuildCurrentView + SortCurrentView with orders 1 (name), 10 (updates) and 12 (installed).
// Baseline: std::sort by name of the same product pointers, names read under the products' locks.
// Orders 10 and 12 read the installed version, which detection keeps per product.
//
// SaveProducts + LoadProducts against JUCE writing the same value tree to the same file and
// reading it back; LoadProducts alone (reading, checking, creating and binding the products)
// against JUCE reading the same bytes into a value tree from memory.
//
// The ratios should stay flat from 1,000 to 20,000 products; a rising ratio is growth faster than
// the baseline's.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "SyntheticLibrary.h"
#include "platform/SystemRoot.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

namespace
{
/** A temporary machine and the store client, for the whole run. */
struct Environment
{
    Environment()
    {
        StoreConfig::RegisterApplicationIdentity();
        ZTPrefs::getInstance()->SetStorageOptions();
        ZTInternet::addReference();
        client = ZTInternet::getInstance();
    }

    ~Environment()
    {
        ZTInternet::releaseReference();
    }

    /** The library of n owned products; the catalog is refilled only when n changes. */
    void useLibrary (int n)
    {
        if (n == products)
            return;

        auto& catalog = client->GetCatalog();
        catalog.Clear();

        for (int i = 0; i < n; ++i)
        {
            SyntheticProduct p (i, n);
            p.product.priceInUSCents = 100 * (i % 50);
            p.product.publishedDate = juce::Time ((juce::int64) 1600000000000 + (juce::int64) i * 86400000);
            p.addTo (catalog);
        }

        products = n;
    }

    /** A manager whose products were made by a scan; its scanner pass is given nothing to do. */
    std::unique_ptr<ProductsManager> scannedManager()
    {
        auto manager = std::make_unique<ProductsManager> (*client);

        // The benchmarks run the pass on the message thread, which cannot answer its hand-over:
        // waiting for it would only add wall-clock time.
        manager->SetHandOverWait (0);

        {
            const juce::ScopedLock sl (*manager);
            manager->ScanProducts();
            manager->GetScanQueue().clear();
        }

        manager->WaitUntilScannerEnded (-1);
        return manager;
    }

    /** Queues every product of the manager for its scanner pass. */
    static void queueEveryProduct (ProductsManager& manager)
    {
        const juce::ScopedLock sl (manager);
        const juce::ScopedLock queueLock (manager.GetScanQueue().getLock());

        for (auto* product : manager.GetProducts())
            manager.GetScanQueue().add (product);
    }

    /** Deletes the folder each plug-in of the manager's products has under the user data folder
        (its catalog, cache and data file), which the first scanner pass on a machine creates. */
    static void deletePluginFolders (ProductsManager& manager)
    {
        for (auto* product : manager.GetProducts())
            for (auto& plugin : product->GetPluginRecords())
                if (auto dataFile = VaskelProduct::GetPluginDataFile (plugin); dataFile != juce::File())
                    dataFile.getParentDirectory().getParentDirectory().deleteRecursively();
    }

    /** A scanned manager whose products have been through one scanner pass on this thread. */
    std::unique_ptr<ProductsManager> passedManager()
    {
        auto manager = scannedManager();
        queueEveryProduct (*manager);
        manager->RunScannerPassHere();
        return manager;
    }

    BenchMachine machine;
    ZTInternet* client = nullptr;
    int products = -1;
};

Environment* environment = nullptr;

//==============================================================================
void BM_ScanProducts (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<ProductsManager> (*environment->client);
        state.ResumeTiming();

        {
            // Holding the manager lock keeps the scanner pass from taking the queue until it is
            // emptied: the pass is not part of the scan.
            const juce::ScopedLock sl (*manager);
            manager->ScanProducts();
            manager->GetScanQueue().clear();
        }

        state.PauseTiming();
        manager->WaitUntilScannerEnded (-1);
        manager.reset();
        state.ResumeTiming();
    }
}

void BM_ScannerPass (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->passedManager();

    for (auto _ : state)
    {
        Environment::queueEveryProduct (*manager);

        // The pass's own body, on this thread, so that its CPU time is the one measured.
        manager->RunScannerPassHere();
    }
}

/** The first pass of a new manager; on a new machine when newMachine is set. */
void timeFirstScannerPass (benchmark::State& state, bool newMachine)
{
    environment->useLibrary ((int) state.range (0));
    environment->passedManager().reset();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = environment->scannedManager();

        if (newMachine)
            Environment::deletePluginFolders (*manager);

        Environment::queueEveryProduct (*manager);
        state.ResumeTiming();

        manager->RunScannerPassHere();

        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}

void BM_FirstScannerPass (benchmark::State& state)
{
    timeFirstScannerPass (state, false);
}

void BM_NewMachineScannerPass (benchmark::State& state)
{
    timeFirstScannerPass (state, true);
}

/** Every path the detection of an uninstalled product looks at, for each product. */
juce::StringArray detectionPaths (const juce::ReferenceCountedArray<VaskelProduct>& products)
{
    using olvane::platform::SpecialFolder;
    auto programFiles = olvane::platform::getSpecialFolder (SpecialFolder::programFiles);
    auto maker = programFiles.getChildFile ("Vaskel Audio");
    auto vst3 = programFiles.getChildFile ("Common Files/VST3/Vaskel Audio");
    auto aax = programFiles.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vaskel Audio");
    auto exeFolders = programFiles.findChildFiles (juce::File::findDirectories, false);
    juce::StringArray paths;

    for (auto* product : products)
    {
        auto P = product->GetPluginFilenameWithoutExtension();
        paths.add (maker.getChildFile (product->GetName()).getFullPathName());
        paths.add (maker.getChildFile (P).getFullPathName());
        paths.add (programFiles.getChildFile (P + ".exe").getFullPathName());

        for (auto& folder : exeFolders)
            paths.add (folder.getChildFile (P + ".exe").getFullPathName());

        paths.add (vst3.getFullPathName());
        paths.add (juce::File ("/Vaskel Audio").getFullPathName());
        paths.add (aax.getChildFile (P + ".aaxplugin/Contents/x64/" + P + ".aaxplugin").getFullPathName());

        for (auto& plugin : product->GetPluginRecords())
            paths.add (VaskelProduct::GetPluginDataFile (plugin).getFullPathName());
    }

    return paths;
}

void BM_StatDetectionFiles (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->scannedManager();
    auto paths = detectionPaths (manager->GetProducts());

    for (auto _ : state)
    {
        int existing = 0;
        struct stat info;

        for (auto& path : paths)
            existing += ::stat (path.toRawUTF8(), &info) == 0 ? 1 : 0;

        benchmark::DoNotOptimize (existing);
    }
}

void BM_CopyLibrary (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto owned = CatalogFilter::OwnedItems();

    for (auto _ : state)
    {
        juce::Array<ProductRecord> library;
        environment->client->GetCatalog().GetProducts (library, &owned);
        benchmark::DoNotOptimize (library.size());
    }
}

//==============================================================================
void BM_BuildAndSortView (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->scannedManager();
    manager->SetSortOrder ((int) state.range (1));

    for (auto _ : state)
    {
        manager->BuildCurrentView();
        manager->SortCurrentView();
        benchmark::DoNotOptimize (manager->GetCurrentView().size());
    }
}

void BM_StdSortByName (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->scannedManager();
    manager->BuildCurrentView();
    auto view = manager->GetCurrentView();

    for (auto _ : state)
    {
        auto copy = view;
        std::sort (copy.begin(), copy.end(), [] (VaskelProduct* a, VaskelProduct* b)
        {
            return a->GetName().compareNatural (b->GetName()) < 0;
        });
        benchmark::DoNotOptimize (copy.size());
    }
}

//==============================================================================
void BM_SaveAndLoadProducts (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->scannedManager();

    for (auto _ : state)
    {
        manager->SaveProducts();

        state.PauseTiming();
        auto loaded = std::make_unique<ProductsManager> (*environment->client);
        state.ResumeTiming();

        loaded->LoadProducts();

        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}

void BM_LoadProducts (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    environment->scannedManager()->SaveProducts();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto loaded = std::make_unique<ProductsManager> (*environment->client);
        loaded->SkipSavingAtExit();
        state.ResumeTiming();

        benchmark::DoNotOptimize (loaded->LoadProducts());

        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}

void BM_ValueTreeFromMemory (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->scannedManager();
    manager->SaveProducts();
    juce::MemoryBlock bytes;
    manager->GetProductsFile().loadFileAsData (bytes);

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getNumChildren());
}

void BM_ValueTreeWriteAndRead (benchmark::State& state)
{
    environment->useLibrary ((int) state.range (0));
    auto manager = environment->scannedManager();
    manager->SaveProducts();

    juce::ValueTree tree;
    {
        juce::FileInputStream in (manager->GetProductsFile());
        tree = juce::ValueTree::readFromStream (in);
    }

    auto file = manager->GetProductsFile().getSiblingFile ("Baseline.tree");

    for (auto _ : state)
    {
        {
            file.deleteFile();
            juce::FileOutputStream out (file, 16384);
            tree.writeToStream (out);
        }

        juce::FileInputStream in (file);
        benchmark::DoNotOptimize (juce::ValueTree::readFromStream (in).getNumChildren());
    }
}
} // namespace

BENCHMARK (BM_ScanProducts)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_CopyLibrary)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_ScannerPass)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_FirstScannerPass)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_NewMachineScannerPass)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_StatDetectionFiles)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_BuildAndSortView)->ArgsProduct ({ { 1000, 5000, 20000 }, { 1, 10, 12 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StdSortByName)->ArgsProduct ({ { 1000, 5000, 20000 }, { 1, 10, 12 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveAndLoadProducts)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_ValueTreeWriteAndRead)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_LoadProducts)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_ValueTreeFromMemory)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->MinTime (1.0);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Environment env;
    environment = &env;

    return olvane::bench::RatioReporter::run (argc, argv, {
        { "BM_ScanProducts", "BM_CopyLibrary" },
        { "BM_ScannerPass", "BM_StatDetectionFiles" },
        { "BM_FirstScannerPass", "BM_StatDetectionFiles" },
        { "BM_NewMachineScannerPass", "BM_StatDetectionFiles" },
        { "BM_BuildAndSortView", "BM_StdSortByName" },
        { "BM_SaveAndLoadProducts", "BM_ValueTreeWriteAndRead" },
        { "BM_LoadProducts", "BM_ValueTreeFromMemory" },
    });
}
