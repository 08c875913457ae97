#pragma once

#include "catalog/ProductRecord.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

/** The sort orders of the product views, by the number the views store.

    Orders 1 to 6 compare the products' catalog records and live here. The others compare install
    and cart states that only the products manager knows; it registers their comparisons with a
    ProductSorter. */
namespace ProductSortOrders
{
enum Order
{
    nameAToZ = 1,
    nameZToA = 2,
    priceLowToHigh = 3,
    priceHighToLow = 4,
    newestFirst = 5,
    oldestFirst = 6,
    inCartFirst = 7,
    withUpdateFirst = 9,
    currentActivityFirst = 10,
    uninstallingFirst = 11,
    installedFirst = 12,
    notInstalledFirst = 13
};

/** Whether the order compares records alone (1 to 6). */
bool IsRecordOrder (int order) noexcept;

/** The less-than of a record order: a goes before b. False for any other order number.
    Names compare in natural order ignoring case; a product without a publication time is older
    than every dated one. There is no tie-break: equal keys may come out either way. */
bool GoesBefore (int order, const ProductRecord& a, const ProductRecord& b);
} // namespace ProductSortOrders

/** Sorts the products of a view by an order number.

    Item is whatever the view holds (a product pointer, for instance); recordOf gives an item's
    catalog record for orders 1 to 6, read without the product's lock. The comparisons of the other
    orders are registered by their owner and return a negative number when a goes first. An order
    number without a comparison leaves the items as they are. The sort is not stable. */
template <typename Item>
class ProductSorter
{
public:
    using RecordOf = std::function<const ProductRecord& (const Item&)>;
    using Comparison = std::function<int (const Item&, const Item&)>;

    explicit ProductSorter (RecordOf recordOfItem) : recordOf (std::move (recordOfItem)) {}

    /** Adds or replaces the comparison of an order that is not a record order. */
    void SetComparison (int order, Comparison comparison)
    {
        jassert (! ProductSortOrders::IsRecordOrder (order));
        comparisons[order] = std::move (comparison);
    }

    bool HasOrder (int order) const
    {
        return ProductSortOrders::IsRecordOrder (order) || comparisons.count (order) != 0;
    }

    template <typename Iterator>
    void Sort (Iterator begin, Iterator end, int order) const
    {
        if (ProductSortOrders::IsRecordOrder (order))
        {
            MergeSort (begin, end, [&] (const Item& a, const Item& b)
            {
                return ProductSortOrders::GoesBefore (order, recordOf (a), recordOf (b));
            });
        }
        else if (auto found = comparisons.find (order); found != comparisons.end())
        {
            auto& compare = found->second;
            MergeSort (begin, end, [&] (const Item& a, const Item& b) { return compare (a, b) < 0; });
        }
    }

    template <typename Container>
    void Sort (Container& items, int order) const
    {
        Sort (items.begin(), items.end(), order);
    }

    /** A bottom-up merge sort: every step moves items between the range and a buffer of the same
        size by index, so no answer of goesBefore can make it leave either. */
    template <typename Iterator, typename Less>
    static void MergeSort (Iterator begin, Iterator end, Less&& goesBefore)
    {
        using Value = typename std::iterator_traits<Iterator>::value_type;
        std::vector<Value> from (std::make_move_iterator (begin), std::make_move_iterator (end));
        std::vector<Value> to (from.size());
        const auto size = from.size();

        for (size_t width = 1; width < size; width *= 2)
        {
            for (size_t left = 0; left < size; left += 2 * width)
            {
                auto middle = std::min (left + width, size);
                auto right = std::min (left + 2 * width, size);
                size_t i = left, j = middle, k = left;

                while (i < middle && j < right)
                    to[k++] = goesBefore (from[j], from[i]) ? std::move (from[j++]) : std::move (from[i++]);

                while (i < middle)  to[k++] = std::move (from[i++]);
                while (j < right)   to[k++] = std::move (from[j++]);
            }

            std::swap (from, to);
        }

        std::move (from.begin(), from.end(), begin);
    }

private:
    RecordOf recordOf;
    std::map<int, Comparison> comparisons;
};
