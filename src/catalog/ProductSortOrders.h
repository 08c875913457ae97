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

/** a.compareNatural (b, false), the order of names, faster: two names of ASCII characters alone
    are compared by the same steps with ASCII's classes of characters (those of the C locale, which
    the program keeps); any other pair goes to JUCE. */
int CompareNames (const juce::String& a, const juce::String& b) noexcept;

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
        case nameAToZ:       return CompareNames (a.name, b.name) < 0;
        case nameZToA:       return CompareNames (b.name, a.name) < 0;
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
        size by index, so no answer of goesBefore can make it leave either. It is stable: of two
        items that neither goes before, the earlier stays first.

        With threads, the first steps run on blocks of a power-of-two size side by side: a step
        narrower than a block never merges across a block's edge, so each block goes through the
        very merges the whole range would. Each wider merge is then cut into up to that many
        pieces, merged side by side: a piece starts where the one-thread merge would have put
        that output position (found by a binary search on the calling thread before the pieces
        start), so for an order that is consistent the result is the same. */
    template <typename Iterator, typename Less>
    static void MergeSort (Iterator begin, Iterator end, Less&& goesBefore, int threads = 1)
    {
        using Value = typename std::iterator_traits<Iterator>::value_type;
        std::vector<Value> first (std::make_move_iterator (begin), std::make_move_iterator (end));
        std::vector<Value> second (first.size());
        std::vector<Value>* buffers[] = { &first, &second };
        const auto size = first.size();

        // Merges from[i, middle) and from[j, right) into to[k...).
        auto merge = [&] (std::vector<Value>& from, std::vector<Value>& to, size_t i, size_t middle, size_t j, size_t right, size_t k)
        {
            while (i < middle && j < right)
                to[k++] = goesBefore (from[j], from[i]) ? std::move (from[j++]) : std::move (from[i++]);

            while (i < middle)  to[k++] = std::move (from[i++]);
            while (j < right)   to[k++] = std::move (from[j++]);
        };

        // Merges the runs of the given width within [lo, hi) from one buffer into the other; lo is
        // a multiple of twice the width.
        auto step = [&] (size_t width, int pass, size_t lo, size_t hi)
        {
            auto& from = *buffers[pass % 2];
            auto& to = *buffers[(pass + 1) % 2];

            for (size_t left = lo; left < hi; left += 2 * width)
                merge (from, to, left, std::min (left + width, hi), std::min (left + width, hi), std::min (left + 2 * width, hi), left);
        };

        // Runs the jobs, the first on this thread and each other on a thread of its own.
        auto runSideBySide = [] (std::vector<std::function<void()>>& jobs)
        {
            std::vector<std::thread> helpers;

            for (size_t i = 1; i < jobs.size(); ++i)
            {
                try
                {
                    helpers.emplace_back (jobs[i]);
                }
                catch (const std::system_error&)
                {
                    jobs[i]();     // no thread to be had: this one does it
                }
            }

            if (! jobs.empty())
                jobs[0]();

            for (auto& helper : helpers)
                helper.join();
        };

        size_t width = 1;
        int pass = 0;
        const bool sideBySide = threads > 1 && size >= minItemsPerSortThread * 2;

        if (sideBySide)
        {
            size_t block = 1;

            while (block * (size_t) threads < size || block < minItemsPerSortThread)
                block *= 2;

            std::vector<std::function<void()>> jobs;

            for (size_t lo = 0; lo < size; lo += block)
            {
                jobs.push_back ([&, lo]
                {
                    int blockPass = 0;

                    for (size_t w = 1; w < block; w *= 2)
                        step (w, blockPass++, lo, std::min (lo + block, size));
                });
            }

            runSideBySide (jobs);

            for (; width < block; width *= 2)
                ++pass;
        }

        for (; width < size; width *= 2, ++pass)
        {
            if (! sideBySide)
            {
                step (width, pass, 0, size);
                continue;
            }

            auto& from = *buffers[pass % 2];
            auto& to = *buffers[(pass + 1) % 2];
            std::vector<std::function<void()>> jobs;

            for (size_t left = 0; left < size; left += 2 * width)
            {
                const auto middle = std::min (left + width, size), right = std::min (left + 2 * width, size);
                const auto length = right - left;
                const auto pieces = std::clamp (length / minItemsPerSortThread, (size_t) 1, (size_t) threads);

                // How many of the first k outputs of this merge come from the left run.
                auto fromLeft = [&] (size_t k)
                {
                    const auto numLeft = middle - left, numRight = right - middle;
                    size_t low = k > numRight ? k - numRight : 0, high = std::min (k, numLeft);

                    while (low < high)
                    {
                        auto i = low + (high - low) / 2;
                        auto j = k - i;

                        // Unless right[j - 1] goes before left[i], the merge puts left[i] out
                        // first: more of the first k come from the left run.
                        if (j > 0 && ! goesBefore (from[middle + j - 1], from[left + i]))
                            low = i + 1;
                        else
                            high = i;
                    }

                    return low;
                };

                std::vector<size_t> cuts { 0 };

                for (size_t piece = 1; piece < pieces; ++piece)
                    cuts.push_back (fromLeft (length * piece / pieces));

                for (size_t piece = 0; piece < pieces; ++piece)
                {
                    const auto k = length * piece / pieces, nextK = length * (piece + 1) / pieces;
                    const auto i = cuts[piece], nextI = piece + 1 < pieces ? cuts[piece + 1] : middle - left;
                    const auto j = k - i, nextJ = nextK - nextI;

                    jobs.push_back ([&, left, middle, i, nextI, j, nextJ, k]
                    {
                        merge (from, to, left + i, left + nextI, middle + j, middle + nextJ, left + k);
                    });
                }
            }

            runSideBySide (jobs);
        }

        auto& sorted = *buffers[pass % 2];
        std::move (sorted.begin(), sorted.end(), begin);
    }

private:
    RecordOf recordOf;
    std::map<int, Comparison> comparisons;
};
