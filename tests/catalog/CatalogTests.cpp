/*
 * Checks the parts the catalog is built from, then the catalog itself: record defaults and moves,
 * comparing IDs as numbers, look-ups, index ranges, ratings and filters. The numeric order of IDs
 * underlies much of it, since it fixes both the index a look-up returns and the order of a
 * listing. Filters are tried first on single records, then on whole lists. The last tests use a
 * preferences fixture to show when the catalog takes its folders and settings from there.
 */
#include "catalog/Catalog.h"
#include "catalog/ProductIdComparator.h"
#include "services/PrefsFixture.h"
#include "support/EventRecorder.h"
#include "services/Events.h"

#include "JucePrinters.h"

#include <gtest/gtest.h>

namespace
{
// Fields other than the ID and name keep their defaults, for example a rating of 5.
ProductRecord record (const juce::String& id, const juce::String& name = {})
{
    ProductRecord r;
    r.productID = id;
    r.name = name;
    return r;
}

// Lists the IDs in the catalog's own order; a null filter takes all the records.
juce::StringArray idsOf (const Catalog& catalog)
{
    juce::Array<ProductRecord> all;
    catalog.GetProducts (all, nullptr);
    juce::StringArray ids;

    for (auto& r : all)
        ids.add (r.productID);

    return ids;
}
} // namespace

TEST (ProductRecord, DefaultsCopiesAndMoves)
{
    ProductRecord r;
    EXPECT_EQ (r.ratings, 5.0f);
    EXPECT_EQ (r.revisionNumber, 0);
    EXPECT_TRUE (r.productID.isEmpty());
    EXPECT_EQ (r.publishedDate.toMilliseconds() + r.acquiredDate.toMilliseconds() + r.downloadDate.toMilliseconds()
               + r.saleEndDate.toMilliseconds(), 0);

    r.productID = "12";
    r.priceInUSCents = 499;
    r.keywords.add ("warm");

    auto copy = r;
    copy.name = "changed";
    // The copy has its own keyword list, so the original still holds just "warm".
    copy.keywords.add ("bright");
    EXPECT_TRUE (r.name.isEmpty());
    EXPECT_EQ (r.keywords.size(), 1);

    auto moved = std::move (r);
    EXPECT_EQ (moved.productID, "12");
    EXPECT_TRUE (r.productID.isEmpty());        // NOLINT: the moved-from state is part of the record's contract
    EXPECT_TRUE (r.keywords.isEmpty());
    // Moving empties the strings and lists of the source but leaves plain numbers behind, so a
    // moved-from record is not a blank one.
    EXPECT_EQ (r.priceInUSCents, 499);
}

TEST (ProductIdComparator, ReadsTheLeadingDecimalNumber)
{
    // Leading spaces and a sign are accepted, reading stops at the first character that isn't a
    // digit, and text without digits gives 0. Numbers too large for an int are held at its limits.
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit into an int.
    const std::pair<const char*, int> cases[] = {
        { "42", 42 }, { "007", 7 }, { "  12", 12 }, { "-3", -3 }, { "+5", 5 }, { "12a", 12 },
        { "abc", 0 }, { "", 0 }, { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 },
    };

    for (auto& [text, value] : cases)
        EXPECT_EQ (ProductIdComparator::ValueOf (text), value) << text;

    // Equal here means the same product to the catalog, however the ID is spelled.
    EXPECT_EQ (ProductIdComparator::compareElements (record ("007"), record ("7")), 0);
    // As text, "10" would sort before "9"; as numbers, 9 comes first.
    EXPECT_EQ (ProductIdComparator::compareElements (record ("9"), record ("10")), -1);
    EXPECT_EQ (ProductIdComparator::compareElements (record ("10"), record ("9")), 1);
}

TEST (ProductIdComparator, SafePathIds)
{
    for (auto* id : { "42", "abc-DEF_9", "a" })
        EXPECT_TRUE (olvane::catalog::IsSafePathId (id)) << id;

    // Letters, digits, hyphen and underscore pass in the list above. A dot is refused even inside
    // a name, and so are separators, blanks, the percent sign and letters outside ASCII.
    for (auto* id : { "", "..", "../x", "a/b", "a\\b", "a b", "x.png", "%2e", "\t", "é" })
        EXPECT_FALSE (olvane::catalog::IsSafePathId (juce::String::fromUTF8 (id))) << id;

    // Length matters too: 65 characters are refused although each one is a digit.
    EXPECT_FALSE (olvane::catalog::IsSafePathId (juce::String::repeatedString ("1", 65)));
}

