// The catalog's merge of store pages and its cache file, at 1,000, 20,000 and 100,000 products.
//
// Merge: the catalog pages of the store stand-in's synthetic products (its page shape, 100 items
// a page) are parsed and merged into an empty catalog and into one that already holds every
// product; another run deals the same items out in shuffled order, so new items land anywhere in
// the catalog rather than at its end. The baseline is juce::JSON::parse of the same bytes, so the
// ratio is what parsing and merging cost against parsing alone (1.30 = the merge adds 30 %).
// Merge_Parsed* merge pages parsed beforehand, so the merge's own cost shows beside the parse's;
// Merge_Parsed2000Manufacturers merges a catalog whose products come from 2,000 manufacturers
// instead of one, against the same merge with one (1.00 = the manufacturers cost nothing). All
// ratios should stay flat from 1,000 to 100,000 products; a merge that grows with the catalog
// shows as a rising ratio.
//
// Cache file: Catalog::Write against JUCE writing the same value tree to a file directly (the
// ratio is the record conversion, the safe replace and the flush to disk), and Catalog::ReadCatalog
// against JUCE reading that file's bytes into a value tree (which alone builds no record) and
// against parsing the store's JSON of the same catalog. "file_MiB" is the size of "Catalog.db".
// The read parses a large file on several threads, so Catalog_Read and Baseline_JuceTreeRead
// report wall-clock time in both columns.
//
// Start-up parse: the bytes of a "Catalog.db" of 20,000 records (the owned products of the start-up
// benchmark's home, a bundle with its installer and plug-in each) parsed into records in one pass
// on one thread, against the same parse on up to four threads (each walks and builds a stretch of
// the file from a guessed record start, and the calling thread's walk of the whole file takes
// their records where it proves the guesses). These compare wall-clock time, which is what the
// start-up waits for: both of their columns show it. At start-up the records land in pages the
// process never used, so each run keeps its records; the "ReusedHeap" pair frees them between
// runs, which leaves out the cost of faulting fresh pages in.
// Parse_CheckAlone is the check of the bytes alone on one thread, against the one-thread parse on a
// reused heap.
//
// "peak_MiB" is the most heap memory in use above the starting level during one run of the
// operation (tracked by counting allocations; not shown in builds with AddressSanitizer). A
// memory-mapped file is not heap: Catalog_Read's peak is the records it builds.
#include "RatioReporter.h"
#include "Store.h"
#include "SyntheticLibrary.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogCacheFormat.h"
#include "catalog/CatalogReadAhead.h"

#include <juce_data_structures/juce_data_structures.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <random>
#include <tuple>

