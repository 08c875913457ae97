/*
 * Feeds small JSON items to a Catalog and checks the records that come out. A table of cases, run
 * on a fresh catalog per case, covers how keys turn into fields; later tests merge several items
 * into one catalog, where the order of calls matters because a merge builds on what the record
 * already holds. In both, json() turns a literal into a var, UpdateProductFromJSON merges it and
 * find() reads the stored record back by ID. The last two tests call the sale date and price text
 * parsers directly, the first of them under a fixed time zone.
 */
#include "catalog/Catalog.h"
#include "catalog/ProductJson.h"
#include "support/CapturingLogger.h"

#include "JucePrinters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace
{
// A literal that does not parse is reported with its text, but the void value is still returned
// and the test runs on. Input that is meant to be void therefore has to be built without this
// helper.
juce::var json (const char* text)
{
    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text));
    EXPECT_FALSE (parsed.isVoid()) << text;
    return parsed;
}

// FindProduct fills the record and gives its index, or -1 for an unknown ID, which fails the test
// here without stopping it. The caller gets a record of its own, so an edit only reaches the
// catalog through AddOrUpdateProduct.
ProductRecord find (const Catalog& catalog, const juce::String& id)
{
    ProductRecord record;
    EXPECT_GE (catalog.FindProduct (id, record), 0) << id;
    return record;
}

// JUCE counts months from 0, so May, passed as 5, goes in as 4. The final false makes the fields
// UTC rather than local time, so expected values stay the same in whatever zone the tests run.
juce::Time utc (int y, int mo, int d, int h, int mi, int s)
{
    return juce::Time (y, mo - 1, d, h, mi, s, 0, false);
}

// One row of the table: an item, the way it is merged, and what its record must then hold.
struct ItemCase
{
    // Shown by SCOPED_TRACE with a failure, since the failing line alone does not tell which input
    // was used.
    const char* what;
    const char* item;
    // Passed on to UpdateProductFromJSON; it decides whether ownership and the library's own keys
    // are taken from the item.
    bool fromLibrary;
    std::function<void (const ProductRecord&)> check;
};