TEST (Catalog, FindsAndKeepsRecordsInNumericOrder)
{
    Catalog catalog;
    ProductRecord out;
    out.name = "caller's";

    // A miss returns -1, yet it does write the ID that was looked for into the caller's record.
    // The other fields keep what they held.
    EXPECT_EQ (catalog.FindProduct ("12", out), -1);
    EXPECT_EQ (out.productID, "12");
    EXPECT_EQ (out.name, "caller's") << "a miss leaves the caller's record alone";

    // Added out of order on purpose. "abc" counts as 0 and therefore comes first, followed by 7,
    // 12, 30 and 100.
    for (auto* id : { "30", "7", "100", "abc", "12" })
        catalog.AddOrUpdateProduct (record (id, juce::String ("item ") + id));

    EXPECT_EQ (idsOf (catalog), juce::StringArray ({ "abc", "7", "12", "30", "100" }));

    // The match is numeric, and the caller gets the stored record, so the ID comes back as "7" and
    // not as "007".
    EXPECT_EQ (catalog.FindProduct ("007", out), 1);
    EXPECT_EQ (out.productID, "7");
    EXPECT_EQ (out.name, "item 7");
    // Both this text and the stored "abc" count as 0, so the look-up finds "abc" at index 0.
    EXPECT_EQ (catalog.FindProduct ("no digits", out), 0) << "an ID without digits counts as 0";
    EXPECT_EQ (catalog.FindProduct ("31", out), -1);

    // Storing a record under an ID that is already there replaces it, so the count stays at 5.
    auto updated = record ("12", "item 12");
    updated.priceInUSCents = 990;
    catalog.AddOrUpdateProduct (updated);
    EXPECT_EQ (catalog.GetNumProducts(), 5);
    catalog.FindProduct ("12", out);
    EXPECT_EQ (out.priceInUSCents, 990);

    EXPECT_TRUE (catalog.GetProductAt (4, out));
    EXPECT_EQ (out.productID, "100");
    // Valid indexes run from 0 to 4. Outside them the call returns false and leaves the record
    // from index 4 untouched.
    EXPECT_FALSE (catalog.GetProductAt (5, out));
    EXPECT_FALSE (catalog.GetProductAt (-1, out));
    EXPECT_EQ (out.productID, "100");
}

TEST (Catalog, LookUpsHandOutCopies)
{
    Catalog catalog;
    catalog.AddOrUpdateProduct (record ("1", "kept"));

    juce::Array<ProductRecord> list;
    catalog.GetProducts (list, nullptr);
    // Changes the element inside the caller's array, which must not reach back into the catalog.
    list.getReference (0).name = "changed by a caller";

    ProductRecord out;
    catalog.FindProduct ("1", out);
    EXPECT_EQ (out.name, "kept");
}

TEST (Catalog, AppendsTheMatchingRecordsOfARangeOfIndexes)
{
    Catalog catalog;

    for (auto id : { "1", "2", "3", "4", "5" })
    {
        auto r = record (id);
        // Makes 1, 3 and 5 the owned ones.
        r.bOwnedByUser = juce::String (id).getIntValue() % 2 == 1;
        catalog.AddOrUpdateProduct (r);
    }

    auto owned = CatalogFilter::OwnedItems();
    // Start and count refer to positions in the catalog, not to matches. Start 1 with count 3
    // covers the IDs 2, 3 and 4, and of these only 3 is owned.
    struct Case { int start, count; const CatalogFilter* filter; juce::StringArray ids; };

    for (auto& c : { Case { 0, 2, nullptr, { "0", "1", "2" } },       // after what the list held
                     Case { 1, 3, &owned, { "0", "3" } },
                     Case { 3, 10, nullptr, { "0", "4", "5" } },        // the range ends with the catalog
                     Case { 5, 1, nullptr, { "0" } },
                     Case { -2, 3, nullptr, { "0", "1", "2", "3" } },   // a negative start counts from 0
                     Case { 2, 0, nullptr, { "0" } } })
    {
        juce::Array<ProductRecord> list { record ("0") };
        // The result is the size of the whole catalog, 5 in each case, whatever the range or
        // filter lets through. A caller can use it to tell when it has reached the end.
        EXPECT_EQ (catalog.AppendProducts (list, c.filter, c.start, c.count), 5);
        juce::StringArray ids;

        for (auto& r : list)
            ids.add (r.productID);

        EXPECT_EQ (ids, c.ids) << c.start << " + " << c.count;
    }
}

