/*
 * Drives a catalog with scripted store replies and checks the records it keeps, the messages it
 * sends and the downloads it asks for. In the fixture tests a page is queued in the link double
 * and announced; the catalog takes it on the message loop and merges it, and the test then reads
 * records, recorded events or the double's request list. Delivery is asynchronous, so the loop has
 * to run before anything is asserted. Later tests call UpdateCatalog() or the download checks
 * directly, and the last one merges while a second thread reads and writes.
 */
#include "StoreLinkDouble.h"

#include "catalog/Catalog.h"
#include "catalog/ProductIdComparator.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/TemporarySystemRoot.h"

#include "JucePrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Kind = CatalogStoreLink::PageKind;
using olvane::test::EventRecorder;

/** One reply page: its items (JSON objects without braces' neighbours), paging and time stamp. */
juce::var page (const juce::String& itemsJson, int current = 1, int last = 1, const juce::String& stamp = {})
{
    // The timestamp key is left out when the stamp is empty, so a page can arrive with no stamp at
    // all. No items, page 1 of 2, gives {"data": [], "meta": {"current_page": 1, "last_page": 2}}.
    auto text = "{\"data\": [" + itemsJson + "], \"meta\": {\"current_page\": " + juce::String (current)
              + ", \"last_page\": " + juce::String (last) + "}"
              + (stamp.isEmpty() ? juce::String() : ", \"timestamp\": \"" + stamp + "\"") + "}";
    auto parsed = juce::JSON::parse (text);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can't be used in a function
    // that returns a value.
    EXPECT_TRUE (parsed.isObject()) << text;
    return parsed;
}

/** Items with just an ID and a name. */
juce::String items (std::initializer_list<int> ids)
{
    // The IDs 3 and 1 give {"id": 3, "name": "P3"}, {"id": 1, "name": "P1"}; page() adds the
    // brackets around them. The given order is kept, so a test can send items unsorted.
    juce::StringArray list;

    for (auto id : ids)
        list.add ("{\"id\": " + juce::String (id) + ", \"name\": \"P" + juce::String (id) + "\"}");

    return list.joinIntoString (", ");
}

// Wires a ring: the link announces to the catalog, the catalog takes pages from the link, and the
// recorder hears what the catalog sends on. GoogleTest builds a new fixture for each test, so
// records and completion flags don't carry over.
class CatalogMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two separate connections are needed: the listener brings the announcements in, and the
        // store link is where the catalog then fetches pages and places download requests.
        link.addActionListener (&catalog);
        catalog.SetStoreLink (&link);
        catalog.SetCacheFolder (root.home().getChildFile ("Olvane/Cache"));
        catalog.addActionListener (&events);
    }

    void TearDown() override
    {
        // Unregisters while all the members still exist. They are destroyed in reverse order of
        // declaration, the recorder first, then the catalog, then the link.
        catalog.removeActionListener (&events);
        link.removeActionListener (&catalog);
    }

    /** Has the store double deliver a page and waits until the catalog has taken it and sent
        whatever it sends. */
    void deliver (Kind kind, const juce::var& replyPage, bool completeAfter)
    {
        // Completion is set apart from the page numbers, so a test can send page 2 of 2 while the
        // request still counts as running.
        link.AddPage (kind, replyPage, completeAfter);
        announce (kind);
    }

    void announce (Kind kind)
    {
        // Read before announcing, so that the wait below compares with the count from before this
        // announcement.
        auto takes = link.NumTakes (kind);
        link.Announce (kind);
        // A timeout leaves only this helper, not the calling test, which goes on with its own
        // checks.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return link.NumTakes (kind) > takes; }));
        // The take alone is not enough: the catalog's own messages also travel through the message
        // loop and need a little more time to reach the recorder.
        EventRecorder::pump (20);
    }

    // Gives back a copy, so a changed record has to be stored again with AddOrUpdateProduct(). A
    // miss is reported as a failure with its ID, and the test carries on.
    ProductRecord find (const juce::String& id)
    {
        ProductRecord r;
        EXPECT_GE (catalog.FindProduct (id, r), 0) << id;
        return r;
    }

    olvane::test::TemporarySystemRoot root;
    olvane::test::StoreLinkDouble link;
    Catalog catalog;
    EventRecorder events;
};
} // namespace

