/*
 * Chooses, orders and publishes the products on show, held in mCurrentView. BuildView picks the
 * products for a view number and SortItems orders them. The result is published directly by
 * BuildCurrentView and SortCurrentView, from freshly loaded entries by ShowLoadedView, or from a
 * background task by RebuildCurrentViewSoon. These paths share viewGeneration, which each of them
 * raises so that an overtaken background result is dropped. The search text narrows only the copy
 * that GetFilteredView returns.
 */
#include "products/ProductsManager.h"

#include "catalog/ProductSortOrders.h"
#include "products/ProductComparators.h"

#include <algorithm>
#include <thread>

namespace
{
// Any number outside these four counts as a store view, both for IsStoreView and for the choice of
// sort order.
bool isLibraryView (int view)
{
    return view == 1 || view == 3 || view == 4 || view == 5;
}

// hardware_concurrency may return 0 when the count is unknown; the limit turns that into 1, and 16
// into 4.
int sortThreads()
{
    return juce::jlimit (1, 4, (int) std::thread::hardware_concurrency());
}

bool isRunningOrQueued (int stage)
{
    return stage == CP_WAITING_TO_DOWNLOAD || stage == CP_DOWNLOADING || stage == CP_WAITING_TO_INSTALL || stage == CP_INSTALLING;
}
} // namespace

// Leaves the products in the order BuildView found them, so SortCurrentView has to follow. The
// view is built before the lock is taken, which is then held only for the exchange.
void ProductsManager::BuildCurrentView()
{
    ++viewGeneration;
    auto built = BuildView (GetProducts(), mView);
    const juce::ScopedLock sl (mCurrentView.getLock());
    mCurrentView.clearQuick();
    mCurrentView.addArray (built);
}

// Also runs on the background task, so it takes the view as an argument instead of reading mView.
// The returned pointers own nothing: the caller keeps the products alive.
juce::Array<VaskelProduct*> ProductsManager::BuildView (const juce::ReferenceCountedArray<VaskelProduct>& products, int view) const
{
    juce::Array<VaskelProduct*> built;

    if (view == 7 || view == 8)
    {
        juce::Array<ProductRecord> selected;

        for (auto& product : products)
            selected.add (product->GetProductRecord());

        CatalogFilter required;
        required.useNotSoldIndividually = true;
        required.notSoldIndividually = false;

        // View 8 narrows view 7 further, to items on sale with a price; a price of 0 falls below
        // the minimum of 1.
        if (view == 8)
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

        for (auto& record : selected)
            if (auto* product = FindProduct (record.productID))
                built.add (product);

        return built;
    }

    // The library views test each product as it comes, in the list's order.
    juce::Array<VaskelProduct*> selected;

    for (auto& product : products)
    {
        const auto keys = product->GetViewKeys();

        // The update and the stage are passed as calls so that they are asked for only where
        // needed: views 1, 3 and 4 use neither.
        if (IsInLibraryView (view, keys, [&] { return product->GetShownInstall().hasUpdate; }, [&] { return (int) product->GetStage(); }))
            selected.add (FindProduct (keys.productID));
    }

    // FindProduct gives null for a product that has left the list since it was copied.
    selected.removeAllInstancesOf (nullptr);
    return selected;
}

bool ProductsManager::IsInLibraryView (int view, const VaskelProduct::ViewKeys& keys,
                                       const std::function<bool()>& hasUpdate, const std::function<int()>& stage)
{
    if (! keys.bundle)
        return false;

    // The update is asked for last, after the keys already at hand. A bundle in a running or
    // queued stage is listed even if it is not owned or not bound, so a first download shows up
    // here too.
    if (view == 5)
        return (keys.bound && keys.shownInstalled && keys.owned && hasUpdate()) || isRunningOrQueued (stage());

    // Installed or owned is enough. A bound effect that is installed but not owned appears in
    // views 1 and 4.
    if (view == 1 || view == 3 || view == 4)
        return keys.bound && (keys.shownInstalled || keys.owned) && (view == 1 || (view == 3 ? keys.instrument : keys.effect));

    return false;
}

// Returns false when the entries can't serve the present view. Each such return comes before
// mCurrentView or viewGeneration is touched, so the old view stays as it was.
bool ProductsManager::ShowLoadedView (const std::vector<const LoadedEntry*>& added)
{
    if (mView == 7 || mView == 8)
        return false;   // the store views filter whole catalog records

    std::vector<const ProductSortItem*> items;
    items.reserve (added.size());

    for (auto* entry : added)
    {
        if (! entry->sortItem)
            return false;

        auto& item = *entry->sortItem;

        if (! IsInLibraryView (mView, entry->viewKeys, [&] { return item.HasUpdate(); }, [&] { return item.GetStage(); }))
            continue;

        auto* product = FindProduct (entry->viewKeys.productID);

        if (product == nullptr)
            continue;

        // The list holds another object under this id, so the sort item would put the wrong one on
        // show.
        if (product != entry->product.get())
            return false;

        items.push_back (&item);
    }

    // The result is not needed: with an order the sorter doesn't know, the items are shown in the
    // order they were collected.
    SortItems (items, GetSortOrder(), sortThreads());

    ++viewGeneration;
    const juce::ScopedLock sl (mCurrentView.getLock());
    mCurrentView.clearQuick();
    mCurrentView.ensureStorageAllocated ((int) items.size());

    for (auto* item : items)
        mCurrentView.add (item->product);

    return true;
}

