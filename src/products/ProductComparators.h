#pragma once

#include "products/VaskelProduct.h"

/** A product as the sort sees it: the product, and a copy of its catalog record taken when the
    sort began (names, prices and dates do not change while a view is sorted; stages do, and are
    read from the product at every test). */
struct ProductSortItem
{
    VaskelProduct* product = nullptr;
    ProductRecord record;
};

/** The comparisons of the orders that read install and cart states. Each returns a negative
    number when a goes first, a positive one when b does, 0 for no preference. */
struct InCartSortComparator        { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct HasUpdateSortComparator     { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct UpdatesSortComparator       { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct UninstallSortComparator     { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct InstalledSortComparator     { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
struct NotInstalledFirstComparator { static int compareElements (const ProductSortItem& a, const ProductSortItem& b); };
