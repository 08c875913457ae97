#include "products/ProductsManager.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/AtomicFile.h"
#include "platform/UserFiles.h"
#include "products/InstallSearch.h"
#include "products/ProductDatabaseReadAhead.h"
#include "store/PartialDownloadInfo.h"
#include "store/ZTInternet.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace
{
const juce::Identifier rootType ("VaskelProducts"), listType ("MyProducts"), hasUpdateKey ("HasUpdateForOlvane"),
    productIdKey ("ProductID");

void logDatabase (const juce::String& text)
{
    olvane::services::ExitGate::log (text);
}

/** Below this many products a start-up loads them on its own thread: threads cost more than
    they save. */
constexpr int productsPerLoadingThread = 500;
constexpr int maxLoadingThreads = 8;

/** The loading threads take the products in runs of this many, in list order, each run going to
    whichever thread asks next: a thread the system holds up leaves the rest to the others. Runs of
    neighbours, because products listed next to each other tend to share install folders. */
constexpr int productsPerRun = 32;
} // namespace

void ProductsManager::LoadSideBySide (const juce::ValueTree& list, std::vector<LoadedEntry>& loaded)
{
    const auto numEntries = list.getNumChildren();
    loaded.resize ((size_t) numEntries);

    auto numThreads = juce::jlimit (1, maxLoadingThreads, (int) std::thread::hardware_concurrency());
    numThreads = juce::jlimit (1, numThreads, numEntries / productsPerLoadingThread);

    const auto numRuns = (numEntries + productsPerRun - 1) / productsPerRun;
    std::atomic<int> nextRunToRead { 0 }, nextRunToDetect { 0 };

    auto forEachRun = [&] (std::atomic<int>& nextRun, auto&& work)
    {
        for (auto run = nextRun.fetch_add (1); run < numRuns; run = nextRun.fetch_add (1))
            for (auto i = run * productsPerRun; i < juce::jmin (numEntries, (run + 1) * productsPerRun); ++i)
                work (loaded[(size_t) i], i);
    };

    // Making a product and copying its records out of the catalog touch memory only: the threads
    // do that under one hold of the catalog lock (store replies that would change the catalog
    // wait meanwhile). Once every product is read, each thread takes its products' event IDs for
    // the caller to route, marks them as awaiting their detection (the scanner asks the disk
    // what is installed, after the load) and has them tell this manager of their changes. A
    // dropped product is kept until the caller lets it go on this thread.
    auto readRecords = [&] (const RecordFinder& records)
    {
        forEachRun (nextRunToRead, [&] (LoadedEntry& result, int i)
        {
            auto entry = list.getChild (i);
            result.id = entry[productIdKey].toString();
            result.product = NewProduct();
            result.keep = result.product->Load (entry, records);

            if (! result.keep)
                result.leftDownloads = VaskelProduct::LeftDownloads (entry, records);
        });
    };

    auto detect = [&]
    {
        forEachRun (nextRunToDetect, [&] (LoadedEntry& result, int)
        {
            if (result.keep)
            {
                result.product->GatherLoadedEventIDs();

                if (result.product->IsBound (false))
                    result.product->AwaitDetection();

                result.eventIDs = result.product->TakeEventIDsForOwner();
                result.product->addActionListener (this);
                result.viewKeys = result.product->GetViewKeys();
                result.sortItem.emplace (result.product.get(), result.product->GetSortKeys());
                result.sortItem->AskStates();
            }
        });
    };

    // Every thread reads until no run is left and waits for the others: a product is detected
    // only once all are read.
    std::latch allRead (numThreads);
    std::vector<std::thread> helpers;

    catalog.ReadWhileLocked ([&] (const RecordFinder& records)
    {
        for (int helper = 1; helper < numThreads; ++helper)
        {
            try
            {
                helpers.emplace_back ([&]
                {
                    readRecords (records);
                    allRead.arrive_and_wait();
                    detect();
                });
            }
            catch (const std::system_error&)
            {
                allRead.count_down();   // no thread to be had: the others share its runs
            }
        }

        readRecords (records);
        allRead.arrive_and_wait();      // nobody reads the records once the lock is let go
    });

    detect();

    for (auto& helper : helpers)
        helper.join();
}