TEST (Catalog, RemovesProductsOfOneType)
{
    Catalog catalog;

    // "Plugins" differs from "plugins" only in case and has to survive, because the type is
    // compared exactly.
    for (auto [id, type] : { std::pair { "1", "plugins" }, { "2", "software" }, { "3", "plugins" }, { "4", "Plugins" } })
    {
        auto r = record (id);
        r.productType = type;
        catalog.AddOrUpdateProduct (r);
    }

    catalog.ClearProductsOfType ("plugins");
    EXPECT_EQ (idsOf (catalog), juce::StringArray ({ "2", "4" }));
}

TEST (Catalog, AppliesRatings)
{
    Catalog catalog;
    olvane::test::EventRecorder events;
    catalog.addActionListener (&events);
    catalog.AddOrUpdateProduct (record ("5"));
    catalog.AddOrUpdateProduct (record ("6"));

    // A product ID may arrive as a number or as a string. Product 99 is not in the catalog, so its
    // rating is dropped.
    catalog.UpdateCatalogReviews (juce::JSON::parse (R"({"timestamp": "t1", "data": [
        {"product_id": 5, "avg_rating": 3.5, "num_reviews": 4}, {"product_id": "6"}, {"product_id": 99, "avg_rating": 1}]})"));

    ASSERT_TRUE (events.waitFor ("catalog_ready"));
    ProductRecord r;
    catalog.FindProduct ("5", r);
    EXPECT_EQ (r.ratings, 3.5f);
    EXPECT_EQ (r.num_reviews, 4);
    catalog.FindProduct ("6", r);
    // A review entry without a rating overwrites the default of 5 with 0, so an entry that only
    // names the product still changes it.
    EXPECT_EQ (r.ratings, 0.0f) << "missing keys give 0";
    EXPECT_EQ (catalog.GetNumProducts(), 2) << "unknown products are not added";
    EXPECT_EQ (catalog.GetRatingsTimestamp(), "t1");

    // A reply without a data array changes nothing and says nothing.
    events.clear();
    catalog.UpdateCatalogReviews (juce::JSON::parse (R"({"timestamp": "t2"})"));
    // Lets a message that should not have been sent arrive before the list is checked.
    olvane::test::EventRecorder::pump (30);
    EXPECT_TRUE (events.getMessages().isEmpty());
    EXPECT_EQ (catalog.GetRatingsTimestamp(), "t1");

    // An empty array is a valid reply without ratings: the stamp is taken and the message goes
    // out, unlike for the reply that has no array.
    catalog.UpdateCatalogReviews (juce::JSON::parse (R"({"timestamp": "t3", "data": []})"));
    EXPECT_TRUE (events.waitFor ("catalog_ready"));
    EXPECT_EQ (catalog.GetRatingsTimestamp(), "t3");
    // The recorder was declared after the catalog and is destroyed before it, so it has to be
    // unregistered here.
    catalog.removeActionListener (&events);
}

