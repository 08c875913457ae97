/*
 * Sorts views, which are vectors of pointers to products, and checks the order that comes out. A
 * ProductSorter gets from an item to its record through the function that makeSorter() hands it;
 * names, prices and dates are then compared by built-in rules, while other orders need a
 * comparison set by their owner. The products themselves stay where they are, so they must outlive
 * the views. The last two tests compare a fast path with a plain one: several threads against one,
 * and CompareNames against JUCE's natural comparison.
 */
#include "catalog/ProductSortOrders.h"

#include "JucePrinters.h"

#include <gtest/gtest.h>

namespace
{
/** Stands in for a product of the products manager: something that holds its own record. */
struct Product
{
    ProductRecord record;
    // Not part of the record, so an order that depends on it cannot be built from records alone.
    bool inCart = false;
};

using Sorter = ProductSorter<const Product*>;

// The return type is spelled out because a lambda would otherwise deduce a value and copy the
// record. The reference stays valid as long as the product does.
Sorter makeSorter()
{
    return Sorter ([] (const Product* const& p) -> const ProductRecord& { return p->record; });
}

// A published time of 0 means undated, which is also the default.
Product named (const char* name, int cents = 0, juce::int64 published = 0)
{
    Product p;
    p.record.name = name;
    p.record.priceInUSCents = cents;
    p.record.publishedDate = juce::Time (published);
    return p;
}

juce::StringArray namesOf (const std::vector<const Product*>& view)
{
    juce::StringArray names;

    for (auto* p : view)
        names.add (p->record.name);

    return names;
}
} // namespace

TEST (SortOrders, NamesPricesAndDates)
{
    // The LL matters: a year is 31,536,000,000 milliseconds, which overflows a 32-bit int.
    const auto lastYear = juce::Time::getCurrentTime().toMilliseconds() - 365LL * 24 * 3600 * 1000;
    const auto today = juce::Time::getCurrentTime().toMilliseconds();

    // Prices and dates are all distinct, so each order has one right answer, whatever the previous
    // sort left behind. "apple" is just one millisecond newer than "Item 10".
    Product products[] = { named ("Item 10", 500, lastYear), named ("Banana", 0, 0), named ("Item 2", 1500, today),
                           named ("apple", 700, lastYear + 1) };
    std::vector<const Product*> view;

    for (auto& p : products)
        view.push_back (&p);

    auto sorter = makeSorter();

    sorter.Sort (view, ProductSortOrders::nameAToZ);
    // Case is ignored and digits compare as a number, so "apple" precedes "Banana" and 2 precedes
    // 10.
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "apple", "Banana", "Item 2", "Item 10" }));

    sorter.Sort (view, ProductSortOrders::nameZToA);
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "Item 10", "Item 2", "Banana", "apple" }));

    sorter.Sort (view, ProductSortOrders::priceLowToHigh);
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "Banana", "Item 10", "apple", "Item 2" }));

    sorter.Sort (view, ProductSortOrders::priceHighToLow);
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "Item 2", "apple", "Item 10", "Banana" }));

    sorter.Sort (view, ProductSortOrders::newestFirst);
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "Item 2", "apple", "Item 10", "Banana" })) << "undated last";

    sorter.Sort (view, ProductSortOrders::oldestFirst);
    // An undated product counts as the oldest: it leads here and comes last in newestFirst.
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "Banana", "Item 10", "apple", "Item 2" }));
}

TEST (SortOrders, EqualKeysAndEmptyNames)
{
    // Equal prices must give false in both directions. A comparison that said true both ways would
    // break the strict ordering that sorting relies on.
    EXPECT_FALSE (ProductSortOrders::GoesBefore (ProductSortOrders::priceLowToHigh, named ("a", 5).record, named ("b", 5).record));
    EXPECT_FALSE (ProductSortOrders::GoesBefore (ProductSortOrders::priceLowToHigh, named ("b", 5).record, named ("a", 5).record));
    EXPECT_TRUE (ProductSortOrders::GoesBefore (ProductSortOrders::nameAToZ, named ("").record, named ("a").record));

    Product products[] = { named ("x", 5), named ("y", 1), named ("z", 5) };
    std::vector<const Product*> view { &products[0], &products[1], &products[2] };
    makeSorter().Sort (view, ProductSortOrders::priceLowToHigh);
    EXPECT_EQ (view[0]->record.name, "y");
    // Prices are checked instead of names, so this test does not fix the order of "x" and "z".
    EXPECT_EQ (view[1]->record.priceInUSCents, 5);
    EXPECT_EQ (view[2]->record.priceInUSCents, 5);
}

