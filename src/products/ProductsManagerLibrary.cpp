#include "products/ProductsManager.h"

#include "store/ZTInternet.h"

namespace
{
const juce::String libraryOwnItemID ("6647");

void logLibrary (const juce::String& text)
{
    olvane::services::ExitGate::log (text);
}
} // namespace

juce::Array<ProductRecord> ProductsManager::CopyLibrary() const
{
    // The library is the owned part of the store client's catalog, copied under its lock.
    auto owned = CatalogFilter::OwnedItems();
    juce::Array<ProductRecord> library;
    catalog.GetProducts (library, &owned);
    return library;
}

VaskelProduct::Ptr ProductsManager::NewProduct()
{
    return new VaskelProduct (&catalog, mRegistryInstallInfos, this, &client);
}

//==============================================================================
bool ProductsManager::ScanProducts()
{
    return StartLibraryUpdate (false, false);
}

bool ProductsManager::ScanProductsInSlices()
{
    return StartLibraryUpdate (true, false);
}

bool ProductsManager::TakeLibraryAndCatalogItems()
{
    return StartLibraryUpdate (true, true);
}

bool ProductsManager::StartLibraryUpdate (bool allowSlices, bool refreshCatalogItems)
{
    logLibrary ("ProductsManager::ScanProducts() - enter");

    librarySlices.stopTimer();

    // The update dropped here may have been asked to refresh the catalog items; this one, which
    // takes its place, does it instead.
    if (libraryPass != nullptr)
        refreshCatalogItems = refreshCatalogItems || libraryPass->refreshCatalogItems;

    libraryPass = std::make_unique<LibraryPass>();
    libraryPass->newlyAcquired = GetNewlyAcquired();
    libraryPass->refreshCatalogItems = refreshCatalogItems;

    // A small catalog is taken in one go, as callers of a scan have always seen it; a large one
    // in slices, each behind the input that came meanwhile.
    if (! allowSlices || catalog.GetNumProducts() <= librarySyncRecords)
    {
        RunLibrarySlice (0.0);
        return FinishLibraryPass();
    }

    libraryPass->inSlices = true;
    librarySlices.startTimer (1);
    return true;
}

bool ProductsManager::RunLibrarySlice (double budgetMs)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int steps = 1; ! RunLibraryStep(); ++steps)
        if (budgetMs > 0.0
            && (steps == libraryStepsPerSlice || juce::Time::getMillisecondCounterHiRes() - started >= budgetMs))
            return false;

    return true;
}

bool ProductsManager::RunLibraryStep()
{
    // Records are copied a few at a time under the catalog's lock, so the catalog may change
    // between steps: a record that moves past the walk is met twice (harmless), and the update
    // that changed the catalog asks for a new scan anyway. Steps are small so that a slice ends
    // close to its budget.
    constexpr int recordsPerStep = 16, productsPerStep = 64;
    auto& pass = *libraryPass;

    if (! pass.libraryDone)
    {
        const auto owned = CatalogFilter::OwnedItems();
        juce::Array<ProductRecord> step;
        auto size = catalog.AppendProducts (step, &owned, pass.next, recordsPerStep);
        pass.next += recordsPerStep;

        // Bound first, a product left unbound is queued for detection by the same walk.
        for (auto& item : step)
        {
            if (pass.refreshCatalogItems)
                RefreshCatalogItemsOf (item.productID);

            UpdateFromLibraryItem (item);
        }

        pass.libraryDone = pass.next >= size;
        return pass.libraryDone && ! pass.refreshCatalogItems;
    }

    // Products outside the library (installed, not owned) are bound too, as the library's are.
    if (! pass.products)
        pass.products = GetProducts();

    auto& products = *pass.products;

    for (auto end = juce::jmin (products.size(), pass.nextProduct + productsPerStep); pass.nextProduct < end; ++pass.nextProduct)
        if (auto* product = products.getObjectPointerUnchecked (pass.nextProduct); ! product->IsBound (false))
            BindProduct (product);

    return pass.nextProduct >= products.size();
}

void ProductsManager::RefreshCatalogItemsOf (const juce::String& productID)
{
    auto* product = FindProduct (productID);

    if (product == nullptr)
        return;

    // Made before the catalog held its installer and plug-ins, it stays out of every library view
    // until it is bound.
    if (! product->IsBound (false))
        BindProduct (product);

    product->UpdateCatItems();
}

void ProductsManager::UpdateFromLibraryItem (ProductRecord& item)
{
    auto& pass = *libraryPass;

    if (item.productID == libraryOwnItemID)
    {
        if (! mHasUpdateForOlvane)
            CheckForOlvaneUpdate (item);

        return;
    }

    if (item.bHideProduct)
        return;

    if (item.productType != "bundles" && (item.not_sold_individually || item.productType != "presets"))
        return;

    auto isNew = pass.newlyAcquired.contains (item.productID);

    // While newly acquired items wait, a scan touches only those.
    if (! pass.newlyAcquired.isEmpty() && ! isNew)
        return;

    auto* product = GetOrCreateProduct (item, isNew, isNew, true);

    if (product != nullptr && item.not_sold_individually && item.productType == "bundles")
    {
        if (! pass.library)
            pass.library = CopyLibrary();

        // A product sold only inside a bundle is owned through the bundle the user bought.
        for (auto& bundle : *pass.library)
        {
            if (bundle.productType == "bundles" && ! bundle.not_sold_individually
                && bundle.relatedProducts.contains (item.productID))
            {
                product->SetPurchaseRecord (bundle);
                break;
            }
        }
    }
}