//==============================================================================
namespace
{
// One row per criterion. The two record functions each change a fresh default record, and an empty
// function means that the default record itself is the example.
struct FilterCase
{
    const char* what;
    std::function<void (CatalogFilter&)> setUp;
    std::function<void (ProductRecord&)> matching, notMatching;
};

// Most criteria pair a use flag with a value, so a value such as hidden = false can be asked for
// too. Manufacturer and product type have no flag and apply once text is set. In the name range
// from A to N, "apple" and "Mango" match but "Nectar" does not: case is ignored and the end letter
// is left out.
const FilterCase filterCases[] = {
    { "price range takes the lower bound, not the upper", [] (CatalogFilter& f) { f.usePrice = true; f.minPrice = 0; f.maxPrice = 100; },
      [] (ProductRecord& r) { r.priceInUSCents = 99; }, [] (ProductRecord& r) { r.priceInUSCents = 100; } },
    { "rating range leaves out the upper bound", [] (CatalogFilter& f) { f.useRating = true; f.minRating = 3.0f; f.maxRating = 5.0f; },
      [] (ProductRecord& r) { r.ratings = 3.0f; }, [] (ProductRecord& r) { r.ratings = 5.0f; } },
    { "owned", [] (CatalogFilter& f) { f.useOwned = true; f.owned = true; },
      [] (ProductRecord& r) { r.bOwnedByUser = true; }, [] (ProductRecord&) {} },
    { "not sold individually", [] (CatalogFilter& f) { f.useNotSoldIndividually = true; f.notSoldIndividually = false; },
      [] (ProductRecord&) {}, [] (ProductRecord& r) { r.not_sold_individually = true; } },
    { "needs approval", [] (CatalogFilter& f) { f.useNeedsApproval = true; f.needsApproval = true; },
      [] (ProductRecord& r) { r.bNeedsApproval = true; }, [] (ProductRecord&) {} },
    { "under development", [] (CatalogFilter& f) { f.useUnderDevelopment = true; f.underDevelopment = true; },
      [] (ProductRecord& r) { r.bIsUnderDevelopment = true; }, [] (ProductRecord&) {} },
    { "in beta", [] (CatalogFilter& f) { f.useInBeta = true; f.inBeta = true; },
      [] (ProductRecord& r) { r.bIsInBeta = true; }, [] (ProductRecord&) {} },
    { "name range: a, A and M match", [] (CatalogFilter& f) { f.useNameRange = true; f.nameFrom = 'A'; f.nameTo = 'N'; },
      [] (ProductRecord& r) { r.name = "apple"; }, [] (ProductRecord& r) { r.name = "Nectar"; } },
    { "name range: upper case start", [] (CatalogFilter& f) { f.useNameRange = true; f.nameFrom = 'A'; f.nameTo = 'N'; },
      [] (ProductRecord& r) { r.name = "Mango"; }, [] (ProductRecord& r) { r.name = juce::String::fromUTF8 ("\xc3\xa9" "clair"); } },
    { "local", [] (CatalogFilter& f) { f.useLocal = true; f.local = true; },
      [] (ProductRecord& r) { r.localProduct = true; }, [] (ProductRecord&) {} },
    { "hidden", [] (CatalogFilter& f) { f.useHidden = true; f.hidden = false; },
      [] (ProductRecord&) {}, [] (ProductRecord& r) { r.bHideProduct = true; } },
    { "acquired since, inclusive", [] (CatalogFilter& f) { f.useAcquiredSince = true; f.acquiredSince = 5000; },
      [] (ProductRecord& r) { r.acquiredDate = juce::Time (5000); }, [] (ProductRecord& r) { r.acquiredDate = juce::Time (4999); } },
    { "on sale", [] (CatalogFilter& f) { f.useOnSale = true; f.onSale = true; },
      [] (ProductRecord& r) { r.bIsOnSale = true; }, [] (ProductRecord&) {} },
    { "manufacturer, exactly", [] (CatalogFilter& f) { f.manufacturer = "Vaskel"; },
      [] (ProductRecord& r) { r.manufacturer = "Vaskel"; }, [] (ProductRecord& r) { r.manufacturer = "vaskel"; } },
    { "product type, exactly", [] (CatalogFilter& f) { f.productType = "plugins"; },
      [] (ProductRecord& r) { r.productType = "plugins"; }, [] (ProductRecord& r) { r.productType = "presets"; } },
    { "category, ignoring case", [] (CatalogFilter& f) { f.useCategory = true; f.category = "synth"; },
      [] (ProductRecord& r) { r.category = "Synth"; }, [] (ProductRecord& r) { r.category = "Synths"; } },
};
} // namespace

TEST (CatalogFilter, EachCriterion)
{
    for (auto& c : filterCases)
    {
        SCOPED_TRACE (c.what);
        CatalogFilter filter;
        c.setUp (filter);

        // New for each row, so nothing set for one criterion can influence the next.
        ProductRecord yes, no;
        c.matching (yes);
        c.notMatching (no);
        EXPECT_TRUE (filter.Matches (yes));
        EXPECT_FALSE (filter.Matches (no));
    }
}

TEST (CatalogFilter, AllOrAnyAndFiles)
{
    CatalogFilter none;
    // With no criteria set, "all must match" holds for an empty record, while "any must match" has
    // nothing that could hold.
    EXPECT_TRUE (none.Matches ({}));
    none.matchAny = true;
    EXPECT_FALSE (none.Matches ({}));

    CatalogFilter both;
    // Each line sets the use flag and the wanted value together.
    both.useOwned = both.owned = true;
    both.useOnSale = both.onSale = true;

    ProductRecord ownedOnly;
    ownedOnly.bOwnedByUser = true;
    // The record meets one of the two criteria, which is too few when all are required and enough
    // when any will do.
    EXPECT_FALSE (both.Matches (ownedOnly));
    both.matchAny = true;
    EXPECT_TRUE (both.Matches (ownedOnly));

    juce::TemporaryFile temp;
    // JUCE's TemporaryFile only picks a name, so the file has to be created before it can count as
    // existing.
    ASSERT_TRUE (temp.getFile().create());
    CatalogFilter withFile;
    withFile.mustHaveFile = true;
    ProductRecord r;

    // Only an existing file counts. Its folder exists too but fails, and so do a relative path and
    // an empty one.
    for (auto [path, expected] : { std::pair { temp.getFile().getFullPathName(), true },
                                   { temp.getFile().getParentDirectory().getFullPathName(), false },
                                   { juce::String ("relative/path"), false }, { juce::String(), false } })
    {
        r.filePath = path;
        EXPECT_EQ (withFile.Matches (r), expected) << path;
    }
}