// Cases share no state, so rows can be added or moved freely. A check should use EXPECT rather
// than ASSERT, so that one wrong field does not hide the ones after it.
const ItemCase itemCases[] = {
    { "a bare item gets the record's defaults", R"({"id": 42, "name": "X"})", false, [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.productID, "42");
          EXPECT_EQ (r.name, "X");
          // The default of a record that never got a rating. An explicit null gives 0 instead, as
          // MissingKeysKeepAndNullKeysClear checks.
          EXPECT_EQ (r.ratings, 5.0f);
          EXPECT_EQ (r.priceInUSCents, 0);
          EXPECT_FALSE (r.bOwnedByUser);
          EXPECT_FALSE (r.isNewProduct);
          // A time of 0 milliseconds stands for "no date" throughout these tests.
          EXPECT_EQ (r.publishedDate.toMilliseconds(), 0);
          EXPECT_TRUE (r.category.isEmpty());
          EXPECT_TRUE (r.sounds.isEmpty());
      } },
    { "texts, numbers and flags", R"({"id": "7", "tag_line": "T", "description": "D", "type": "plugins",
          "download_size": 5000000000, "url": "u", "current_build": 12, "api_level": 3, "release_build": "1.2",
          "avg_rating": 3.5, "download_url": "d", "icon_id": 77, "placeholder_id": "78", "manufacturer_name": "M",
          "manufacturer_id": "9", "price_in_dollars": "$1", "base_price": "2", "marketing_price": "3",
          "is_discounted": true, "is_on_sale": 1, "sale_name": "S", "sounds": ["s1", "", 3]})", false,
      [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.shortDescription, "T");
          EXPECT_EQ (r.description, "D");
          EXPECT_EQ (r.productType, "plugins");
          // Larger than 32 bits can hold, so a narrower field or conversion on the way would show
          // here.
          EXPECT_EQ (r.download_size, 5000000000LL);
          EXPECT_EQ (r.url, "u");
          EXPECT_EQ (r.revisionNumberOnServer, 12);
          EXPECT_EQ (r.apiLevel, 3);
          EXPECT_EQ (r.release_build, "1.2");
          EXPECT_EQ (r.ratings, 3.5f);
          EXPECT_EQ (r.downloadURL, "d");
          // Types convert both ways: the number 77 becomes text here, while the text "9" of
          // manufacturer_id becomes a number below.
          EXPECT_EQ (r.imageID, "77");
          EXPECT_EQ (r.placeholder_id, "78");
          EXPECT_EQ (r.manufacturer, "M");
          EXPECT_EQ (r.manufacturerID, 9);
          EXPECT_EQ (r.localizedDisplayPrice, "$1");
          EXPECT_EQ (r.basePrice, "2");
          EXPECT_EQ (r.marketingPrice, "3");
          // The flag comes from is_discounted, in spite of its name. The next one shows that a
          // number 1 counts as true.
          EXPECT_TRUE (r.bIsUpgradeForUser);
          EXPECT_TRUE (r.bIsOnSale);
          EXPECT_EQ (r.saleName, "S");
          // The empty entry stays and the number 3 becomes text, so positions match the server's
          // array. The products list of a bundle is treated differently: it drops empty entries.
          EXPECT_EQ (r.sounds, juce::StringArray ({ "s1", "", "3" }));
          EXPECT_TRUE (r.filePath.isEmpty()) << "the product manager never points plug-ins at a data file";
      } },
    { "published_at with a space", R"({"id": 1, "published_at": "2021-05-03 10:20:30"})", false, [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.publishedDate, utc (2021, 5, 3, 10, 20, 30));
      } },
    { "a date that does not parse gives 0", R"({"id": 1, "published_at": "soon"})", false, [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.publishedDate.toMilliseconds(), 0);
      } },
    { "negative cents become 0", R"({"id": 1, "current_price_in_cents": -5})", false, [] (const ProductRecord& r)
      {
          // A negative amount is clamped to 0 here, whereas a number too large for the field is
          // refused and leaves the old price in place.
          EXPECT_EQ (r.priceInUSCents, 0);
      } },
    { "cents win over the price text", R"({"id": 1, "current_price_in_cents": 999, "current_price": "12.50"})", false,
      [] (const ProductRecord& r)
      {
          // The text is not parsed for the amount when usable cents are given (999, not 1250), but
          // it is still stored as it came.
          EXPECT_EQ (r.priceInUSCents, 999);
          EXPECT_EQ (r.price, "12.50");
      } },
    { "a price text without cents", R"({"id": 1, "current_price": "12.50"})", false, [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.priceInUSCents, 1250);
      } },
    { "a price text rounds to the cent", R"({"id": 1, "current_price": " 19.99"})", false, [] (const ProductRecord& r)
      {
          // In binary floating point 19.99 * 100 comes out just below 1999, so cutting off the
          // fraction would give 1998. The leading space must not stop the parse either.
          EXPECT_EQ (r.priceInUSCents, 1999);
      } },
    { "a price text that starts with a sign of currency", R"({"id": 1, "current_price": "$12.50"})", false,
      [] (const ProductRecord& r)
      {
          // Nothing numeric stands at the start of the text, so the amount is 0 and not 1250.
          EXPECT_EQ (r.priceInUSCents, 0);
      } },
    { "a price text of a negative or absurd amount", R"({"id": 1, "current_price": "-3", "current_price_in_cents": 0})", false,
      [] (const ProductRecord& r)
      {
          // The text would come to -300 cents; neither source may put a negative price into the
          // record.
          EXPECT_EQ (r.priceInUSCents, 0);
      } },
    { "a bundle without a category", R"({"id": 1, "type": "bundles", "products": [5, "6", "", 5]})", false,
      [] (const ProductRecord& r)
      {
          // The type alone supplies the category, and both fields get it.
          EXPECT_EQ (r.category, "Bundles");
          EXPECT_EQ (r.serverCategory, "Bundles");
          // The number 5 and the text "6" end up as the same kind of entry; the empty one and the
          // second 5 are dropped, leaving two of four.
          EXPECT_EQ (r.relatedProducts, juce::StringArray ({ "5", "6" }));
      } },
    { "the first of several categories", R"({"id": 1, "categories": ["Synth", "Drums"]})", false, [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.category, "Synth");
          EXPECT_EQ (r.serverCategory, "Synth");
      } },
    { "category wins over categories", R"({"id": 1, "category": "Fx", "categories": ["Synth"]})", false, [] (const ProductRecord& r)
      {
          EXPECT_EQ (r.category, "Fx");
      } },
    { "status in development", R"({"id": 1, "status": "in_development", "edit_url": "e"})", false, [] (const ProductRecord& r)
      {
          // The status text sets one of three flags and must leave the other two alone. The edit
          // address is read along with it.
          EXPECT_TRUE (r.bIsUnderDevelopment);
          EXPECT_FALSE (r.bIsInBeta);
          EXPECT_FALSE (r.bNeedsApproval);
          EXPECT_EQ (r.editURL, "e");
      } },
    { "status in beta", R"({"id": 1, "status": "in_beta", "edit_url": "e"})", false, [] (const ProductRecord& r)
      {
          EXPECT_TRUE (r.bIsInBeta);
          EXPECT_FALSE (r.bIsUnderDevelopment);
          EXPECT_EQ (r.editURL, "e");
      } },
    { "status testing without an edit address", R"({"id": 1, "status": "testing"})", false, [] (const ProductRecord& r)
      {
          EXPECT_TRUE (r.bNeedsApproval);
          EXPECT_TRUE (r.editURL.isEmpty());
      } },
    { "settings", R"({"id": 1, "release_build": "top", "help_url": "top-help", "published_at": "2020-01-01",
          "settings": {"not_sold_individually": true, "release_build": "inner", "help_url": "inner-help",
                       "keywords": "a,b,,c", "hide_in_store": true, "last_published_at": "2022-02-02 02:02:02"}})", false,
      [] (const ProductRecord& r)
      {
          EXPECT_TRUE (r.not_sold_individually);
          // Precedence differs by key: the inner release_build replaces the outer one, while the
          // outer help_url on the next line wins over the inner.
          EXPECT_EQ (r.release_build, "inner");
          EXPECT_EQ (r.help_url, "top-help");
          // Splitting at commas keeps the empty piece, so "a,b,,c" gives four entries.
          EXPECT_EQ (r.keywords, juce::StringArray ({ "a", "b", "", "c" }));
          EXPECT_TRUE (r.bHideProduct);
          // The last_published_at inside settings overrides the published_at of the item itself,
          // 2022 against 2020.
          EXPECT_EQ (r.publishedDate, utc (2022, 2, 2, 2, 2, 2));
      } },
    { "settings that is not an object", R"({"id": 1, "settings": "a,b"})", false, [] (const ProductRecord& r)
      {
          // A text in place of the object is ignored as a whole, not taken for a keyword list.
          EXPECT_TRUE (r.keywords.isEmpty());
      } },
    { "a library item", R"({"id": 1, "compatible_build": 4, "purchase_date": "2020-06-01 08:00:00"})", true,
      [] (const ProductRecord& r)
      {
          // Ownership follows from the fromLibrary argument; the item has no key for it. It counts
          // as new because its build 4 differs from the 0 of a product that is not on disk.
          EXPECT_TRUE (r.bOwnedByUser);
          EXPECT_TRUE (r.isNewProduct);
          EXPECT_EQ (r.compatibleBuild, 4);
          EXPECT_EQ (r.acquiredDate, utc (2020, 6, 1, 8, 0, 0));
      } },
    { "library keys in a catalog item", R"({"id": 1, "compatible_build": 4, "purchase_date": "2020-06-01"})", false,
      [] (const ProductRecord& r)
      {
          // The same kind of item merged as a catalog page: the library's keys are there but must
          // have no effect.
          EXPECT_FALSE (r.bOwnedByUser);
          EXPECT_EQ (r.compatibleBuild, 0);
          EXPECT_EQ (r.acquiredDate.toMilliseconds(), 0);
      } },
};
} // namespace