bool ProductsManager::FinishLibraryPass()
{
    const auto inSlices = libraryPass->inSlices;
    libraryPass.reset();

    SaveProductsSoon();

    // An update in slices ends after its caller has drawn the list, so it always brings the view
    // up to date, off this thread, and says so.
    const bool rebuildView = inSlices
                             || (mCurrentDownload == nullptr && mCurrentInstall == nullptr && mCurrentUninstall == nullptr
                                 && GetNewlyAcquired().isEmpty());

    if (inSlices)
    {
        RebuildCurrentViewSoon();
    }
    else if (rebuildView)
    {
        BuildCurrentView();
        SortCurrentView();
    }

    StartScanner();
    logLibrary ("ProductsManager::ScanProducts() - exit");
    return rebuildView;
}

VaskelProduct* ProductsManager::GetOrCreateProduct (ProductRecord& record, bool isNew, bool queueInstall, bool detectOnScanner)
{
    auto* product = FindProduct (record.productID);
    auto isNewProduct = product == nullptr;

    if (product != nullptr)
    {
        product->SetLibraryRecord (record);
        product->RefreshPluginServerBuilds();
    }
    else
    {
        auto created = NewProduct();

        // Bound here; the walk leaves the detection to the scan it queues the product for below,
        // never looking at the disk itself.
        if (! created->SetRecord (record, ! detectOnScanner) && record.not_sold_individually)
            return nullptr;

        if (detectOnScanner && created->IsBound (false))
            created->AwaitDetection();

        created->addActionListener (this);

        // New: FindProduct found no product with this id, so it is not in the list yet.
        AddToProducts (created.get(), true);
        product = created.get();
    }

    {
        const juce::ScopedLock sl (*this);

        if (product->IsBound (false) && ! product->IsScanned())
        {
            const juce::ScopedLock queueLock (mScanQueue.getLock());

            if (isNewProduct || ! mScanQueue.contains (product))
                mScanQueue.add (product);
        }

        if (isNew)
            mNewlyAcquired.addIfNotAlreadyThere (product->GetProductID());
    }

    if (isNew)
    {
        record.bOwnedByUser = true;
        SetOwnedInCatalog (product->GetProductID(), true);
        product->UpdateCatItems();
        product->StoreInPluginCatalogs (record, false);
    }

    // Whether a newly acquired product needs installing is decided once its detection answered.
    if (queueInstall && product->IsBound (false))
    {
        if (product->IsDetectionPending())
            installsAwaitingDetection.addIfNotAlreadyThere (product->GetProductID());
        else
            AddProductToInstall (product, 0);
    }

    return product;
}

bool ProductsManager::CollectBundleProducts (const ProductRecord& item, juce::Array<ProductRecord>& list)
{
    juce::StringArray path { item.productID };
    return CollectBundleProducts (item, list, path);
}

bool ProductsManager::CollectBundleProducts (const ProductRecord& item, juce::Array<ProductRecord>& list, juce::StringArray& path)
{
    bool found = false;

    for (auto& id : item.relatedProducts)
    {
        ProductRecord related;

        if (catalog.FindProduct (id, related) < 0)
            continue;

        if (! found && related.productType == "software")
        {
            list.add (item);
            found = true;
        }
        else if (related.productType == "bundles" && ! path.contains (id))
        {
            // An item that contains itself, directly or further down, is not followed again.
            path.add (id);
            found = CollectBundleProducts (related, list, path) || found;
            path.removeString (id);
        }
    }

    return found;
}

void ProductsManager::SetOwnedInCatalog (const juce::String& productID, bool owned)
{
    juce::StringArray path;
    SetOwnedInCatalog (productID, owned, path);
}

void ProductsManager::SetOwnedInCatalog (const juce::String& productID, bool owned, juce::StringArray& path)
{
    ProductRecord record;

    if (path.contains (productID) || catalog.FindProduct (productID, record) < 0)
        return;

    record.bOwnedByUser = owned;
    catalog.AddOrUpdateProduct (record);

    path.add (productID);

    for (auto& id : record.relatedProducts)
        SetOwnedInCatalog (id, owned, path);

    path.removeString (productID);
}

void ProductsManager::UpdateAllProductCatItems()
{
    for (auto& item : CopyLibrary())
        if (auto* product = FindProduct (item.productID))
            product->UpdateCatItems();

    SaveProductsSoon();
}

void ProductsManager::MarkAllProductsForRescan()
{
    ++rescanGeneration;
}