TEST_F (CatalogMerge, AFullLoadAnnouncesEachStepInOrder)
{
    // Items 3 and 1 come unsorted, and the library's first page arrives while both requests are
    // still open.
    deliver (Kind::catalog, page (items ({ 3, 1 }), 1, 2, "stamp-1"), false);
    deliver (Kind::library, page (items ({ 1 }), 1, 2), false);
    EXPECT_EQ (events.getMessages(), juce::StringArray ("catalog_received"))
        << "library pages before the last say nothing";

    // Completing the catalog sends only its own message, since the library is still open. When the
    // library completes as well, its message is followed by the one for the pair.
    deliver (Kind::catalog, page (items ({ 2 }), 2, 2, "stamp-2"), true);
    deliver (Kind::library, page (items ({ 2 }), 2, 2), true);
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "catalog_received", "full_catalog_received",
                                                          "full_user_catalog_received", "catalog_and_library_received" }));

    // The pages add up: 3 and 1 from the first, 2 from the second. The two library pages mark 1
    // and 2 as owned.
    EXPECT_EQ (catalog.GetNumProducts(), 3);
    EXPECT_TRUE (find ("1").bOwnedByUser);
    EXPECT_TRUE (find ("2").bOwnedByUser);
    EXPECT_FALSE (find ("3").bOwnedByUser);
    // The newest stamp wins. The last library page came later but had no stamp, so it leaves
    // "stamp-2" in place.
    EXPECT_EQ (catalog.GetCatalogUpdateDate(), "stamp-2");
    EXPECT_TRUE (catalog.IsCatalogComplete() && catalog.IsLibraryComplete());
    EXPECT_FALSE (catalog.IsAllComplete());

    // The store view never pairs with the others; once it completes everything has.
    events.clear();
    // Unlike a library page, a store-view page before the last does announce itself; the
    // completing one sends the "full" message instead.
    deliver (Kind::storeView, page (items ({ 2 }), 1, 2), false);
    deliver (Kind::storeView, page (items ({ 3 }), 2, 2, "stamp-3"), true);
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "user_view_received", "full_user_view_received" }));
    EXPECT_TRUE (catalog.IsAllComplete());
    EXPECT_EQ (catalog.GetCatalogUpdateDate(), "stamp-3");

    // The completion flags stay: every later complete catalog or library pairs up again.
    events.clear();
    // Both flags are still set from the first load, so the pair's message follows the catalog and
    // then follows the library again, which makes four messages from two deliveries.
    deliver (Kind::catalog, page (items ({ 1, 2, 3 })), true);
    deliver (Kind::library, page (items ({ 1, 2 })), true);
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "full_catalog_received", "catalog_and_library_received",
                                                          "full_user_catalog_received", "catalog_and_library_received" }));
}

// A complete library that lacks an owned item clears its ownership and file path and deletes the
// file, while the record itself stays in the catalog.
TEST_F (CatalogMerge, ALibraryWithoutAnItemTakesOwnershipAway)
{
    olvane::test::CapturingLogger log;
    deliver (Kind::catalog, page (items ({ 1, 2, 3 })), true);
    deliver (Kind::library, page (items ({ 1, 2 })), true);
    ASSERT_TRUE (find ("2").bOwnedByUser);

    // The user downloaded item 2; the local one is never the store's to take.
    auto downloaded = root.makeFile ("downloads/2/installer.bin", "bytes");
    auto two = find ("2");
    two.filePath = downloaded.getFullPathName();
    // Set so that the check after validation can tell that the revision survives the loss of
    // ownership.
    two.revisionNumber = 4;
    catalog.AddOrUpdateProduct (two);

    // Item 50 is in no store reply. It is marked as local as well as owned, and that has to
    // protect it when the library is validated.
    ProductRecord local;
    local.productID = "50";
    local.bOwnedByUser = local.localProduct = true;
    catalog.AddOrUpdateProduct (local);

    // Lists item 1 alone, so both 2 and 50 are missing from it, but only 2 may lose its ownership.
    deliver (Kind::library, page (items ({ 1 })), true);

    auto after = find ("2");
    EXPECT_FALSE (after.bOwnedByUser);
    EXPECT_TRUE (after.filePath.isEmpty());
    EXPECT_FALSE (downloaded.exists());
    EXPECT_EQ (after.revisionNumber, 4);
    // Three items from the catalog page plus the local one.
    EXPECT_EQ (catalog.GetNumProducts(), 4) << "the item stays in the catalog";
    EXPECT_TRUE (find ("1").bOwnedByUser);
    EXPECT_TRUE (find ("50").bOwnedByUser);
    // The message holds the old path although the record's path is empty by now, so the path must
    // be read for the log before it is cleared.
    EXPECT_TRUE (log.contains ("Catalog::UpdateCatalog() Deleting item : P2 product ID: 2 @ " + downloaded.getFullPathName()));
}

