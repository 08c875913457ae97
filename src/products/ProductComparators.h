#pragma once

#include "catalog/ProductSortOrders.h"
#include "products/VaskelProduct.h"

#include <optional>

/** A product as the sort sees it: the product, and a copy of the fields of its catalog record
    that the orders compare (VaskelProduct::GetSortKeys: a comparison that reads another field
    must be added to ProductSortKeys), taken when the sort began. What the product itself says (its
    stage, the cart, bound, and what the window shows of its installed files: installed, the update
    test and the install time) is asked once per item, when a comparison first needs it: a sort
    makes about n log n comparisons, each answer takes the product's lock, and one answer per item
    keeps the order consistent while a scan changes stages. The installed files count as the window
    shows them (VaskelProduct::GetShownInstall): until detection answers, as the last run knew
    them, so that its answer moves a product only when something changed. */
struct ProductSortItem
{
    ProductSortItem() = default;
    ProductSortItem (VaskelProduct* p, ProductSortKeys r) : product (p), record (std::move (r)) {}

    /** Asks the product now for every state the library's orders compare (all but the cart), so
        that a thread that prepares items leaves the sort only comparisons. */
    void AskStates() const;

    int GetStage() const;
    bool IsInCart() const;
    bool HasUpdate() const;
    bool IsInstalled() const;
    bool IsBound() const;
    juce::int64 InstallTime() const;

    VaskelProduct* product = nullptr;
    ProductSortKeys record;

private:
    const VaskelProduct::ShownInstall& Shown() const;

    mutable std::optional<int> stage;
    mutable std::optional<bool> inCart, bound;
    mutable std::optional<VaskelProduct::ShownInstall> shown;
};

/** The comparisons of the orders that read install and cart states. Each returns a negative
    number when a goes first, a positive one when b does, 0 for no preference. */
struct InCartSortComparator        { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct HasUpdateSortComparator     { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct UpdatesSortComparator       { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct UninstallSortComparator     { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct InstalledSortComparator     { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct NotInstalledFirstComparator { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