void ProductsManager::AddRoutes (RouteTable& table, const std::vector<ProductRoutes>& routes)
{
    // The table grows once, not by rehashing step by step (a product has about three events).
    size_t numEventIDs = 0;

    for (auto& route : routes)
        numEventIDs += (size_t) route.second.size();

    table.reserve (table.size() + numEventIDs);

    for (auto& [productID, eventIDs] : routes)
        for (auto& eventID : eventIDs)
            table[eventID].addIfNotAlreadyThere (productID);
}

void ProductsManager::RouteLoadedProducts (std::vector<ProductRoutes> routes)
{
    if (routes.empty())
        return;

    // One load's routes are in before the next load's.
    if (routesBuilder.joinable())
        routesBuilder.join();

    // Thousands of routes take milliseconds to add, which the start-up would otherwise wait for
    // before it shows the list. Nothing is routed before they are all in.
    auto shared = std::make_shared<const std::vector<ProductRoutes>> (std::move (routes));
    auto addAll = [this, shared]
    {
        {
            // Held while they go in: everyone else waits for loadedRoutesPending first.
            const juce::ScopedLock sl (routesLock);
            AddRoutes (eventRoutes, *shared);
        }

        loadedRoutesPending.store (false);
        loadedRoutesPending.notify_all();
    };

    loadedRoutesPending.store (true);

    try
    {
        routesBuilder = std::jthread ([addAll, delay = loadedRoutesDelay]
        {
            if (delay.count() > 0)
                std::this_thread::sleep_for (delay);

            addAll();
        });
    }
    catch (const std::system_error&)
    {
        addAll();   // no thread to be had
    }
}

namespace
{
// The tidies whose threads have not ended yet (a plain atomic: it outlives every other static).
std::atomic<int> tidiesRunning { 0 };
} // namespace