TEST (SortOrders, OtherOrdersComeFromTheirOwner)
{
    Product products[] = { named ("b"), named ("a"), named ("c") };
    products[2].inCart = true;
    std::vector<const Product*> view { &products[0], &products[1], &products[2] };
    auto sorter = makeSorter();

    EXPECT_FALSE (sorter.HasOrder (ProductSortOrders::inCartFirst));
    sorter.Sort (view, ProductSortOrders::inCartFirst);
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "b", "a", "c" })) << "no comparison yet: unchanged";

    // The result is negative, zero or positive, like that of compareNatural. The cart decides
    // first and the name only breaks ties, so "c" leads and "a" and "b" follow.
    sorter.SetComparison (ProductSortOrders::inCartFirst, [] (const Product* const& a, const Product* const& b)
    {
        if (a->inCart != b->inCart)
            return a->inCart ? -1 : 1;

        return a->record.name.compareNatural (b->record.name);
    });

    EXPECT_TRUE (sorter.HasOrder (ProductSortOrders::inCartFirst));
    sorter.Sort (view, ProductSortOrders::inCartFirst);
    EXPECT_EQ (namesOf (view), juce::StringArray ({ "c", "a", "b" }));

    // Starting from a sorted view shows that an unknown order does not fall back on another one,
    // which would move "c".
    for (int unknown : { 0, 8, 14, -1 })
    {
        sorter.Sort (view, unknown);
        EXPECT_EQ (namesOf (view), juce::StringArray ({ "c", "a", "b" })) << unknown;
    }

    // A view of one product or none is left alone by every order.
    std::vector<const Product*> one { &products[0] }, none;

    for (int order = 0; order <= 13; ++order)
    {
        sorter.Sort (one, order);
        sorter.Sort (none, order);
        EXPECT_EQ (one.front(), &products[0]);
    }
}

// Results must not depend on the number of threads, ties included, or the list could shift between
// runs.
TEST (SortOrders, ALongViewSortedOnSeveralThreadsComesOutAsOnOne)
{
    // Few distinct keys, so that equal items would show any difference in how they are merged.
    std::vector<Product> products;

    // The remainders spread 37 names, 11 prices and 5 dates over 5000 products in a scattered but
    // repeatable way. Views are filled only after this loop, because push_back may move the
    // products and leave pointers to them dangling.
    for (int i = 0; i < 5000; ++i)
    {
        auto name = "Item " + juce::String ((i * 7919) % 37);
        products.push_back (named (name.toRawUTF8(), (i * 104729) % 11 * 100, (i % 5) * 1000));
        products.back().inCart = i % 3 == 0;
    }

    auto sorter = makeSorter();
    sorter.SetComparison (ProductSortOrders::inCartFirst, [] (const Product* const& a, const Product* const& b)
    {
        return a->inCart == b->inCart ? 0 : (a->inCart ? -1 : 1);
    });

    // Sizes around the blocks' edges: a single block, two, and a short last one.
    for (size_t size : { (size_t) 2047, (size_t) 2048, (size_t) 3001, products.size() })
    {
        for (int order : { (int) ProductSortOrders::nameAToZ, (int) ProductSortOrders::priceHighToLow,
                           (int) ProductSortOrders::newestFirst, (int) ProductSortOrders::inCartFirst })
        {
            std::vector<const Product*> one, several;

            for (size_t i = 0; i < size; ++i)
                one.push_back (&products[i]);

            several = one;
            sorter.Sort (one, order);
            // The same input and order, with up to 4 threads allowed.
            sorter.Sort (several, order, 4);
            // Pointers are compared, so two products with equal keys that changed places count as
            // a difference.
            EXPECT_EQ (one, several) << "size " << size << ", order " << order;
        }
    }
}

TEST (SortOrders, NamesCompareAsJucesNaturalOrderDoes)
{
    // Spaces and tabs, numbers with and without leading zeros, case, punctuation, a prefix, and
    // texts that are not ASCII (which take JUCE's own path).
    juce::StringArray names { "", " ", "a", "A", "b", "ab", "a b", "a  b", "a\tb", " a", "a ",
                              "Item 2", "Item 10", "item 10", "Item 010", "Item 0010", "Item 01", "Item 1",
                              "Item 1a", "Item 1 a", "Item1", "x-ray", "x_ray", "x.ray", "X Ray", "~tilde",
                              "9 lives", "09 lives", "v1.2.10", "v1.2.9", "v1.02.9", "\xc3\x89toile", "Etoile",
                              "Zebra \xc3\xa9", "zebra e" };

    // And random texts of the same kinds of characters.
    juce::Random random (2024);
    // The array ends in a terminating zero, which the "- 1" in the loop keeps from being picked.
    const char alphabet[] = "aAbZz09 1\t\r\v\f-._~";

    // The generator's fixed seed gives the same texts on every run, so a failure can be repeated.
    for (int i = 0; i < 400; ++i)
    {
        juce::String text;

        // Lengths run from 0 to 7, empty texts included. The test comes after the decrement: a
        // length of 3 passes as 2, 1 and 0, which adds three characters.
        for (int length = random.nextInt (8); --length >= 0;)
            text += alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];

        names.add (text);
    }

    // Only the direction of a comparison is promised, so 1 and 5 have to count as equal.
    auto sign = [] (int n) { return (n > 0) - (n < 0); };
    // Each pair is tried both ways round, and each name against itself. All differences are
    // counted, but only the first ten are printed, to keep a broad failure readable.
    int differing = 0;

    for (auto& a : names)
        for (auto& b : names)
            if (sign (ProductSortOrders::CompareNames (a, b)) != sign (a.compareNatural (b, false)) && ++differing <= 10)
                ADD_FAILURE() << "\"" << a << "\" against \"" << b << "\"";

    EXPECT_EQ (differing, 0);
}