void ProductsManager::SortProducts (juce::Array<VaskelProduct*>& products, int order)
{
    std::vector<ProductSortItem> items;
    items.reserve ((size_t) products.size());

    for (auto* product : products)
        items.emplace_back (product, product->GetSortKeys());

    std::vector<const ProductSortItem*> sorted;
    sorted.reserve (items.size());

    // Addresses are taken only after items is completely filled, since growing the vector would
    // move its elements and leave these pointers dangling.
    for (auto& item : items)
        sorted.push_back (&item);

    // An item's states are read once and kept in it: each item is compared on one thread only.
    if (! SortItems (sorted, order, sortThreads()))
        return;

    for (size_t i = 0; i < sorted.size(); ++i)
        products.set ((int) i, sorted[i]->product);
}

// Returns false and leaves the items untouched if the order has no comparison. The items must
// outlive the call, as only pointers to them are sorted.
bool ProductsManager::SortItems (std::vector<const ProductSortItem*>& items, int order, int threads)
{
    // The merge sort moves what it sorts between two buffers at every step: pointers, not records.
    using Item = const ProductSortItem*;
    ProductSorter<Item, ProductSortKeys> sorter ([] (const Item& item) -> const ProductSortKeys& { return item->record; });

    // Turns a comparison of two items into one of two pointers. The function pointer is captured
    // by value, so the result stays valid after this helper returns.
    auto through = [] (int (*compare) (const ProductSortItem&, const ProductSortItem&))
    {
        return [compare] (const Item& a, const Item& b) { return compare (*a, *b); };
    };

    // These orders compare whole sort items, where the sorter's own key access reaches only their
    // record.
    sorter.SetComparison (7, through (InCartSortComparator::compareElements));
    sorter.SetComparison (9, through (HasUpdateSortComparator::compareElements));
    sorter.SetComparison (10, through (UpdatesSortComparator::compareElements));
    sorter.SetComparison (11, through (UninstallSortComparator::compareElements));
    sorter.SetComparison (12, through (InstalledSortComparator::compareElements));
    sorter.SetComparison (13, through (NotInstalledFirstComparator::compareElements));

    if (! sorter.HasOrder (order))
        return false;

    sorter.Sort (items, order, threads);
    return true;
}

// The lock is held from the copy to the write-back, so the view can't gain or lose a product while
// it is sorted.
void ProductsManager::SortCurrentView()
{
    ++viewGeneration;
    const juce::ScopedLock sl (mCurrentView.getLock());

    juce::Array<VaskelProduct*> products;
    products.addArray (mCurrentView);
    SortProducts (products, GetSortOrder());

    // The same products in another order: their pointers go back in place, so that no product's
    // count is touched (thousands of them, each on its own cache line).
    jassert (products.size() == mCurrentView.size());
    std::copy (products.begin(), products.end(), mCurrentView.begin());
}

void ProductsManager::RebuildCurrentViewSoon()
{
    // If this request gets generation 5 and SetView then builds and sorts, the count stands at 7
    // and the late result is dropped. The view and order are captured below for the same reason:
    // the task works on what was current at the request.
    const auto generation = ++viewGeneration;
    juce::WeakReference<ProductsManager> self (this);

    // The task keeps the products alive and hands them on to the message thread, where the last
    // reference to a product may go (a product leaves its listeners there); a task the destructor
    // drops unrun goes on the message thread too. The destructor waits for a running task, so the
    // manager outlives every call the task makes into it.
    viewBuilder.post ([this, self, generation, products = GetProducts(), view = mView, order = GetSortOrder()]() mutable
    {
        auto built = BuildView (products, view);
        SortProducts (built, order);

        // The pointers in built are good only while products travels with them, until mCurrentView
        // holds the products itself.
        juce::MessageManager::callAsync ([self, generation, products = std::move (products), built]
        {
            // A view built or sorted on the message thread since the request is newer than this.
            auto* manager = self.get();

            if (manager == nullptr || generation != manager->viewGeneration)
                return;

            {
                const juce::ScopedLock sl (manager->mCurrentView.getLock());
                manager->mCurrentView.clearQuick();
                manager->mCurrentView.addArray (built);
            }

            manager->sendActionMessage ("PM_LIBRARY_UPDATED");
        });
    });
}

// Choosing the present view again does nothing, not even a rebuild. Otherwise mView changes first,
// because both the build and the sort order read it.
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

// Library and store views each keep their own order: one set in view 3 also holds in view 1, but
// not in view 7. The contents don't depend on the order, so sorting again is enough.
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

// The copy lets callers walk the view without holding its lock, but its plain pointers don't keep
// the products alive.
juce::Array<VaskelProduct*> ProductsManager::GetCurrentView() const
{
    const juce::ScopedLock sl (mCurrentView.getLock());
    juce::Array<VaskelProduct*> copy;
    copy.addArray (mCurrentView);
    return copy;
}

// Keeps the view's order. Case is ignored and the text may stand anywhere in the name, so "syn"
// finds "MySynth"; an empty text lets every product through.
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