//==============================================================================
// Heap accounting: the C allocator's entry points, forwarded to glibc, counting the usable size of
// every block. JUCE's arrays and memory blocks use malloc directly, so counting operator new alone
// would miss most of the catalog.
#if ! defined (__SANITIZE_ADDRESS__)
namespace
{
std::atomic<long long> heapInUse { 0 }, heapPeak { 0 };

// Counting only while a peak is measured: the shared counters would otherwise tie every
// allocation of the timed runs to one cache line, which threads allocating side by side fight for.
std::atomic<bool> countingHeap { false };

void noteAllocated (void* p)
{
    if (p == nullptr || ! countingHeap.load (std::memory_order_relaxed))
        return;

    auto now = heapInUse.fetch_add ((long long) malloc_usable_size (p), std::memory_order_relaxed)
             + (long long) malloc_usable_size (p);
    auto peak = heapPeak.load (std::memory_order_relaxed);

    while (now > peak && ! heapPeak.compare_exchange_weak (peak, now, std::memory_order_relaxed)) {}
}

void noteFreed (void* p)
{
    if (p != nullptr && countingHeap.load (std::memory_order_relaxed))
        heapInUse.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t n)                 { auto* p = __libc_malloc (n); noteAllocated (p); return p; }
void* calloc (size_t n, size_t size)    { auto* p = __libc_calloc (n, size); noteAllocated (p); return p; }
void free (void* p)                     { noteFreed (p); __libc_free (p); }
void* memalign (size_t a, size_t n)     { auto* p = __libc_memalign (a, n); noteAllocated (p); return p; }
void* aligned_alloc (size_t a, size_t n) { return memalign (a, n); }

void* realloc (void* old, size_t n)
{
    auto before = old != nullptr ? (long long) malloc_usable_size (old) : 0;
    auto* p = __libc_realloc (old, n);

    if (! countingHeap.load (std::memory_order_relaxed))
        return p;

    if (p != nullptr)
    {
        heapInUse.fetch_sub (before, std::memory_order_relaxed);
        noteAllocated (p);
    }
    else if (n == 0)
    {
        heapInUse.fetch_sub (before, std::memory_order_relaxed);
    }

    return p;
}

int posix_memalign (void** result, size_t a, size_t n)
{
    *result = memalign (a, n);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}

/** Runs an operation once and reports the most heap it held above what was in use before. */
template <typename Operation>
void reportPeakMemory (benchmark::State& state, Operation&& operation)
{
    auto start = heapInUse.load();
    heapPeak.store (start);
    countingHeap = true;
    operation();
    countingHeap = false;
    state.counters["peak_MiB"] = (double) (heapPeak.load() - start) / (1024.0 * 1024.0);
}
#else
template <typename Operation>
void reportPeakMemory (benchmark::State&, Operation&&) {}
#endif

//==============================================================================
namespace
{
constexpr int itemsPerPage = 100;

enum class Order { store, shuffled };

/** The reply pages of a catalog of n products as the store stand-in serves them: its own
    synthetic products and page shape, 100 items a page. The stand-in lists them in ascending ID
    order, where every new item lands at the end of the catalog; the shuffled order deals the same
    items out in a fixed random order, so new items land anywhere. */
const std::vector<juce::String>& pagesOf (int n, Order order = Order::store, int manufacturers = 1)
{
    static std::map<std::tuple<int, Order, int>, std::vector<juce::String>> cache;
    auto& pages = cache[{ n, order, manufacturers }];

    if (! pages.empty())
        return pages;

    olvane::storeserver::DataSet data;
    data.pageSize = itemsPerPage;
    olvane::storeserver::addSyntheticProducts (data, n, manufacturers);
    olvane::storeserver::Store store (std::move (data));

    std::vector<olvane::storeserver::Json> replies;

    for (int page = 1;; ++page)
    {
        replies.push_back (store.catalogPage ({}, page).body);

        if (replies.back()["meta"]["current_page"] >= replies.back()["meta"]["last_page"])
            break;
    }

    if (order == Order::shuffled)
    {
        std::vector<olvane::storeserver::Json> items;

        for (auto& reply : replies)
            for (auto& item : reply["data"])
                items.push_back (item);

        std::mt19937 random (1234);
        std::shuffle (items.begin(), items.end(), random);

        for (size_t i = 0; i < items.size(); ++i)
            replies[i / itemsPerPage]["data"][i % itemsPerPage] = items[i];
    }

    for (auto& reply : replies)
        pages.push_back (juce::String::fromUTF8 (reply.dump().c_str()));

    return pages;
}

void parseAndMerge (Catalog& catalog, const std::vector<juce::String>& pages)
{
    for (size_t i = 0; i < pages.size(); ++i)
        catalog.UpdateCatalog (juce::JSON::parse (pages[i]), 0, i + 1 == pages.size());
}

/** The same pages parsed once; only the most recent size is kept, to bound the memory held. */
const std::vector<juce::var>& parsedPagesOf (int n, int manufacturers)
{
    static std::pair<int, int> key;
    static std::vector<juce::var> parsed;

    if (key != std::pair { n, manufacturers } || parsed.empty())
    {
        parsed.clear();

        for (auto& page : pagesOf (n, Order::store, manufacturers))
            parsed.push_back (juce::JSON::parse (page));

        key = { n, manufacturers };
    }

    return parsed;
}

void mergeParsed (Catalog& catalog, const std::vector<juce::var>& pages)
{
    for (size_t i = 0; i < pages.size(); ++i)
        catalog.UpdateCatalog (pages[i], 0, i + 1 == pages.size());
}

juce::int64 bytesOf (const std::vector<juce::String>& pages)
{
    juce::int64 total = 0;

    for (auto& page : pages)
        total += (juce::int64) page.getNumBytesAsUTF8();

    return total;
}

/** A catalog folder of its own for the file benchmarks. */
juce::File benchFolder()
{
    static juce::TemporaryFile folder ("catalog-bench");
    return folder.getFile();
}

//==============================================================================
void parseOnly (benchmark::State& state, Order order)
{
    auto& pages = pagesOf ((int) state.range (0), order);

    for (auto _ : state)
        for (auto& page : pages)
            benchmark::DoNotOptimize (juce::JSON::parse (page));

    reportPeakMemory (state, [&]
    {
        std::vector<juce::var> parsed;

        for (auto& page : pages)
            parsed.push_back (juce::JSON::parse (page));
    });
    state.SetBytesProcessed (state.iterations() * bytesOf (pages));
}

void mergeIntoEmpty (benchmark::State& state, Order order)
{
    auto& pages = pagesOf ((int) state.range (0), order);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto catalog = std::make_unique<Catalog>();
        state.ResumeTiming();

        parseAndMerge (*catalog, pages);
        benchmark::DoNotOptimize (catalog->GetNumProducts());

        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }

    reportPeakMemory (state, [&] { Catalog catalog; parseAndMerge (catalog, pages); });
    state.SetBytesProcessed (state.iterations() * bytesOf (pages));
}

void Baseline_JsonParse (benchmark::State& state)              { parseOnly (state, Order::store); }
void Baseline_JsonParseShuffled (benchmark::State& state)      { parseOnly (state, Order::shuffled); }
void Merge_IntoEmptyCatalog (benchmark::State& state)          { mergeIntoEmpty (state, Order::store); }
void Merge_ShuffledIntoEmptyCatalog (benchmark::State& state)  { mergeIntoEmpty (state, Order::shuffled); }

void mergeParsedIntoEmpty (benchmark::State& state, int manufacturers)
{
    auto n = (int) state.range (0);
    auto& pages = parsedPagesOf (n, manufacturers);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto catalog = std::make_unique<Catalog>();
        state.ResumeTiming();

        mergeParsed (*catalog, pages);
        benchmark::DoNotOptimize (catalog->GetNumProducts());

        state.PauseTiming();

        if (catalog->GetManufacturers().size() != juce::jmin (n, manufacturers))
            state.SkipWithError ("the manufacturers were not all collected");

        catalog.reset();
        state.ResumeTiming();
    }

    reportPeakMemory (state, [&] { Catalog catalog; mergeParsed (catalog, pages); });
    state.SetBytesProcessed (state.iterations() * bytesOf (pagesOf (n, Order::store, manufacturers)));
}

void Merge_ParsedIntoEmptyCatalog (benchmark::State& state)    { mergeParsedIntoEmpty (state, 1); }
void Merge_Parsed2000Manufacturers (benchmark::State& state)   { mergeParsedIntoEmpty (state, 2000); }

void Merge_IntoFullCatalog (benchmark::State& state)
{
    auto& pages = pagesOf ((int) state.range (0));
    Catalog catalog;
    parseAndMerge (catalog, pages);

    for (auto _ : state)
        parseAndMerge (catalog, pages);

    reportPeakMemory (state, [&] { parseAndMerge (catalog, pages); });
    state.SetBytesProcessed (state.iterations() * bytesOf (pages));
}

/** A catalog of n products written to the benchmark folder, and the tree JUCE would write. */
struct FileFixture
{
    explicit FileFixture (int n)
    {
        folder = benchFolder().getChildFile (juce::String (n));
        folder.createDirectory();
        catalog.SetCacheFolder (folder);
        parseAndMerge (catalog, pagesOf (n));
        catalog.Write();

        juce::MemoryBlock bytes;
        catalog.GetCatalogFile().loadFileAsData (bytes);
        tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }

    juce::File folder;
    Catalog catalog;
    juce::ValueTree tree;
};

FileFixture& fixtureOf (int n)
{
    static std::map<int, std::unique_ptr<FileFixture>> fixtures;
    auto& fixture = fixtures[n];

    if (fixture == nullptr)
        fixture = std::make_unique<FileFixture> (n);

    return *fixture;
}

void Baseline_JuceTreeWrite (benchmark::State& state)
{
    auto& fixture = fixtureOf ((int) state.range (0));
    auto file = fixture.folder.getChildFile ("Tree.db");

    for (auto _ : state)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        fixture.tree.writeToStream (out);
        out.flush();
    }

    state.SetBytesProcessed (state.iterations() * file.getSize());
}

void Catalog_Write (benchmark::State& state)
{
    auto& fixture = fixtureOf ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (fixture.catalog.Write());

    reportPeakMemory (state, [&] { fixture.catalog.Write(); });
    state.SetBytesProcessed (state.iterations() * fixture.catalog.GetCatalogFile().getSize());
}