// An item missing from a complete catalog is removed unless it is owned or awaiting approval. Of
// the four items, 2 and 3 go, and the file of 3 goes with it.
TEST_F (CatalogMerge, ACatalogDropsWhatTheStoreNoLongerLists)
{
    deliver (Kind::catalog, page (items ({ 1, 2, 3, 4 })), true);
    deliver (Kind::library, page (items ({ 1 })), true);

    auto file = root.makeFile ("downloads/3.bin", "bytes");
    auto three = find ("3");
    three.filePath = file.getFullPathName();
    catalog.AddOrUpdateProduct (three);

    auto four = find ("4");
    four.bNeedsApproval = true;
    catalog.AddOrUpdateProduct (four);

    // An empty data array is still a valid reply: it lists nothing, so validation runs against an
    // empty list. A page without an array, tested further down, is rejected instead.
    deliver (Kind::catalog, page ({}), true);

    juce::Array<ProductRecord> left;
    catalog.GetProducts (left, nullptr);
    ASSERT_EQ (left.size(), 2);
    EXPECT_EQ (left[0].productID, "1") << "owned";
    EXPECT_EQ (left[1].productID, "4") << "awaiting approval";
    EXPECT_FALSE (file.exists());
}

TEST_F (CatalogMerge, BatchesWithoutPagesAndPagesBeforeTheLast)
{
    olvane::test::CapturingLogger log;

    // Nothing is queued and no request is complete, so the catalog takes empty batches. The
    // catalog and library log them with a count of 0, the store view logs nothing, and no message
    // goes out.
    announce (Kind::catalog);
    announce (Kind::library);
    announce (Kind::storeView);
    EXPECT_TRUE (events.getMessages().isEmpty());
    EXPECT_TRUE (log.contains ("actionListenerCallback VW_CATALOG_SUCCESS: parsing 0 json data dumps"));
    EXPECT_TRUE (log.contains ("actionListenerCallback VW_USER_PRODUCTS_SUCCESS: parsing 0 json data dumps"));
    EXPECT_FALSE (log.containsSubstring ("VW_USER_STORE_VIEW_SUCCESS"));

    // Two pages taken in one batch: only the last of a complete request validates.
    link.AddPage (Kind::catalog, page (items ({ 1 }), 1, 2), false);
    // Completion belongs to the whole batch, yet the log shows validation false for the first page
    // and true for the second. Validating on the first page would judge the catalog before item 2
    // was merged.
    link.AddPage (Kind::catalog, page (items ({ 2 }), 2, 2), true);
    announce (Kind::catalog);
    EXPECT_TRUE (log.contains ("actionListenerCallback VW_CATALOG_SUCCESS: parsing 2 json data dumps"));
    EXPECT_TRUE (log.contains ("Update Catalog - update mode=Catalog Count in this batch = 1 Do validation = false"));
    EXPECT_TRUE (log.contains ("Update Catalog - update mode=Catalog Count in this batch = 1 Do validation = true"));
    EXPECT_EQ (catalog.GetNumProducts(), 2);
    // One batch sends one message, however many pages it held; the first page gets no
    // "catalog_received" of its own.
    EXPECT_EQ (events.getMessages(), juce::StringArray ("full_catalog_received"));
}

