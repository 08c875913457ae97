#include "products/ProductsManager.h"

#include "store/ZTInternet.h"

namespace
{
const juce::String libraryOwnItemID ("6647");

void logLibrary (const juce::String& text)
{
    juce::Logger::writeToLog (text);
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
    logLibrary ("ProductsManager::ScanProducts() - enter");

    auto library = CopyLibrary();
    auto newlyAcquired = GetNewlyAcquired();

    for (auto item : library)
    {
        if (item.productID == libraryOwnItemID)
        {
            if (! mHasUpdateForOlvane)
                CheckForOlvaneUpdate (item);

            continue;
        }

        if (item.bHideProduct)
            continue;

        if (item.productType != "bundles" && (item.not_sold_individually || item.productType != "presets"))
            continue;

        auto isNew = newlyAcquired.contains (item.productID);

        // While newly acquired items wait, a scan touches only those.
        if (! newlyAcquired.isEmpty() && ! isNew)
            continue;

        auto* product = GetOrCreateProduct (item, isNew, isNew);

        if (product != nullptr && item.not_sold_individually && item.productType == "bundles")
        {
            // A product sold only inside a bundle is owned through the bundle the user bought.
            for (auto& bundle : library)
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

    SaveProductsSoon();
    const bool rebuildView = mCurrentDownload == nullptr && mCurrentInstall == nullptr && mCurrentUninstall == nullptr
                             && GetNewlyAcquired().isEmpty();

    if (rebuildView)
    {
        BuildCurrentView();
        SortCurrentView();
    }

    startThread();
    logLibrary ("ProductsManager::ScanProducts() - exit");
    return rebuildView;
}

VaskelProduct* ProductsManager::GetOrCreateProduct (ProductRecord& record, bool isNew, bool queueInstall)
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

        if (! created->SetRecord (record) && record.not_sold_individually)
            return nullptr;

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

    if (queueInstall && product->IsBound (false))
        AddProductToInstall (product, 0);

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
    for (auto& product : GetProducts())
        if (product->IsBound (false))
            product->TakeScanned();
}
