#include "products/ProductsManager.h"

#include "catalog/ProductSortOrders.h"
#include "products/ProductComparators.h"

namespace
{
bool isLibraryView (int view)
{
    return view == 1 || view == 3 || view == 4 || view == 5;
}

bool isRunningOrQueued (int stage)
{
    return stage == CP_WAITING_TO_DOWNLOAD || stage == CP_DOWNLOADING || stage == CP_WAITING_TO_INSTALL || stage == CP_INSTALLING;
}
} // namespace

void ProductsManager::BuildCurrentView()
{
    mCurrentView.clear();

    juce::Array<ProductRecord> records;
    juce::Array<VaskelProduct*> owners;

    for (auto& product : GetProducts())
    {
        records.add (product->GetProductRecord());
        owners.add (product);
    }

    juce::Array<ProductRecord> selected;

    if (mView == 7 || mView == 8)
    {
        selected = records;

        CatalogFilter required;
        required.useNotSoldIndividually = true;
        required.notSoldIndividually = false;

        if (mView == 8)
        {
            required.useOnSale = true;
            required.onSale = true;
            required.usePrice = true;
            required.minPrice = 1;
            required.maxPrice = 100000000;
        }

        Catalog::FilterProducts (selected, required);

        CatalogFilter notOwned;
        notOwned.useOwned = true;
        notOwned.owned = false;
        Catalog::FilterProducts (selected, notOwned);
    }
    else
    {
        for (int i = 0; i < records.size(); ++i)
        {
            auto& record = records.getReference (i);
            auto* product = owners[i];

            if (record.productType != "bundles")
                continue;

            bool wanted = false;
            auto bound = product->IsBound (false);

            if (mView == 5)
                wanted = (bound && product->IsInstalled() && record.bOwnedByUser && product->HasUpdate())
                         || isRunningOrQueued (product->GetStage());
            else if (mView == 1 || mView == 3 || mView == 4)
                wanted = bound && (product->IsInstalled() || record.bOwnedByUser)
                         && (mView == 1 || record.category == (mView == 3 ? "Instruments" : "Effects"));

            if (wanted)
                selected.add (record);
        }
    }

    for (auto& record : selected)
        if (auto* product = FindProduct (record.productID))
            mCurrentView.add (product);
}

void ProductsManager::SortProducts (juce::Array<VaskelProduct*>& products, int order)
{
    std::vector<ProductSortItem> items;
    items.reserve ((size_t) products.size());

    for (auto* product : products)
        items.push_back ({ product, product->GetProductRecord() });

    ProductSorter<ProductSortItem> sorter ([] (const ProductSortItem& item) -> const ProductRecord& { return item.record; });
    sorter.SetComparison (7, InCartSortComparator::compareElements);
    sorter.SetComparison (9, HasUpdateSortComparator::compareElements);
    sorter.SetComparison (10, UpdatesSortComparator::compareElements);
    sorter.SetComparison (11, UninstallSortComparator::compareElements);
    sorter.SetComparison (12, InstalledSortComparator::compareElements);
    sorter.SetComparison (13, NotInstalledFirstComparator::compareElements);

    if (! sorter.HasOrder (order))
        return;

    sorter.Sort (items, order);

    for (size_t i = 0; i < items.size(); ++i)
        products.set ((int) i, items[i].product);
}

void ProductsManager::SortCurrentView()
{
    const juce::ScopedLock sl (mCurrentView.getLock());

    juce::Array<VaskelProduct*> products;
    products.addArray (mCurrentView);
    SortProducts (products, GetSortOrder());
    mCurrentView.clearQuick();
    mCurrentView.addArray (products);
}

void ProductsManager::SetView (int view)
{
    if (view == mView)
        return;

    mView = view;
    BuildCurrentView();
    SortCurrentView();
    sendActionMessage ("PM_PRODUCT_VIEW_CHANGED");
}

int ProductsManager::GetSortOrder() const
{
    return isLibraryView (mView) ? mLibrarySortOrder : mStoreSortOrder;
}

void ProductsManager::SetSortOrder (int order)
{
    if (order == GetSortOrder())
        return;

    (isLibraryView (mView) ? mLibrarySortOrder : mStoreSortOrder) = order;
    SortCurrentView();
    sendActionMessage ("PM_PRODUCT_VIEW_CHANGED");
}

void ProductsManager::SetSearchText (const juce::String& text)
{
    if (text == mSearchText)
        return;

    mSearchText = text;
    sendActionMessage ("PM_SEARCH_CHANGED");
}

juce::Array<VaskelProduct*> ProductsManager::GetCurrentView() const
{
    const juce::ScopedLock sl (mCurrentView.getLock());
    juce::Array<VaskelProduct*> copy;
    copy.addArray (mCurrentView);
    return copy;
}

juce::Array<VaskelProduct*> ProductsManager::GetFilteredView() const
{
    juce::Array<VaskelProduct*> filtered;

    for (auto* product : GetCurrentView())
        if (mSearchText.isEmpty() || product->GetName().containsIgnoreCase (mSearchText))
            filtered.add (product);

    return filtered;
}

bool ProductsManager::IsStoreView() const
{
    return ! isLibraryView (mView);
}