TEST (CatalogFilter, FilterProductsKeepsOrderAndMatches)
{
    juce::Array<ProductRecord> list;

    for (int i = 0; i < 6; ++i)
    {
        auto r = record (juce::String (i));
        r.bOwnedByUser = (i % 2) == 0;
        list.add (r);
    }

    // Filters the array in place, keeping 0, 2 and 4 in their order.
    Catalog::FilterProducts (list, CatalogFilter::OwnedItems());
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0].productID + list[1].productID + list[2].productID, "024");

    Catalog catalog;

    // Added from 5 down to 0, so the ascending result below comes from the catalog's sorting. The
    // odd IDs are owned this time.
    for (int i = 5; i >= 0; --i)
    {
        auto r = record (juce::String (i));
        r.bOwnedByUser = (i % 2) == 1;
        catalog.AddOrUpdateProduct (r);
    }

    auto owned = CatalogFilter::OwnedItems();
    // The list still holds 0, 2 and 4 from before. Getting exactly 1, 3 and 5 shows that
    // GetProducts() replaces the contents, where AppendProducts() adds to them.
    EXPECT_EQ (catalog.GetProducts (list, &owned), 3);
    EXPECT_EQ (list[0].productID + list[1].productID + list[2].productID, "135");
}

namespace
{
struct CatalogWithPreferences : olvane::test::PrefsFixture {};
} // namespace

TEST_F (CatalogWithPreferences, TakesFoldersAndSettingsFromThePreferences)
{
    // Set before the catalog is made, because its constructor reads the preferences; no setter is
    // called in this test.
    options().updateMode = CatalogSettings::askBeforeUpdating;
    prefs().GetFrameworkSwitches().loadPluginLocally = true;

    Catalog catalog;
    auto product = root.applicationData().getChildFile ("VaskelAudio/Olvane");
    EXPECT_EQ (catalog.GetCatalogFile(), product.getChildFile ("Cache/Catalog.db"));
    EXPECT_EQ (catalog.GetImagesFolder(), product.getChildFile ("Cache/Images"));
    EXPECT_EQ (catalog.GetPluginDataFile(), product.getChildFile ("Plugin/plugindatafile"));

    auto settings = catalog.GetSettings();
    EXPECT_EQ (settings.updateMode, CatalogSettings::askBeforeUpdating);
    EXPECT_EQ (settings.pluginProductID, "0");
    EXPECT_EQ (settings.softwareProductID, "6649");
    EXPECT_EQ (settings.ownProductID, "6647");
    EXPECT_TRUE (settings.loadPluginLocally);
    EXPECT_FALSE (settings.sharedDataAtMachineLevel);
}

TEST_F (CatalogWithPreferences, TakesTheSettingsAgainAtStartUpAndWhenThePreferencesChange)
{
    options().updateMode = CatalogSettings::neverUpdate;
    Catalog catalog;
    // Points the catalog at a temporary folder before Initialise() is called further down.
    catalog.SetCacheFolder (root.home().getChildFile ("Cache"));
    ASSERT_EQ (catalog.GetSettings().updateMode, CatalogSettings::neverUpdate);

    // Loaded from the preferences file after the catalog was made.
    options().updateMode = CatalogSettings::updateAutomatically;
    prefs().GetFrameworkSwitches().loadPluginLocally = true;
    // Changing the preferences does not reach an existing catalog by itself. It takes them again
    // on Initialise(), or when the preferences announce a change, as tested below.
    catalog.Initialise();
    EXPECT_EQ (catalog.GetSettings().updateMode, CatalogSettings::updateAutomatically);
    EXPECT_TRUE (catalog.GetSettings().loadPluginLocally);

    // Changed later in the preference pages.
    options().updateMode = CatalogSettings::askBeforeUpdating;
    prefs().sendActionMessage (Events::prefsChanged);
    // The message is delivered through the message loop, so the new mode has to be waited for
    // rather than read at once.
    EXPECT_TRUE (olvane::test::EventRecorder::pumpUntil ([&]
    {
        return catalog.GetSettings().updateMode == CatalogSettings::askBeforeUpdating;
    }));
}