TEST_F (CatalogMerge, ACompletionThatArrivesWithoutAPageStillValidates)
{
    deliver (Kind::catalog, page (items ({ 1, 2, 3 })), true);
    deliver (Kind::library, page (items ({ 1, 2, 3 })), true);
    events.clear();

    // The client appended both pages of the next library before the catalog took them, but had not
    // yet gone idle; its completion then comes with no page of its own.
    link.AddPage (Kind::library, page (items ({ 1 }), 1, 2), false);
    // Even page 2 of 2 does not validate while the link reports the request as running. Item 3
    // therefore stays owned for now, although neither page lists it.
    link.AddPage (Kind::library, page (items ({ 2 }), 2, 2), false);
    announce (Kind::library);
    EXPECT_TRUE (events.getMessages().isEmpty());
    EXPECT_TRUE (find ("3").bOwnedByUser);

    // No page comes with this completion, so validation has to use the IDs remembered from the two
    // earlier pages. Those are 1 and 2, and only item 3 loses its ownership.
    link.SetComplete (Kind::library, true);
    announce (Kind::library);
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "full_user_catalog_received", "catalog_and_library_received" }));
    EXPECT_FALSE (find ("3").bOwnedByUser);
    EXPECT_TRUE (find ("1").bOwnedByUser);
    EXPECT_TRUE (find ("2").bOwnedByUser);

    // Nothing is owed once validated: a further empty completion says nothing.
    events.clear();
    announce (Kind::library);
    EXPECT_TRUE (events.getMessages().isEmpty());
}

TEST_F (CatalogMerge, AStoreViewOfOneItemVouchesForItInTheCatalog)
{
    deliver (Kind::catalog, page (items ({ 1, 2 })), true);

    // The data is a single object here instead of an array, and the item has no name; the price
    // must still reach the existing record.
    link.AddPage (Kind::storeView, juce::JSON::parse (R"({"data": {"id": 2, "current_price_in_cents": 500}})"), true);
    announce (Kind::storeView);
    EXPECT_EQ (find ("2").priceInUSCents, 500);

    // Item 2 is missing from this complete catalog and would normally be dropped. It stays because
    // the store view has listed it since the last catalog validation.
    deliver (Kind::catalog, page (items ({ 1 })), true);
    EXPECT_EQ (catalog.GetNumProducts(), 2);

    // Vouching lasts for one validation only.
    deliver (Kind::catalog, page (items ({ 1 })), true);
    EXPECT_EQ (catalog.GetNumProducts(), 1);
}

// "042" and 42 are the same product. Comparing IDs as text would take an owned item for a missing
// one, and its file would be deleted.
TEST_F (CatalogMerge, ValidationGoesByTheNumericId)
{
    olvane::test::CapturingLogger log;
    deliver (Kind::catalog, page (items ({ 7, 42 })), true);
    deliver (Kind::library, page (items ({ 42 })), true);

    // The file makes a wrong loss of ownership visible, because validation deletes the files of
    // items it takes away.
    auto file = root.makeFile ("downloads/42/installer.bin", "bytes");
    auto owned = find ("42");
    owned.filePath = file.getFullPathName();
    catalog.AddOrUpdateProduct (owned);

    // The library lists 42, a catalog page of the same refresh "042": still one product, still owned.
    deliver (Kind::library, page (items ({ 42 }), 1, 2), false);
    // Arrives between the two library pages. The empty last library page then validates, and must
    // match the remembered 42 with the product just called "042".
    deliver (Kind::catalog, page (R"({"id": "042"}, {"id": 7})"), true);
    deliver (Kind::library, page ({}, 2, 2), true);

    EXPECT_TRUE (find ("42").bOwnedByUser);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (log.containsSubstring ("Deleting item"));

    // The catalog lists 7, a store-view item of the same refresh "007": the item stays.
    deliver (Kind::catalog, page (items ({ 7, 42 }), 1, 2), false);
    // The same check for the catalog: a store-view item spelled "007" comes between two catalog
    // pages, before the empty last one validates.
    link.AddPage (Kind::storeView, juce::JSON::parse (R"({"data": {"id": "007", "current_price_in_cents": 100}})"), true);
    announce (Kind::storeView);
    deliver (Kind::catalog, page ({}, 2, 2), true);

    EXPECT_EQ (catalog.GetNumProducts(), 2);
    // The price went into the existing record, so "007" did not become a third product.
    EXPECT_EQ (find ("7").priceInUSCents, 100);
}

namespace
{
/** One catalog page and one store-view page of the same two products: the store view carries the
    user's own sale price of item 1 but no sounds, and no sale name for item 2. */
const char* const catalogItems = R"({"id": 1, "name": "One", "sounds": ["s1", "s2"], "current_price_in_cents": 4900,
      "current_price": "49.00", "price_in_dollars": "$49.00", "is_on_sale": false, "sale_name": ""},
    {"id": 2, "name": "Two", "sounds": ["s3"], "current_price_in_cents": 1000, "current_price": "10.00",
      "is_on_sale": true, "sale_name": "Spring", "sale_end_date": "2031-01-01T00:00:00"})";