// Runs the table. Besides the fields, it checks that the merge returns the same ID that
// ProductIdOfItem reads from the item.
TEST (ProductJson, ItemsGiveTheirRecords)
{
    for (auto& c : itemCases)
    {
        SCOPED_TRACE (c.what);
        Catalog catalog;
        auto item = json (c.item);
        auto id = catalog.UpdateProductFromJSON (item, c.fromLibrary);

        // The check below makes no sense without a stored record, so these two are ASSERTs. They
        // leave the whole test, which means that later rows are not run after such a failure.
        ASSERT_EQ (id, olvane::catalog::ProductIdOfItem (item));
        ASSERT_EQ (catalog.GetNumProducts(), 1);
        c.check (find (catalog, id));
    }
}

// An empty return value is the sign that nothing was merged. Null, empty, object and array IDs are
// tried, and then items that are no objects at all.
TEST (ProductJson, ItemsWithoutAUsableIdChangeNothing)
{
    // Shared by all the inputs, so the single count at the end covers every one of them.
    Catalog catalog;

    for (auto* item : { R"({"name": "no id"})", R"({"id": "", "name": "empty"})", R"({"id": null})",
                        R"({"id": {"x": 1}})", R"({"id": [1]})", R"([1, 2])" })
    {
        EXPECT_TRUE (catalog.UpdateProductFromJSON (json (item), true).isEmpty()) << item;
    }

    // Built directly, because json() would report a void value as a failed parse.
    EXPECT_TRUE (catalog.UpdateProductFromJSON (juce::var ("text"), true).isEmpty());
    EXPECT_TRUE (catalog.UpdateProductFromJSON (juce::var(), true).isEmpty());

    EXPECT_EQ (catalog.GetNumProducts(), 0);
}