void Baseline_JuceTreeRead (benchmark::State& state)
{
    auto& fixture = fixtureOf ((int) state.range (0));
    auto file = fixture.catalog.GetCatalogFile();

    auto readTree = [&]
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    };

    for (auto _ : state)
        benchmark::DoNotOptimize (readTree());

    reportPeakMemory (state, [&] { auto tree = readTree(); benchmark::DoNotOptimize (tree); });
    state.counters["file_MiB"] = (double) file.getSize() / (1024.0 * 1024.0);
    state.SetBytesProcessed (state.iterations() * file.getSize());
}

void Catalog_Read (benchmark::State& state)
{
    auto& fixture = fixtureOf ((int) state.range (0));
    Catalog reader;
    reader.SetCacheFolder (fixture.folder);

    for (auto _ : state)
        benchmark::DoNotOptimize (reader.ReadCatalog());

    if (reader.GetNumProducts() != fixture.catalog.GetNumProducts())
        state.SkipWithError ("the catalog did not read back whole");

    reportPeakMemory (state, [&] { Catalog other; other.SetCacheFolder (fixture.folder); other.ReadCatalog(); });
    state.counters["file_MiB"] = (double) fixture.catalog.GetCatalogFile().getSize() / (1024.0 * 1024.0);
    state.SetBytesProcessed (state.iterations() * fixture.catalog.GetCatalogFile().getSize());
}

/** The bytes of a "Catalog.db" as the start-up benchmark's home holds it, of numRecords records. */
const juce::MemoryBlock& startupCatalogOf (int numRecords)
{
    static std::map<int, juce::MemoryBlock> files;
    auto& bytes = files[numRecords];

    if (bytes.isEmpty())
    {
        std::vector<ProductRecord> records;
        const auto numProducts = (numRecords + 2) / 3;

        for (int i = 0; (int) records.size() < numRecords; ++i)
        {
            SyntheticProduct product (i, numProducts);

            for (auto* record : { &product.installer, &product.plugin, &product.product })
                if ((int) records.size() < numRecords)
                    records.push_back (*record);
        }

        juce::MemoryOutputStream out (bytes, false);
        olvane::catalog::WriteCatalogFile (out, "2024-01-31T12:00:00Z", "user@example.com", numRecords,
                                           [&] (int i) -> const ProductRecord& { return records[(size_t) i]; });
    }

    return bytes;
}

enum class Heap { fresh, reused };

void parseStartupCatalog (benchmark::State& state, int maxThreads, Heap heap = Heap::fresh)
{
    auto numRecords = (int) state.range (0);
    auto& bytes = startupCatalogOf (numRecords);

    // At start-up the records land in memory the process never used: every run's records are
    // kept until the end, so that no run reuses the blocks of the one before; the runs on a
    // reused heap show the parse without faulting fresh pages in.
    std::vector<std::optional<CatalogReadAhead::Content>> kept;
    kept.reserve ((size_t) state.max_iterations);

    for (auto _ : state)
    {
        kept.push_back (CatalogReadAhead::Parse (bytes.getData(), bytes.getSize(), maxThreads));

        if (! kept.back() || (int) kept.back()->records.size() != numRecords)
            state.SkipWithError ("the catalog did not parse whole");

        if (heap == Heap::reused)
        {
            state.PauseTiming();
            kept.clear();
            state.ResumeTiming();
        }
    }

    kept.clear();

    reportPeakMemory (state, [&] { benchmark::DoNotOptimize (CatalogReadAhead::Parse (bytes.getData(), bytes.getSize(), maxThreads)); });
    state.counters["threads"] = maxThreads;
    state.counters["file_MiB"] = (double) bytes.getSize() / (1024.0 * 1024.0);
    state.SetBytesProcessed (state.iterations() * (juce::int64) bytes.getSize());
}

void Baseline_ParseOnOneThread (benchmark::State& state)   { parseStartupCatalog (state, 1); }
void Parse_OnSeveralThreads (benchmark::State& state)      { parseStartupCatalog (state, CatalogReadAhead::ParseThreads()); }
void Baseline_ParseOnOneThreadReusedHeap (benchmark::State& state)  { parseStartupCatalog (state, 1, Heap::reused); }
void Parse_OnSeveralThreadsReusedHeap (benchmark::State& state)
{
    parseStartupCatalog (state, CatalogReadAhead::ParseThreads(), Heap::reused);
}