// Item 2 leaves out current_price and the sale keys altogether, which must be treated as "not
// sent" rather than as empty or false.
const char* const storeViewItems = R"({"id": 1, "name": "One", "current_price_in_cents": 3900, "current_price": "39.00",
      "price_in_dollars": "$39.00", "is_on_sale": true, "sale_name": "Your sale", "sale_end_date": "2030-06-01T00:00:00"},
    {"id": 2, "name": "Two", "current_price_in_cents": 800, "is_discounted": true})";

/** The bytes of the catalog's cache file, which hold every field a merge can set. */
juce::MemoryBlock cachedBytes (Catalog& catalog)
{
    EXPECT_TRUE (catalog.Write());
    juce::MemoryBlock bytes;
    catalog.GetCatalogFile().loadFileAsData (bytes);
    return bytes;
}
} // namespace

// Feeds two catalogs directly, without a link or message loop, so that the order of the pages is
// the only difference between them.
TEST (CatalogMergeOrder, CatalogAndStoreViewPagesGiveTheSameRecordsInEitherOrder)
{
    olvane::test::TemporarySystemRoot root;
    Catalog catalogFirst, storeViewFirst;
    // Separate folders keep the two cache files apart; in a shared one the comparison at the end
    // of each round would read the same file twice.
    catalogFirst.SetCacheFolder (root.home().getChildFile ("A"));
    storeViewFirst.SetCacheFolder (root.home().getChildFile ("B"));

    // The first round fills empty catalogs, the second merges into records that already hold
    // values and have been validated before.
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        SCOPED_TRACE (refresh);
        // The second argument picks the kind of page, 0 for the catalog and 2 for the store view;
        // the third asks for validation.
        catalogFirst.UpdateCatalog (page (catalogItems), 0, true);
        catalogFirst.UpdateCatalog (page (storeViewItems), 2, true);

        storeViewFirst.UpdateCatalog (page (storeViewItems), 2, true);
        // The catalog page comes last here, yet it must not put the list price of 4900 back over
        // the user's 3900. It still has to add the sounds, which the store view did not send.
        storeViewFirst.UpdateCatalog (page (catalogItems), 0, true);

        for (auto* catalog : { &catalogFirst, &storeViewFirst })
        {
            ProductRecord one, two;
            catalog->FindProduct ("1", one);
            catalog->FindProduct ("2", two);
            EXPECT_EQ (one.priceInUSCents, 3900);
            EXPECT_EQ (one.price, "39.00");
            EXPECT_EQ (one.localizedDisplayPrice, "$39.00");
            EXPECT_TRUE (one.bIsOnSale);
            EXPECT_EQ (one.saleName, "Your sale");
            EXPECT_EQ (one.sounds, juce::StringArray ({ "s1", "s2" }));
            // Each key is merged on its own, so item 2 ends up with 800 cents from the store view
            // next to the price text "10.00" from the catalog.
            EXPECT_EQ (two.priceInUSCents, 800);
            EXPECT_EQ (two.price, "10.00") << "the store view did not send it";
            EXPECT_EQ (two.saleName, "Spring");
            EXPECT_TRUE (two.bIsUpgradeForUser);
            EXPECT_EQ (two.sounds, juce::StringArray ("s3"));
        }

        EXPECT_EQ (cachedBytes (catalogFirst), cachedBytes (storeViewFirst));
    }

    // Once the catalog request has validated, a later catalog page carries the list price again.
    storeViewFirst.UpdateCatalog (page (catalogItems), 0, true);
    ProductRecord one;
    storeViewFirst.FindProduct ("1", one);
    // The store view's values take precedence only until the catalog request validates. That
    // happened at the end of the last round, so this page's 4900 wins.
    EXPECT_EQ (one.priceInUSCents, 4900);
}