// The values are picked so that a plain cast would give a believable wrong result. 4294967396 is
// 2^32 + 100 and would become 100 cents; -4294967296 would become 0; a build of 2147483648 would
// turn negative.
TEST (ProductJson, NumbersThatDoNotFitTheirFieldsAreRefused)
{
    // Set up ahead of the merges so that their messages are caught.
    olvane::test::CapturingLogger log;
    Catalog catalog;
    catalog.UpdateProductFromJSON (json (R"({"id": 42, "current_price_in_cents": 4900, "download_size": 1000,
                                           "current_build": 3})"), false);

    for (auto* item : { R"({"id": 42, "current_price_in_cents": 4294967396})",
                        R"({"id": 42, "current_price_in_cents": -4294967296})",
                        R"({"id": 42, "current_price_in_cents": 1e20})",
                        R"({"id": 42, "current_price_in_cents": "99999999999999999999"})",
                        R"({"id": 42, "download_size": -1})",
                        R"({"id": 42, "download_size": 1e300})",
                        R"({"id": 42, "current_build": 2147483648})" })
    {
        // The record is carried from one bad item to the next, and all three fields are compared
        // each time, so a refusal must not disturb its neighbours.
        catalog.UpdateProductFromJSON (json (item), false);
        auto r = find (catalog, "42");
        EXPECT_EQ (r.priceInUSCents, 4900) << item;
        EXPECT_EQ (r.download_size, 1000) << item;
        EXPECT_EQ (r.revisionNumberOnServer, 3) << item;
    }

    EXPECT_TRUE (log.contains ("Catalog: item 42: \"current_price_in_cents\" of 4294967396 does not fit; the value is kept"));

    // The largest values that fit still go through.
    catalog.UpdateProductFromJSON (json (R"({"id": 42, "current_price_in_cents": 2147483647, "download_size": 5000000000})"), false);
    // This is 2^31 - 1, the top of a signed 32-bit int, so the limit itself counts as fitting.
    EXPECT_EQ (find (catalog, "42").priceInUSCents, 2147483647);
    EXPECT_EQ (find (catalog, "42").download_size, 5000000000);
}