void ProductsManager::TidyDownloads (std::vector<VaskelProduct::Ptr> products, juce::Array<ProductRecord> leftDownloads)
{
    if (products.empty() && leftDownloads.isEmpty())
        return;

    // What goes is taken here, by name in plain strings: the thread touches nothing but the disk
    // and makes the paths itself, so that naming thousands of products costs this thread little.
    std::vector<VaskelProduct::DownloadName> downloads;

    for (auto& product : products)
        for (auto& name : product->PartialDownloadNames())
            downloads.push_back (std::move (name));

    products.clear();

    for (auto& item : leftDownloads)
        if (! client.IsDownloadingProduct (item.productID))
            if (auto name = VaskelProduct::DownloadNameOf (item, -1))
                downloads.push_back (std::move (*name));

    juce::uint64 number = 0;

    {
        const std::scoped_lock sl (tidyShared->lock);
        number = ++tidyShared->latest;
        downloadsTidyPending = true;
    }

    // The catalog's own downloads of owned plug-ins wait too: the tidy looks whether the store
    // client fetches a file before deleting it, and one started between the look and the delete
    // would lose its file.
    catalog.HoldOwnDownloads();

    // One tidy at a time: a second load's thread waits for the end of the one before.
    auto ended = std::make_shared<std::atomic<bool>> (false);
    auto previous = std::exchange (lastTidyEnded, ended);
    auto tidy = [shared = tidyShared, downloads = std::move (downloads), previous, ended, number,
                 downloadsFolder = catalog.GetCacheFolder ("Downloads").getFullPathName().toStdString()]
    {
        if (previous != nullptr)
            previous->wait (false);

        std::vector<std::string> linked;
        struct stat info {};

        // Partial downloads lie in the cache's "Downloads" folder: without it there is none to
        // delete, and a look for each plug-in is spared.
        if (! shared->stop.load() && ! downloadsFolder.empty() && ::stat (downloadsFolder.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
            for (auto& name : downloads)
                if (auto download = VaskelProduct::DownloadToTidyIn (downloadsFolder, name);
                    ! shared->stop.load() && ! VaskelProduct::TidyDownload (download))
                    linked.push_back (download.folder);

        ended->store (true);
        ended->notify_all();

        const std::scoped_lock sl (shared->lock);

        if (shared->latest == number)
        {
            shared->pending = false;
            shared->pending.notify_all();
        }

        // The owner lets go of it under the lock before it ends, so the message loop is there.
        if (shared->owner != nullptr)
        {
            juce::MessageManager::callAsync ([shared, linked]
            {
                for (auto& folder : linked)
                    logDatabase ("ProductsManager::TidyDownloads - " + juce::String (folder) + " is a symbolic link: nothing in it is deleted");

                if (auto* manager = shared->owner)
                    manager->tidyEnds.sendActionMessage (downloadsTidiedEvent);
            });
        }
    };

    try
    {
        tidiesRunning.fetch_add (1);

        std::thread ([tidy = std::move (tidy)]
        {
            tidy();

            if (tidiesRunning.fetch_sub (1) == 1)
                tidiesRunning.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        tidiesRunning.fetch_sub (1);
        ended->store (true);
        ended->notify_all();

        // No thread to be had: the downloads stay until the next start, which tries again.
        logDatabase ("ProductsManager::TidyDownloads - no thread for putting away the partial downloads");

        {
            const std::scoped_lock sl (tidyShared->lock);

            if (tidyShared->latest == number)
                downloadsTidyPending = false;
        }

        downloadsTidyPending.notify_all();
        catalog.ReleaseOwnDownloads();
    }
}

void ProductsManager::WaitUntilDownloadsTidied() const
{
    downloadsTidyPending.wait (true);
}

void ProductsManager::WaitUntilLeftTidiesEnded()
{
    for (auto running = tidiesRunning.load(); running > 0; running = tidiesRunning.load())
        tidiesRunning.wait (running);
}

void ProductsManager::WaitForLoadedRoutes() const
{
    loadedRoutesPending.wait (true);
}

juce::File ProductsManager::GetProductsFile() const
{
    auto cache = catalog.GetCacheFolder();
    return cache == juce::File() ? juce::File() : cache.getChildFile ("VaskelProducts.xml");
}

bool ProductsManager::SaveProducts()
{
    return databaseWriter->WriteNow();
}

void ProductsManager::SaveProductsSoon()
{
    databaseWriter->WriteSoon();
}

void ProductsManager::WaitUntilProductsSaved()
{
    databaseWriter->WaitUntilWritten();
}

bool ProductsManager::WriteProductDatabase() const
{
    juce::ValueTree root (rootType);
    root.setProperty (hasUpdateKey, mHasUpdateForOlvane.load(), nullptr);
    juce::ValueTree list (listType);
    root.appendChild (list, nullptr);

    for (auto& product : GetProducts())
    {
        auto name = product->GetName();

        if (name.isEmpty())
            continue;

        juce::ValueTree entry { juce::Identifier (name) };
        product->Save (entry);
        list.appendChild (entry, nullptr);
    }

    auto file = GetProductsFile();

    if (file == juce::File())
        return false;

    // Written beside the old file and renamed over it: a shorter tree leaves no old tail, and a
    // failed write leaves the previous database. The atomic write makes the cache folder itself,
    // and takes one that another thread made meanwhile.
    return olvane::platform::writeFileAtomically (file, [&] (juce::OutputStream& out)
    {
        root.writeToStream (out);
        return true;
    });
}

bool ProductsManager::LoadProducts (ProductDatabaseReadAhead* readAhead)
{
    auto file = GetProductsFile();

    if (file == juce::File())
        return false;

    auto root = readAhead != nullptr ? readAhead->TakeIfCurrent (file) : juce::ValueTree();

    if (! root.isValid())
    {
        // Read in one go, and walked with bounds before JUCE reads it: JUCE's reader trusts every
        // count, so a few damaged bytes could keep it busy for minutes or crash it.
        auto read = olvane::platform::readUserFile (file, ProductDatabaseReadAhead::maxFileBytes);

        if (read.status == olvane::platform::UserFileStatus::missing || read.status == olvane::platform::UserFileStatus::noPermission
            || read.status == olvane::platform::UserFileStatus::failed)
            return false;

        if (read.status == olvane::platform::UserFileStatus::tooLarge
            || ! olvane::catalog::IsWellFormedValueTreeData (read.bytes.getData(), read.bytes.getSize()))
        {
            auto kept = olvane::platform::keepAside (file);
            logDatabase ("ProductsManager::LoadProducts() - the product database " + file.getFullPathName() + " is damaged"
                 + (kept != juce::File() ? ", kept as " + kept.getFullPathName() : juce::String (" and could not be moved aside"))
                 + "; the products come from the next library scan");
            return false;
        }

        // Bytes after the tree are not part of it.
        root = juce::ValueTree::readFromData (read.bytes.getData(), read.bytes.getSize());

        if (! root.isValid())
            return false;
    }

    mHadUpdateForOlvaneAtStart = (bool) root[hasUpdateKey];

    std::vector<LoadedEntry> loaded;
    LoadSideBySide (root.getChildWithName (listType), loaded);

    // The index grows once, not by rehashing step by step.
    {
        const juce::ScopedLock sl (mProducts.getLock());
        productIndex.reserve (productIndex.size() + loaded.size());
    }

    std::vector<ProductRoutes> routes;
    routes.reserve (loaded.size());

    // The first view comes from what the loading threads read, when these are all the products.
    const auto firstProducts = GetNumProducts() == 0;
    std::vector<const LoadedEntry*> added;
    added.reserve (loaded.size());
    std::vector<VaskelProduct*> finishing;
    std::vector<VaskelProduct::Ptr> toTidy;
    juce::Array<ProductRecord> leftDownloads;

    for (auto& entry : loaded)
    {
        // One product per ID: a second entry of an ID would show a second tile for it.
        if (entry.id.isNotEmpty() && FindProduct (entry.id) != nullptr)
        {
            logDatabase ("ProductsManager::LoadProducts() - skipped a second entry of product " + entry.id);
            continue;
        }

        if (! entry.keep)
        {
            leftDownloads.addArray (entry.leftDownloads);
            continue;
        }

        if (entry.product->FinishLoading())
            finishing.push_back (entry.product.get());     // its thread tidies its downloads first
        else if (entry.product->GetNumPluginRecords() > 0)
            toTidy.push_back (entry.product);

        AddToProducts (entry.product.get(), false);
        added.push_back (&entry);

        if (! entry.eventIDs.isEmpty())
            routes.emplace_back (entry.id, std::move (entry.eventIDs));
    }

    // What a kept product installs stays for it, whoever else named it.
    if (! leftDownloads.isEmpty())
    {
        std::unordered_set<juce::String, olvane::services::StringHash> kept;

        for (auto& product : GetProducts())
        {
            for (auto& plugin : product->GetPluginRecords())
                kept.insert (plugin.productID);

            kept.insert (product->GetInstallerRecord().productID);
        }

        leftDownloads.removeIf ([&kept] (const ProductRecord& download) { return kept.count (download.productID) > 0; });
    }

    RouteLoadedProducts (std::move (routes));

    // An install the last run did not live to end is finished on its product's own thread: its
    // copies may take seconds, which the window's start does not wait for. Whether there is
    // anything to finish its detection says, whose end starts the finish: until then the product
    // awaits its detection as every other does.
    for (auto* product : finishing)
        product->StartInterruptedInstallFinish();

    TidyDownloads (std::move (toTidy), std::move (leftDownloads));

    // What is installed is asked of the disk by the scanner, after the window is shown.
    {
        const juce::ScopedLock sl (*this);

        // A finish waits for its product's detection: those go first.
        for (auto* product : finishing)
            if (product->IsDetectionPending())
                mDetectQueue.add (product);

        for (auto* entry : added)
            if (entry->product->IsDetectionPending()
                && std::find (finishing.begin(), finishing.end(), entry->product.get()) == finishing.end())
                mDetectQueue.add (entry->product.get());
    }

    if (! mDetectQueue.isEmpty())
        StartScanner();

    if (mProducts.isEmpty())
        return false;

    if (! firstProducts || ! ShowLoadedView (added))
    {
        BuildCurrentView();
        SortCurrentView();
    }

    return true;
}