TEST_F (CatalogMerge, APageWithoutDataChangesNothingButIsStillAnnounced)
{
    olvane::test::CapturingLogger log;
    // The data is a string instead of an array, so the whole page is rejected: its stamp "t" is
    // not taken and the completion flag stays unset, although the link reports the request as
    // done.
    deliver (Kind::catalog, juce::JSON::parse (R"({"data": "oops", "timestamp": "t"})"), true);

    EXPECT_TRUE (log.contains ("ERROR!! Could not read catalog data from server!"));
    EXPECT_FALSE (catalog.IsCatalogComplete());
    EXPECT_TRUE (catalog.GetCatalogUpdateDate().isEmpty());
    EXPECT_EQ (events.getMessages(), juce::StringArray ("full_catalog_received"));

    // A reply that was not JSON at all arrives as a void page.
    events.clear();
    deliver (Kind::library, juce::var(), true);
    EXPECT_FALSE (catalog.IsLibraryComplete());
    // The library's own message still goes out, but not the pair's, because neither request has
    // completed with usable data.
    EXPECT_EQ (events.getMessages(), juce::StringArray ("full_user_catalog_received"));
}

TEST_F (CatalogMerge, RelaysDownloadedFilesAndIgnoresOtherEvents)
{
    // Relayed in full, including the leading "x ", so the event is recognised by text inside it
    // and not by how it starts.
    link.sendActionMessage ("x downloaded_file_12");
    link.sendActionMessage ("catalog_getInfo");
    link.sendActionMessage ("downloaded_image_3");
    ASSERT_TRUE (events.waitFor ("x downloaded_file_12"));
    // Gives messages that should have been ignored the time to show up before the list is
    // compared.
    EventRecorder::pump (30);

    EXPECT_EQ (events.getMessages(), juce::StringArray ("x downloaded_file_12"));
    EXPECT_EQ (link.NumTakes (Kind::catalog), 0);
}

//==============================================================================
namespace
{
/** A library of two plug-ins (9 and 10), a preset (11) and an installer (12). */
juce::var libraryPage (const juce::String& placeholder10 = "p10", const juce::String& moreItems = {})
{
    // The items run from 12 down to 9, so the sorted "9,10" in the requests shows that the catalog
    // put them in order. Items 9 and 12 have no placeholder and never lead to an image request.
    // Extra items must begin with a comma.
    return page (R"({"id": 12, "type": "software", "compatible_build": 5},
                    {"id": 11, "type": "presets", "compatible_build": 1, "placeholder_id": "p11"},
                    {"id": 10, "type": "plugins", "compatible_build": 2, "placeholder_id": ")" + placeholder10 + R"("},
                    {"id": 9, "type": "plugins", "compatible_build": 3})" + moreItems);
}
} // namespace

TEST_F (CatalogMerge, UpdatingAutomaticallyFetchesWhatIsMissingOrOld)
{
    olvane::test::CapturingLogger log;
    CatalogSettings settings;
    settings.updateMode = CatalogSettings::updateAutomatically;
    catalog.SetSettings (settings);

    // One placeholder image is cached already.
    root.makeFile ("home/Olvane/Cache/Images/p11.png", "png");

    deliver (Kind::library, libraryPage(), true);
    // The image p11 is in the cache, so only p10 is fetched. The preset 11 goes in a request of
    // its own, the plug-ins 9 and 10 are prepared and then fetched together, and the installer 12
    // is left out.
    EXPECT_EQ (link.GetRequests(), juce::StringArray ({ "image p10", "products 11 api 0", "prepare 9,10 api 0", "products 9,10 api 0" }));
    EXPECT_EQ (events.getMessages(), juce::StringArray ("full_user_catalog_received"));
    EXPECT_TRUE (log.containsSubstring ("Catalog::NeedsToDownload() -> "));
}

TEST_F (CatalogMerge, AskingFetchesOnlyMissingFilesAndLeavesUpdatesPending)
{
    CatalogSettings settings;
    settings.updateMode = CatalogSettings::askBeforeUpdating;
    catalog.SetSettings (settings);

    // Delivered without completion, so that item 10 can be given its old file before the catalog
    // decides what to download.
    deliver (Kind::library, libraryPage(), false);

    // Plug-in 10 has an older build on disk.
    auto ten = find ("10");
    // Revision 1 is below the compatible build 2 and the file exists, which makes item 10 outdated
    // but not missing.
    ten.revisionNumber = 1;
    ten.filePath = root.makeFile ("plugin/10.bin", "x").getFullPathName();
    catalog.AddOrUpdateProduct (ten);
    EXPECT_EQ (catalog.CountProductsNeedingDownload (false), 1);
    // Counts 9 and 11, which have no file, and 10, whose build is old. The installer 12 is not
    // counted.
    EXPECT_EQ (catalog.CountProductsNeedingDownload (true), 3);

    // An empty last page completes the request. Item 10 is now absent from the plug-in requests
    // and is reported as a pending update instead.
    deliver (Kind::library, page ({}, 2, 2), true);
    EXPECT_EQ (link.GetRequests(), juce::StringArray ({ "image p10", "image p11", "products 11 api 0", "prepare 9 api 0", "products 9 api 0" }));
    EXPECT_TRUE (catalog.TakeUpdatesPending());
    // Taking the flag clears it, so one pending update is reported once.
    EXPECT_FALSE (catalog.TakeUpdatesPending());
}