// IDs are matched by their number, so an oversized one must be skipped before it is narrowed.
// Clamping would turn 2147483648 into 2147483647, and cutting 4294967338 to 32 bits would leave
// 42: either way another product's record could be overwritten.
TEST (ProductJson, IdsBeyond32BitsAreSkippedNotMergedIntoOneRecord)
{
    olvane::test::CapturingLogger log;
    Catalog catalog;
    // The largest ID that fits is stored first as bait: if a later ID were clamped, its name would
    // replace "last".
    EXPECT_EQ (catalog.UpdateProductFromJSON (json (R"({"id": 2147483647, "name": "last"})"), false), "2147483647");

    for (auto* item : { R"({"id": 2147483648, "name": "A"})", R"({"id": "4294967338", "name": "B"})",
                        R"({"id": -2147483649, "name": "C"})", R"({"id": 99999999999999, "name": "D"})" })
    {
        EXPECT_TRUE (catalog.UpdateProductFromJSON (json (item), false).isEmpty()) << item;
    }

    // One bad item must not cost the page its good ones: 3000000000 is skipped and 5 is still
    // added, which makes two products.
    catalog.UpdateCatalog (json (R"({"data": [{"id": 3000000000, "name": "E"}, {"id": 5, "name": "F"}]})"), 0, false);

    EXPECT_EQ (catalog.GetNumProducts(), 2);
    EXPECT_EQ (find (catalog, "2147483647").name, "last");
    EXPECT_TRUE (log.contains ("Catalog: skipping product ID that does not fit in 32 bits: 3000000000"));

    ProductRecord out;
    EXPECT_EQ (catalog.FindProduct ("2147483648", out), -1) << "not the last product that fits";

    // A record handed in directly has to pass the same limit as one from JSON. Cut to 32 bits,
    // 2^32 would become 0.
    out.productID = "4294967296";
    catalog.AddOrUpdateProduct (out);
    EXPECT_EQ (catalog.GetNumProducts(), 2);

    // Reviews find their product by ID as well; with clamping, these 9 would be counted for the
    // product named "last".
    catalog.UpdateCatalogReviews (json (R"({"data": [{"product_id": 2147483648, "avg_rating": 1, "num_reviews": 9}]})"));
    EXPECT_EQ (find (catalog, "2147483647").num_reviews, 0);
}

// A key that is absent leaves the field alone and a null empties it. Lists and statuses have rules
// of their own, which the second merge goes through.
TEST (ProductJson, MissingKeysKeepAndNullKeysClear)
{
    Catalog catalog;
    catalog.UpdateProductFromJSON (json (R"({"id": 42, "name": "X", "sounds": ["a"], "category": "Synth",
                                           "products": ["1"], "status": "in_beta", "edit_url": "e"})"), false);

    // The ID is now a text, yet it must reach the record made with the number 42.
    catalog.UpdateProductFromJSON (json (R"({"id": "42", "price_in_dollars": "$9", "categories": [], "products": [],
                                           "status": "released"})"), false);
    auto r = find (catalog, "42");
    EXPECT_EQ (r.name, "X");
    EXPECT_EQ (r.localizedDisplayPrice, "$9");
    EXPECT_EQ (r.category, "Synth") << "an empty categories array keeps the category";
    EXPECT_EQ (r.relatedProducts, juce::StringArray ("1")) << "an empty products array keeps the list";
    // This breaks the rule for missing keys: the second item has no sounds key, and "a" is gone
    // all the same.
    EXPECT_TRUE (r.sounds.isEmpty()) << "sounds are replaced on every merge";
    EXPECT_FALSE (r.bIsInBeta);
    EXPECT_EQ (r.editURL, "e") << "another status keeps the edit address";

    catalog.UpdateProductFromJSON (json (R"({"id": 42, "name": null, "category": null, "avg_rating": null})"), false);
    r = find (catalog, "42");
    EXPECT_TRUE (r.name.isEmpty());
    EXPECT_TRUE (r.category.isEmpty());
    // Null gives 0, not the 5 that a new record starts with.
    EXPECT_EQ (r.ratings, 0.0f);
    EXPECT_EQ (r.localizedDisplayPrice, "$9");
    EXPECT_EQ (catalog.GetNumProducts(), 1);

    // The ID text is taken as the server sends it, while the record stays the same product.
    catalog.UpdateProductFromJSON (json (R"({"id": "042"})"), false);
    EXPECT_EQ (catalog.GetNumProducts(), 1);
    // Found under "42" because lookup goes by the number, while the stored text now has its
    // leading zero.
    EXPECT_EQ (find (catalog, "42").productID, "042");
}