void Parse_CheckAlone (benchmark::State& state)
{
    auto& bytes = startupCatalogOf ((int) state.range (0));

    for (auto _ : state)
        if (! olvane::catalog::IsWellFormedValueTreeData (bytes.getData(), bytes.getSize()))
            state.SkipWithError ("the catalog is not well formed");

    state.SetBytesProcessed (state.iterations() * (juce::int64) bytes.getSize());
}

/** RatioReporter, with the wall-clock time of the benchmarks that parse a cache file taken for
    their CPU time: the CPU time measured is the calling thread's alone, which leaves out the other
    threads of a parallel parse. */
class ParseWallClockReporter : public olvane::bench::RatioReporter
{
public:
    using RatioReporter::RatioReporter;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        auto adjusted = runs;

        for (auto& run : adjusted)
            if (isParse (run.benchmark_name()))
                run.cpu_accumulated_time = run.real_accumulated_time;

        RatioReporter::ReportRuns (adjusted);
    }

private:
    static bool isParse (const std::string& name)
    {
        for (auto* prefix : { "Parse_", "Baseline_ParseOnOneThread", "Catalog_Read/", "Baseline_JuceTreeRead/" })
            if (name.rfind (prefix, 0) == 0)
                return true;

        return false;
    }
};

/** The catalog logs every page; the benchmark measures the merge, not the console. */
struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

#define CATALOG_SIZES ->Arg (1000)->Arg (20000)->Arg (100000)->Unit (benchmark::kMillisecond)

BENCHMARK (Baseline_JsonParse) CATALOG_SIZES;
BENCHMARK (Merge_IntoEmptyCatalog) CATALOG_SIZES;
BENCHMARK (Merge_ParsedIntoEmptyCatalog) CATALOG_SIZES;
BENCHMARK (Merge_Parsed2000Manufacturers) CATALOG_SIZES;
BENCHMARK (Merge_IntoFullCatalog) CATALOG_SIZES;
BENCHMARK (Baseline_JsonParseShuffled) CATALOG_SIZES;
BENCHMARK (Merge_ShuffledIntoEmptyCatalog) CATALOG_SIZES;
BENCHMARK (Baseline_JuceTreeWrite) CATALOG_SIZES;
BENCHMARK (Catalog_Write) CATALOG_SIZES;
BENCHMARK (Baseline_JuceTreeRead) CATALOG_SIZES;
BENCHMARK (Catalog_Read) CATALOG_SIZES;
BENCHMARK (Baseline_ParseOnOneThread)->Arg (20000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (15);
BENCHMARK (Parse_OnSeveralThreads)->Arg (20000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (15);
BENCHMARK (Baseline_ParseOnOneThreadReusedHeap)->Arg (20000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (15);
BENCHMARK (Parse_OnSeveralThreadsReusedHeap)->Arg (20000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (15);
BENCHMARK (Parse_CheckAlone)->Arg (20000)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::MessageManager::getInstance();
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);

    benchmark::Initialize (&argc, argv);
    ParseWallClockReporter reporter ({
        { "Merge_IntoEmptyCatalog", "Baseline_JsonParse" },
        { "Merge_ParsedIntoEmptyCatalog", "Baseline_JsonParse" },
        { "Merge_Parsed2000Manufacturers", "Merge_ParsedIntoEmptyCatalog" },
        { "Merge_IntoFullCatalog", "Baseline_JsonParse" },
        { "Merge_ShuffledIntoEmptyCatalog", "Baseline_JsonParseShuffled" },
        { "Catalog_Write", "Baseline_JuceTreeWrite" },
        { "Catalog_Read", "Baseline_JuceTreeRead" },
        { "Catalog_Write", "Baseline_JsonParse" },
        { "Catalog_Read", "Baseline_JsonParse" },
        { "Parse_OnSeveralThreads", "Baseline_ParseOnOneThread" },
        { "Parse_OnSeveralThreadsReusedHeap", "Baseline_ParseOnOneThreadReusedHeap" },
        { "Parse_CheckAlone", "Baseline_ParseOnOneThreadReusedHeap" },
    });
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    juce::Logger::setCurrentLogger (nullptr);
    benchFolder().deleteRecursively();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return 0;
}