TEST_F (CatalogMerge, NeverUpdatingFetchesOnlyTheMissingPluginItem)
{
    // No settings are applied, so the default update mode holds. Without an item "0" in the
    // library that mode fetches nothing, although 9, 10 and 11 have no files.
    deliver (Kind::library, libraryPage ("../../etc/passwd"), true);
    EXPECT_TRUE (link.GetRequests().isEmpty()) << "no item \"0\" in this library";

    // A library that holds the plug-in item without its file fetches what is needed, but never
    // an image whose ID cannot name a file.
    olvane::test::CapturingLogger log;
    deliver (Kind::library, libraryPage ("../../etc/passwd", R"(, {"id": 0, "type": "plugins", "compatible_build": 1})"), true);
    // Item 0 has no file, and that sets off the fetch of 9, 10 and 11 too. Item 10 is still
    // downloaded; only its image is skipped, because its placeholder ID can't be used as a file
    // name.
    EXPECT_EQ (link.GetRequests(), juce::StringArray ({ "image p11", "products 11 api 0", "prepare 0,9,10 api 0", "products 0,9,10 api 0" }));
    EXPECT_TRUE (log.containsSubstring ("skipping image ID that cannot name a file: \"../../etc/passwd\""));
}

TEST_F (CatalogMerge, LoadingPluginsLocallyFetchesNoPlugins)
{
    CatalogSettings settings;
    settings.updateMode = CatalogSettings::updateAutomatically;
    settings.loadPluginLocally = true;
    catalog.SetSettings (settings);

    deliver (Kind::library, libraryPage(), true);
    // Loading plug-ins locally removes both the prepare and the products request for 9 and 10,
    // while images and the preset are fetched as usual.
    EXPECT_EQ (link.GetRequests(), juce::StringArray ({ "image p10", "image p11", "products 11 api 0" }));
}

TEST (CatalogDownloads, WhoNeedsToDownload)
{
    olvane::test::TemporarySystemRoot root;
    olvane::test::CapturingLogger log;
    Catalog catalog;
    auto file = root.makeFile ("user/Plugin/plugindatafile", "x");

    // One record is changed step by step, so each check builds on the values set before it. The
    // second argument of NeedsToDownload() limits the answer to missing files, the third asks for
    // logging.
    ProductRecord r;
    r.productType = "software";
    r.compatibleBuild = 4;
    EXPECT_FALSE (catalog.NeedsToDownload (r, false, true));

    r.productType = "plugins";
    // A compatible build of 0 means there is nothing to fetch, even though the record has no file.
    r.compatibleBuild = 0;
    EXPECT_FALSE (catalog.NeedsToDownload (r, false, true));

    r.compatibleBuild = 4;
    r.revisionNumber = 3;
    r.filePath = file.getFullPathName();
    // Revision 3 is older than build 4, so a download is needed, except when only missing files
    // count, because the file is there.
    EXPECT_TRUE (catalog.NeedsToDownload (r, false, false));
    EXPECT_FALSE (catalog.NeedsToDownload (r, true, false));

    r.revisionNumber = 4;
    EXPECT_FALSE (catalog.NeedsToDownload (r, false, false));
    r.filePath = {};
    // The revision is up to date, but without a file the product has to be fetched anyway.
    EXPECT_TRUE (catalog.NeedsToDownload (r, false, false));
    r.filePath = file.getFullPathName();

    // With shared data at machine level, a per-user copy is not enough, and the reason is logged
    // even when the caller asked for no log.
    CatalogSettings settings;
    settings.sharedDataAtMachineLevel = true;
    catalog.SetSettings (settings);
    catalog.SetPluginFolder (root.systemRoot().getChildFile ("Plugin"));
    r.name = "Synth";
    EXPECT_TRUE (catalog.NeedsToDownload (r, false, false));
    EXPECT_TRUE (log.contains ("Catalog::NeedsToDownload() -> Synth as there was not a machine level version of the plugin data file!"));

    // The record is unchanged; the machine-level file alone removes the need.
    root.makeFile ("system/Plugin/plugindatafile", "x");
    EXPECT_FALSE (catalog.NeedsToDownload (r, false, false));
}