// A library item is new while its compatible_build differs from the revisionNumber of the record.
// The steps build on each other, so their order matters.
TEST (ProductJson, LibraryItemsOwnershipAndBuilds)
{
    Catalog catalog;
    juce::StringArray seen;

    catalog.UpdateProductFromJSON (json (R"({"id": 5, "compatible_build": 2, "purchase_date": "2020-06-01"})"), true, &seen);
    catalog.UpdateProductFromJSON (json (R"({"id": 5, "compatible_build": 2, "purchase_date": "2021-01-01"})"), true, &seen);
    // Two merges of the same product add its ID once.
    EXPECT_EQ (seen, juce::StringArray ("5"));

    auto r = find (catalog, "5");
    EXPECT_EQ (r.acquiredDate, utc (2020, 6, 1, 0, 0, 0)) << "a later page does not move the purchase date";
    EXPECT_TRUE (r.isNewProduct);

    // Once the build on disk matches, the item is no longer new; a newer build makes it new again.
    r.isNewProduct = false;
    // Plays the part of an installed build. From here on compatible_build 2 equals it and 3 does
    // not.
    r.revisionNumber = 2;
    catalog.AddOrUpdateProduct (r);
    catalog.UpdateProductFromJSON (json (R"({"id": 5, "compatible_build": 2})"), true);
    EXPECT_FALSE (find (catalog, "5").isNewProduct);
    catalog.UpdateProductFromJSON (json (R"({"id": 5, "compatible_build": 3})"), true);
    EXPECT_TRUE (find (catalog, "5").isNewProduct);
    // A newer build on offer changes the flag only; the installed build is not touched.
    EXPECT_EQ (find (catalog, "5").revisionNumber, 2);

    catalog.UpdateProductFromJSON (json (R"({"id": 5, "compatible_build": 0})"), true);
    // A compatible build of 0 resets the installed one too, from 2 to 0.
    EXPECT_EQ (find (catalog, "5").revisionNumber, 0);
}

TEST (ProductJson, NamesAreCollectedOnce)
{
    Catalog catalog;
    catalog.UpdateProductFromJSON (json (R"({"id": 1, "manufacturer_name": "Vaskel", "category": "Synth"})"), false);
    catalog.UpdateProductFromJSON (json (R"({"id": 2, "manufacturer_name": "Vaskel", "category": "synth"})"), false);
    catalog.UpdateProductFromJSON (json (R"({"id": 3, "type": "bundles"})"), false);

    EXPECT_EQ (catalog.GetManufacturers(), juce::StringArray ("Vaskel"));
    // Categories that differ in case are two entries. The "Bundles" that the third item's record
    // gets by default is not collected.
    EXPECT_EQ (catalog.GetCategories(), juce::StringArray ({ "Synth", "synth" }));
}

// With a store link that is not in product manager mode, an item of type "plugins" gets the path
// of the data file in the plug-in folder; another type gets none.
TEST (ProductJson, OutsideTheProductManagerPluginsPointAtTheDataFile)
{
    // The interface wants all of these, but the mode is the answer that this test turns on. The
    // object is declared before the catalog, so it outlives the catalog's pointer to it.
    struct Link : CatalogStoreLink
    {
        ReceivedPages TakeReceivedPages (PageKind) override        { return {}; }
        bool IsProductManagerMode() override                        { return false; }
        bool DownloadProduct (const ProductRecord&) override      { return true; }
        bool DownloadProducts (const juce::Array<ProductRecord>&, int) override { return true; }
        void PrepareModulesForDownload (const juce::StringArray&, int) override {}
        void DownloadImage (const juce::String&) override {}
    } link;

    Catalog catalog;
    catalog.SetStoreLink (&link);
    // Both the link and the folder have to be set before the merge, since the path is filled in
    // while an item is merged.
    catalog.SetPluginFolder (juce::File ("/tmp/olvane-plugin"));
    catalog.UpdateProductFromJSON (json (R"({"id": 1, "type": "plugins"})"), false);
    catalog.UpdateProductFromJSON (json (R"({"id": 2, "type": "software"})"), false);

    EXPECT_EQ (find (catalog, "1").filePath, "/tmp/olvane-plugin/plugindatafile");
    EXPECT_TRUE (find (catalog, "2").filePath.isEmpty());
}

