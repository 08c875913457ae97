#include "products/ProductsManager.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/AtomicFile.h"
#include "platform/UserFiles.h"
#include "products/InstallSearch.h"
#include "products/ProductDatabaseReadAhead.h"
#include "store/ZTInternet.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace
{
const juce::Identifier rootType ("VaskelProducts"), listType ("MyProducts"), hasUpdateKey ("HasUpdateForOlvane"),
    productIdKey ("ProductID");

void logDatabase (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
};

/** Below this many products a start-up loads them on its own thread: threads cost more than
    they save. */
constexpr size_t productsPerLoadingThread = 500;
constexpr unsigned maxLoadingThreads = 4;
} // namespace

void ProductsManager::LoadSideBySide (const std::vector<juce::ValueTree>& entries, std::vector<VaskelProduct::Ptr>& products)
{
    jassert (entries.size() == products.size());

    auto numThreads = (size_t) juce::jlimit (1u, maxLoadingThreads, std::thread::hardware_concurrency());
    numThreads = juce::jlimit ((size_t) 1, numThreads, entries.size() / productsPerLoadingThread);

    // Loading a product is mostly copying its records out of the catalog and asking the disk
    // whether it is installed. Every thread reads the catalog under this one hold of its lock
    // (store replies that would change it wait meanwhile) and detects with a search of its own.
    catalog.ReadWhileLocked ([&] (const RecordFinder& records)
    {
        auto loadSlice = [&] (size_t begin, size_t end)
        {
            olvane::products::InstallSearch search;

            for (auto i = begin; i < end; ++i)
                if (products[i] != nullptr && ! products[i]->Load (entries[i], search, records))
                    products[i] = nullptr;
        };

        // Contiguous slices: products listed next to each other tend to share install folders.
        auto sliceSize = (entries.size() + numThreads - 1) / numThreads;
        std::vector<std::thread> helpers;

        for (size_t t = 1; t < numThreads; ++t)
        {
            auto begin = t * sliceSize, end = std::min (entries.size(), (t + 1) * sliceSize);

            try
            {
                helpers.emplace_back (loadSlice, begin, end);
            }
            catch (const std::system_error&)
            {
                loadSlice (begin, end);     // no thread to be had: this one does it
            }
        }

        loadSlice (0, std::min (entries.size(), sliceSize));

        for (auto& helper : helpers)
            helper.join();
    });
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

    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    // Written beside the old file and renamed over it: a shorter tree leaves no old tail, and a
    // failed write leaves the previous database.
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

    // Partial downloads lie in the cache's "Downloads" folder: without it there is none to delete.
    const auto downloadsFolderExists = catalog.GetCacheFolder ("Downloads").isDirectory();

    // A second entry of an ID shows a second tile for it: only the first entry of each ID is
    // loaded here, and a later one only if the first is dropped (see below).
    std::vector<juce::ValueTree> entries;
    std::vector<VaskelProduct::Ptr> loaded;
    std::vector<bool> repeated;
    std::unordered_set<juce::String, StringHash> idsSeen;

    for (auto entry : root.getChildWithName (listType))
    {
        auto id = entry[productIdKey].toString();
        auto first = id.isEmpty() || idsSeen.insert (id).second;
        entries.push_back (entry);
        loaded.push_back (first ? NewProduct() : nullptr);
        repeated.push_back (! first);
    }

    LoadSideBySide (entries, loaded);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto id = entries[i][productIdKey].toString();

        if (id.isNotEmpty() && FindProduct (id) != nullptr)
        {
            logDatabase ("ProductsManager::LoadProducts() - skipped a second entry of product " + id);
            continue;
        }

        auto product = loaded[i];

        // A later entry of an ID whose first entry was dropped, loaded as the only one.
        if (repeated[i])
        {
            product = NewProduct();
            olvane::products::InstallSearch search;

            if (! product->Load (entries[i], search, catalog))
                product = nullptr;
        }

        if (product == nullptr)
            continue;

        product->FinishLoading (downloadsFolderExists);

        product->addActionListener (this);
        AddToProducts (product.get(), false);
    }

    if (mProducts.isEmpty())
        return false;

    BuildCurrentView();
    SortCurrentView();
    return true;
}