TEST (CatalogDownloads, DownloadProductIfNeeded)
{
    olvane::test::StoreLinkDouble link;
    Catalog catalog;
    catalog.SetStoreLink (&link);

    ProductRecord r;
    r.productID = "8";
    r.productType = "plugins";
    r.compatibleBuild = 1;
    catalog.AddOrUpdateProduct (r);

    catalog.DownloadProductIfNeeded ("8", false);
    // Forcing doesn't help an ID that the catalog doesn't hold: 99 leads to no request.
    catalog.DownloadProductIfNeeded ("99", true);
    r.productType = "software";
    catalog.AddOrUpdateProduct (r);
    catalog.DownloadProductIfNeeded ("8", false);
    catalog.DownloadProductIfNeeded ("8", true);

    // The first request is for the missing plug-in, the second for the forced installer. The
    // unforced installer and the unknown ID add none.
    EXPECT_EQ (link.GetRequests(), juce::StringArray ({ "product 8", "product 8" }));
}

TEST (CatalogThreads, LookUpsAndWritesWhileMerging)
{
    olvane::test::TemporarySystemRoot root;
    Catalog catalog;
    catalog.SetCacheFolder (root.home().getChildFile ("Cache"));
    // Each flag is written by one thread and read by the other, so both have to be atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> lookUps { 0 };

    // An install thread and a view looking things up and writing download state meanwhile.
    std::thread other ([&]
    {
        ProductRecord mine;
        // Lies outside the range 0 to 1999 that the pages draw from, so no page can overwrite this
        // record.
        mine.productID = "5000000";

        for (int i = 0; ! stop; ++i)
        {
            ProductRecord found;
            catalog.FindProduct (juce::String (i % 2000), found);

            juce::Array<ProductRecord> all;
            catalog.GetProducts (all, nullptr);

            // Works on a copy of the list, which must be in numeric order even in the middle of a
            // merge. A failed ASSERT_LE returns from the lambda and so ends this thread.
            for (int j = 1; j < all.size(); ++j)
                ASSERT_LE (ProductIdComparator::ValueOf (all[j - 1].productID), ProductIdComparator::ValueOf (all[j].productID));

            mine.download_partial_bytes = i;
            catalog.AddOrUpdateProduct (mine);

            if (i % 50 == 0)
                catalog.Write();

            ++lookUps;
        }
    });

    // A fixed seed gives the same pages on each run; how the threads interleave still varies.
    juce::Random random (7);

    for (int pageIndex = 0; pageIndex < 40; ++pageIndex)
    {
        juce::StringArray ids;

        for (int i = 0; i < 50; ++i)
            ids.add ("{\"id\": " + juce::String (random.nextInt (2000)) + ", \"name\": \"N\"}");

        // Only the page with index 39 validates, and as 39 % 3 is 0 it goes in with mode 1. A
        // validating catalog page, mode 0, would drop unlisted records.
        catalog.UpdateCatalog (page (ids.joinIntoString (", ")), pageIndex % 3 == 0 ? 1 : 0, pageIndex == 39);
    }

    // More than 50 finished rounds means that the other thread has written the cache at least
    // twice, at i = 0 and i = 50.
    EventRecorder::pumpUntil ([&] { return lookUps > 50; });
    stop = true;
    // The thread uses local variables by reference, so it has to end before they go. Joining first
    // also makes the next write hold the final state, which the reader's count is compared with.
    other.join();

    ASSERT_TRUE (catalog.Write());
    Catalog reader;
    reader.SetCacheFolder (root.home().getChildFile ("Cache"));
    EXPECT_TRUE (reader.ReadCatalog());
    EXPECT_EQ (reader.GetNumProducts(), catalog.GetNumProducts());
    ProductRecord mine;
    EXPECT_GE (reader.FindProduct ("5000000", mine), 0);
}