namespace
{
/** Sets the process's time zone for one test. */
class ScopedTimeZone
{
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // setting holds for the whole process, so no other thread should use local time meanwhile.
    explicit ScopedTimeZone (const char* zone)
    {
        if (auto* old = std::getenv ("TZ"))
            previous = old, hadPrevious = true;

        setenv ("TZ", zone, 1);
        // Makes the C library read TZ again; a changed variable alone need not affect later
        // conversions.
        tzset();
    }

    ~ScopedTimeZone()
    {
        // An unset variable and an empty one are different states, so the flag decides between
        // restoring and removing.
        if (hadPrevious)
            setenv ("TZ", previous.toRawUTF8(), 1);
        else
            unsetenv ("TZ");

        tzset();
    }

private:
    juce::String previous;
    bool hadPrevious = false;
};
} // namespace

// A date without a zone is read as local time, with the offset in force on that date rather than
// today's. In January noon is UTC+1, so 11:00 UTC; in July it is UTC+2, so 10:00. The expected
// values come from utc(), which the zone does not affect.
TEST (ProductJson, SaleEndIsTheStoresWallClockTimeOnThatDate)
{
    // Central European time, with summer time from the last Sunday of March to that of October.
    ScopedTimeZone zone ("CET-1CEST,M3.5.0,M10.5.0/3");
    using olvane::catalog::ParseSaleEndDate;

    EXPECT_EQ (ParseSaleEndDate ("2021-01-15T12:00:00"), utc (2021, 1, 15, 11, 0, 0));
    EXPECT_EQ (ParseSaleEndDate ("2021-07-15T12:00:00"), utc (2021, 7, 15, 10, 0, 0)) << "summer time on that date";
    // Compared in milliseconds because utc() has no parameter for the fraction.
    EXPECT_EQ (ParseSaleEndDate ("2021-07-15T12:00:00.250").toMilliseconds(), utc (2021, 7, 15, 10, 0, 0).toMilliseconds() + 250);
    EXPECT_EQ (ParseSaleEndDate ("2021-07-15T12:00:00Z"), utc (2021, 7, 15, 12, 0, 0)) << "an explicit zone is kept";
    EXPECT_EQ (ParseSaleEndDate ("2021-07-15T12:00:00+02:00"), utc (2021, 7, 15, 10, 0, 0));

    // The server's space form is not a date here, and an unreadable end is no end at all.
    EXPECT_EQ (ParseSaleEndDate ("2021-05-03 10:20:30").toMilliseconds(), 0);
    EXPECT_EQ (ParseSaleEndDate ("").toMilliseconds(), 0);

    Catalog catalog;
    catalog.UpdateProductFromJSON (json (R"({"id": 1, "sale_end_date": "2021-01-15T12:00:00"})"), false);
    EXPECT_EQ (find (catalog, "1").saleEndDate, utc (2021, 1, 15, 11, 0, 0));
    catalog.UpdateProductFromJSON (json (R"({"id": 1})"), false);
    EXPECT_EQ (find (catalog, "1").saleEndDate, utc (2021, 1, 15, 11, 0, 0)) << "a missing sale end keeps the old one";
}

// The number at the start of the text counts, a sign included, and what follows it is ignored.
// Without such a number, or with one that is not finite or too large, the result is 0.
TEST (ProductJson, PriceTexts)
{
    using olvane::catalog::CentsFromPriceText;

    EXPECT_EQ (CentsFromPriceText ("12.50"), 1250);
    // 0.29 * 100 falls just below 29 in floating point, so this needs rounding and not truncation.
    EXPECT_EQ (CentsFromPriceText ("0.29"), 29);
    EXPECT_EQ (CentsFromPriceText ("+4"), 400);
    EXPECT_EQ (CentsFromPriceText ("7 USD"), 700);
    EXPECT_EQ (CentsFromPriceText ("$12.50"), 0);
    EXPECT_EQ (CentsFromPriceText ("free"), 0);
    EXPECT_EQ (CentsFromPriceText ("nan"), 0);
    EXPECT_EQ (CentsFromPriceText ("1e30"), 0);
    // A tenth of a cent rounds down to nothing.
    EXPECT_EQ (CentsFromPriceText ("0.001"), 0);
}
