#pragma once

#include "catalog/ProductRecord.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>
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
    than every dated one. There is no tie-break: equal keys may come out either way.
    Record is a ProductRecord, or anything else with its name, priceInUSCents and publishedDate
    (ProductSortKeys). */
template <typename Record>
bool GoesBefore (int order, const Record& a, const Record& b)
{
    switch (order)
    {
        case nameAToZ:       return a.name.compareNatural (b.name, false) < 0;
        case nameZToA:       return b.name.compareNatural (a.name, false) < 0;
        case priceLowToHigh: return a.priceInUSCents < b.priceInUSCents;
        case priceHighToLow: return a.priceInUSCents > b.priceInUSCents;
        case newestFirst:    return a.publishedDate > b.publishedDate;
        case oldestFirst:    return a.publishedDate < b.publishedDate;
        default:             return false;
    }
}
} // namespace ProductSortOrders

/** The fields of a catalog record that the sort orders compare, copied without the rest of the
    record: a view's sort copies them for every product it holds. */
struct ProductSortKeys
{
    juce::String name;
    int priceInUSCents = 0;
    juce::Time publishedDate;
    bool bOwnedByUser = false;
};

/** Sorts the products of a view by an order number.

    Item is whatever the view holds (a product pointer, for instance); recordOf gives an item's
    catalog record (a ProductRecord, or its ProductSortKeys) for orders 1 to 6, read without the
    product's lock. The comparisons of the other
    orders are registered by their owner and return a negative number when a goes first. An order
    number without a comparison leaves the items as they are. The sort is not stable. */
template <typename Item, typename Record = ProductRecord>
class ProductSorter
{
public:
    /** Fewer items than this per thread are sorted by one thread. */
    static constexpr size_t minItemsPerSortThread = 1024;

    using RecordOf = std::function<const Record& (const Item&)>;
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

    /** Sorts [begin, end) by the order. threads above 1 lets a long range be sorted on up to that
        many threads, with the same result: the comparisons then run on several threads at once,
        but each item is compared by one thread at a time (see MergeSort). */
    template <typename Iterator>
    void Sort (Iterator begin, Iterator end, int order, int threads = 1) const
    {
        if (ProductSortOrders::IsRecordOrder (order))
        {
            MergeSort (begin, end, [&] (const Item& a, const Item& b)
            {
                return ProductSortOrders::GoesBefore (order, recordOf (a), recordOf (b));
            }, threads);
        }
        else if (auto found = comparisons.find (order); found != comparisons.end())
        {
            auto& compare = found->second;
            MergeSort (begin, end, [&] (const Item& a, const Item& b) { return compare (a, b) < 0; }, threads);
        }
    }

    template <typename Container>
    void Sort (Container& items, int order, int threads = 1) const
    {
        Sort (items.begin(), items.end(), order, threads);
    }

    /** A bottom-up merge sort: every step moves items between the range and a buffer of the same
        size by index, so no answer of goesBefore can make it leave either.

        With threads, the first steps run on blocks of a power-of-two size side by side: a step
        narrower than a block never merges across a block's edge, so each block goes through the
        very merges the whole range would, and the wider steps then run on the calling thread. */
    template <typename Iterator, typename Less>
    static void MergeSort (Iterator begin, Iterator end, Less&& goesBefore, int threads = 1)
    {
        using Value = typename std::iterator_traits<Iterator>::value_type;
        std::vector<Value> first (std::make_move_iterator (begin), std::make_move_iterator (end));
        std::vector<Value> second (first.size());
        std::vector<Value>* buffers[] = { &first, &second };
        const auto size = first.size();

        // Merges the runs of the given width within [lo, hi) from one buffer into the other; lo is
        // a multiple of twice the width.
        auto step = [&] (size_t width, int pass, size_t lo, size_t hi)
        {
            auto& from = *buffers[pass % 2];
            auto& to = *buffers[(pass + 1) % 2];

            for (size_t left = lo; left < hi; left += 2 * width)
            {
                auto middle = std::min (left + width, hi);
                auto right = std::min (left + 2 * width, hi);
                size_t i = left, j = middle, k = left;

                while (i < middle && j < right)
                    to[k++] = goesBefore (from[j], from[i]) ? std::move (from[j++]) : std::move (from[i++]);

                while (i < middle)  to[k++] = std::move (from[i++]);
                while (j < right)   to[k++] = std::move (from[j++]);
            }
        };

        size_t width = 1;
        int pass = 0;

        if (threads > 1 && size >= minItemsPerSortThread * 2)
        {
            size_t block = 1;

            while (block * (size_t) threads < size || block < minItemsPerSortThread)
                block *= 2;

            auto sortBlock = [&] (size_t lo)
            {
                int blockPass = 0;

                for (size_t w = 1; w < block; w *= 2)
                    step (w, blockPass++, lo, std::min (lo + block, size));
            };

            std::vector<std::thread> helpers;

            for (size_t lo = block; lo < size; lo += block)
            {
                try
                {
                    helpers.emplace_back (sortBlock, lo);
                }
                catch (const std::system_error&)
                {
                    sortBlock (lo);     // no thread to be had: this one does it
                }
            }

            sortBlock (0);

            for (auto& helper : helpers)
                helper.join();

            for (; width < block; width *= 2)
                ++pass;
        }

        for (; width < size; width *= 2)
            step (width, pass++, 0, size);

        auto& sorted = *buffers[pass % 2];
        std::move (sorted.begin(), sorted.end(), begin);
    }

private:
    RecordOf recordOf;
    std::map<int, Comparison> comparisons;
};
