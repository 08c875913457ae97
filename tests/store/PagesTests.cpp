#include <algorithm>

#include "RawHttpServer.h"
#include "StoreClientFixture.h"
#include "ZTInternetTestAccess.h"

using namespace olvane::test;

namespace
{
/** The client against a store with a catalog of several pages. */
struct PagedStoreTest : StoreClientTest
{
    PagedStoreTest()
    {
        server.loadData (StoreServerFixture::demoStoreFolder(), 10, 25);
        token = server.signIn();
        useStoredToken (token);
        server.clearRequests();
    }

    std::vector<StoreRequest> requestsTo (const char* path) const { return server.requestsTo ("GET", path); }

    /** Pumps until every step of a start-up has ended by its own last event (counted since the
        recorders were last cleared), then delivers what is queued: the paged steps by their whole
        batch or their failure, the notifications (the last step) by what they found unless they
        were made to fail. */
    bool waitForTheStartUpsEnd (const EventRecorder& catalogEvents, bool notificationsFail)
    {
        auto ended = [&] (const PagedStep& step) { return catalogEvents.count (step.wholeEvent) + events.count (step.failEvent) > 0; };

        return EventRecorder::pumpUntil ([&] { return ended (catalogStep) && ended (libraryStep) && ended (storeViewStep)
                                                      && (notificationsFail || events.count ("notifications_received")
                                                                               + events.count ("no_notifications_received") > 0); }, 30000)
            && EventRecorder::deliverQueued();
    }

    juce::String token;
};
} // namespace

TEST_F (PagedStoreTest, TheStartUpFetchesEveryPageInOrderAndTheCatalogMergesThem)
{
    EventRecorder catalogRecorder;
    client->GetCatalog().addActionListener (&catalogRecorder);

    client->Start (&parent, true, true, false);
    ASSERT_TRUE (catalogRecorder.waitFor ("full_catalog_received", 15000));
    ASSERT_TRUE (catalogRecorder.waitFor ("full_user_view_received", 15000));
    ASSERT_TRUE (catalogRecorder.waitFor ("full_user_catalog_received", 15000));
    EventRecorder::pump (200);

    // The sequence: user info, the whole library, then catalog and store view side by side.
    auto all = server.requests();
    juce::StringArray targets;
    for (auto& r : all)
        targets.add (r.method + " " + r.target);

    auto indexOf = [&] (const juce::String& t) { return targets.indexOf (t); };
    EXPECT_EQ (indexOf ("GET /api/me"), 0);
    EXPECT_LT (indexOf ("GET /api/me"), indexOf ("GET /api/v3/library?page=1"));
    EXPECT_LT (indexOf ("GET /api/v3/library?page=1"), indexOf ("GET /api/products?server_api=2&page=1&types=plugins%2Cpresets%2Csoftware%2Cbundles"));
    EXPECT_GE (indexOf ("GET /api/me/product-prices?types=plugins%2Cpresets%2Csoftware%2Cbundles&server_api=2&page=1"), 0);

    // Later catalog pages carry the bare ecosystem id and no types filter.
    auto catalogPages = requestsTo ("/api/products");
    ASSERT_GE (catalogPages.size(), 3u);
    for (size_t i = 1; i < catalogPages.size(); ++i)
        EXPECT_EQ (catalogPages[i].query, "ecosystem_id&server_api=2&page=" + juce::String ((int) i + 1));

    for (auto& r : all)
        EXPECT_EQ (r.header ("Authorization"), "Bearer " + token) << r.target;

    // Every page reached the catalog, and each completion event came once.
    EXPECT_EQ (client->GetCatalog().GetNumProducts(), 38 + 25);   // the demo store and the synthetic products
    EXPECT_EQ (catalogRecorder.count ("full_catalog_received"), 1);
    EXPECT_EQ (catalogRecorder.count ("full_user_catalog_received"), 1);
    EXPECT_EQ (catalogRecorder.count ("full_user_view_received"), 1);
    EXPECT_EQ (events.count ("catalog_getInfo"), 1);
    EXPECT_GE (events.count ("catalog_getInfo_success"), 1);

    EXPECT_TRUE (client->IsCatalogComplete());
    EXPECT_TRUE (client->IsUserProductsComplete());
    EXPECT_TRUE (client->IsStoreViewComplete());
    EXPECT_NE (client->GetAccount().lastCatalogCheck, juce::Time());
    EXPECT_NE (client->GetAccount().lastProductCheck, juce::Time());

    client->GetCatalog().removeActionListener (&catalogRecorder);
}

TEST_F (PagedStoreTest, AFailedSecondPageEndsTheRequestAndKeepsTheFirst)
{
    // Page 1 passes through a rule of its own, page 2 fails: the newest rule that matches
    // applies, and each is used once.
    server.forceStatus ("GET", "/api/products", 500, 1);
    server.forceDelay ("GET", "/api/products", 1, 1);
    client->RequestCatalog (&parent, {});

    ASSERT_TRUE (events.waitFor ("catalog_getInfo_fail", 10000));
    EventRecorder::pump (200);

    EXPECT_EQ (requestsTo ("/api/products").size(), 2u);
    EXPECT_EQ (events.count ("catalog_getInfo_success"), 1);
    EXPECT_FALSE (client->IsCatalogComplete());
    EXPECT_GT (client->GetCatalog().GetNumProducts(), 0);     // page 1 was merged
    EXPECT_EQ (client->GetAccount().lastCatalogCheck, juce::Time());
    EXPECT_TRUE (log.containsSubstring ("Get Catalog page (2/"));
}

TEST_F (PagedStoreTest, AStoreViewReplySlowerThanTheServersIdleTimeoutLosesNoCatalogPage)
{
    // The catalog and the store view page on side by side, as the start-up asks them. Two store
    // view pages take longer than the stand-in keeps an idle connection (5 s): meanwhile the
    // thread is away from the catalog's next page, which it sent ahead, and the server closes
    // every connection that has no request on it. Page 1 of the store view passes through a rule
    // of its own (the newest rule that matches applies, each as often as it says).
    constexpr int longerThanTheIdleTimeoutMs = 7000;
    server.forceDelay ("GET", "/api/me/product-prices", longerThanTheIdleTimeoutMs, 2);
    server.forceDelay ("GET", "/api/me/product-prices", 1, 1);

    EventRecorder catalogEvents;
    client->GetCatalog().addActionListener (&catalogEvents);

    client->RequestCatalog (&parent, {});
    client->RequestUserStoreView (&parent);

    // Each request ends one way or the other; the bound only guards against a hang.
    auto ended = [&] (const char* whole, const char* failed)
    {
        return EventRecorder::pumpUntil ([&] { return catalogEvents.count (whole) + events.count (failed) > 0; }, 120000);
    };

    ASSERT_TRUE (ended ("full_catalog_received", "catalog_getInfo_fail"));
    ASSERT_TRUE (ended ("full_user_view_received", "user_getStoreView_fail"));
    ASSERT_TRUE (EventRecorder::deliverQueued());

    EXPECT_EQ (events.count ("catalog_getInfo_fail"), 0) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (events.count ("user_getStoreView_fail"), 0);
    EXPECT_EQ (catalogEvents.count ("full_catalog_received"), 1);
    EXPECT_TRUE (client->IsCatalogComplete());
    EXPECT_EQ (client->GetCatalog().GetNumProducts(), 38 + 25);

    // Every page was asked for, and once: a request that went out was answered.
    auto catalogPages = requestsTo ("/api/products");
    ASSERT_EQ (catalogPages.size(), 7u);
    for (size_t i = 1; i < catalogPages.size(); ++i)
        EXPECT_TRUE (catalogPages[i].query.endsWith ("&page=" + juce::String ((int) i + 1))) << catalogPages[i].query;

    client->GetCatalog().removeActionListener (&catalogEvents);
}

TEST_F (PagedStoreTest, AWaitForTheStartUpEndsOnTheFirstFailedStepAndNamesIt)
{
    struct Case
    {
        const char* path;
        bool laterPage;         // the first page passes, the second fails
        juce::String expected;
    };

    const Case cases[] = {
        { "/api/products", true, "the catalog failed (catalog_getInfo_fail): Get Catalog page (2/7) Status Code = 500" },
        { "/api/v3/library", false, "the library failed (user_getProducts_fail): Got User products for page (1/0) Status Code = 500" },
        { nullptr, false, {} },
    };

    auto settings = CatalogSettings::FromPreferences();
    settings.updateMode = CatalogSettings::neverUpdate;
    client->GetCatalog().SetSettings (settings);

    EventRecorder catalogEvents;
    client->GetCatalog().addActionListener (&catalogEvents);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path != nullptr ? c.path : "nothing fails");
        server.clearRules();
        events.clear();
        catalogEvents.clear();
        log.clear();

        if (c.path != nullptr)
        {
            server.forceStatus ("GET", c.path, 500, 1);

            if (c.laterPage)
                server.forceDelay ("GET", c.path, 1, 1);
        }

        client->Start (&parent, true, true, false);

        // As long a bound as the install tests give it: only a wait the failure ends passes.
        EXPECT_EQ (waitForPagedSteps (catalogEvents, { &libraryStep, &catalogStep }, 300000), c.expected);

        ASSERT_TRUE (waitForTheStartUpsEnd (catalogEvents, false));
    }

    client->GetCatalog().removeActionListener (&catalogEvents);
}

TEST_F (PagedStoreTest, OneProductIsOneRequestWithoutPaging)
{
    client->RequestCatalog (&parent, "1001");
    client->RequestCatalog (&parent, "1002");   // the request is busy: ignored
    ASSERT_TRUE (events.waitFor ("catalog_getInfo_success"));
    EventRecorder::pump (200);

    auto one = requestsTo ("/api/products/1001");
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one.front().query, "");
    EXPECT_TRUE (requestsTo ("/api/products/1002").empty());
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return client->IsCatalogComplete(); }));

    ProductRecord record;
    EXPECT_GE (client->GetCatalog().FindProduct ("1001", record), 0);
}

TEST_F (PagedStoreTest, A401OnTheCatalogFailsAndOffersTheLogin)
{
    server.forceStatus ("GET", "/api/products", 401, 1);
    client->RequestCatalog (&parent, {});

    ASSERT_TRUE (events.waitFor ("catalog_getInfo_fail"));
    EventRecorder::pump (200);
    EXPECT_EQ (loginWindowShows.load(), 1);
    EXPECT_EQ (client->GetAccessToken(), "");
}

TEST_F (PagedStoreTest, AFailedOrUnreadableStartUpStepEndsAndTheRestOfTheStartUpGoesOn)
{
    const juce::String cut = R"({"data": [{"id": 5001, "name": "Glassw)";

    struct Case
    {
        const char* path;
        int status;
        juce::String body;
        const char* event;        // what the step ends with; empty: no event
        const char* noEvent;      // what it must not send
    };

    // A reply with status 200 that is not a page of the store (a cut body, an HTML page, JSON of
    // another shape) fails its step as another status does, and its paging ends.
    const Case cases[] = {
        { "/api/me",                500, "",   "",                           "got_user_info" },
        { "/api/v3/library",        500, "",   "user_getProducts_fail",      "user_getProducts_success" },
        { "/api/v3/library",        200, cut,  "user_getProducts_fail",      "user_getProducts_success" },
        { "/api/products",          200, "<html><body>Down for maintenance</body></html>", "catalog_getInfo_fail", "catalog_getInfo_success" },
        { "/api/me/product-prices", 200, "[1, 2, 3]", "user_getStoreView_fail", "user_getStoreView_success" },
        { "/api/me/product-prices", 200, cut,  "user_getStoreView_fail",     "user_getStoreView_success" },
        { "/api/cart",              200, cut,  "",                           "cart_contents" },
        { "/api/notifications",     200, cut,  "",                           "notifications_received" },
    };

    // Only the requests of the start-up: nothing downloaded because of what arrives.
    auto settings = CatalogSettings::FromPreferences();
    settings.updateMode = CatalogSettings::neverUpdate;
    client->GetCatalog().SetSettings (settings);

    EventRecorder catalogEvents;
    client->GetCatalog().addActionListener (&catalogEvents);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + " " + juce::String (c.status) + " " + c.body);
        server.clearRules();
        server.clearRequests();
        events.clear();
        catalogEvents.clear();
        log.clear();
        server.forceStatus ("GET", c.path, c.status, 0, c.body);

        client->Start (&parent, true, true, false);

        // The queue reaches its last step.
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.containsSubstring ("Get Notifications API Result Code = "); }, 15000));

        if (*c.event != 0)
        {
            auto& recorder = juce::String (c.event).startsWith ("full_") ? catalogEvents : events;
            EXPECT_TRUE (recorder.waitFor (c.event, 15000));
        }

        // The catalog and the store view page on side by side: the next case starts once every
        // step has ended, each by its own last event, so that nothing of this case arrives during
        // the next. The notifications, the last step, say what they found unless they are the
        // step made to fail.
        ASSERT_TRUE (waitForTheStartUpsEnd (catalogEvents, juce::String (c.path) == "/api/notifications"));
        EXPECT_EQ (events.count (c.noEvent) + catalogEvents.count (c.noEvent), 0);

        // Every step was asked, and a failed or void page is not asked again, nor one after it.
        // The stand-in's log is read once: under the sanitizers each read of it costs more than
        // the start-up it records.
        const auto seen = server.requests();
        const auto asked = [&seen] (const juce::String& path)
        {
            return std::count_if (seen.begin(), seen.end(), [&] (const StoreRequest& r) { return r.method == "GET" && r.path == path; });
        };

        for (auto* path : { "/api/me", "/api/v3/library", "/api/products", "/api/me/product-prices", "/api/cart" })
            EXPECT_GT (asked (path), 0) << path;

        EXPECT_EQ (asked (c.path), 1);
    }

    client->GetCatalog().removeActionListener (&catalogEvents);
}

TEST_F (PagedStoreTest, AnUnreadableLaterPageFailsAndKeepsThePagesBeforeIt)
{
    struct Case
    {
        const char* path;
        std::function<void()> request;
        std::function<bool()> complete;
        const char* failEvent;
        const char* successEvent;
    };

    const Case cases[] = {
        { "/api/products", [this] { client->RequestCatalog (&parent, {}); }, [this] { return client->IsCatalogComplete(); },
          "catalog_getInfo_fail", "catalog_getInfo_success" },
        { "/api/v3/library", [this] { client->RequestUserProducts (&parent); }, [this] { return client->IsUserProductsComplete(); },
          "user_getProducts_fail", "user_getProducts_success" },
        { "/api/me/product-prices", [this] { client->RequestUserStoreView (&parent); }, [this] { return client->IsStoreViewComplete(); },
          "user_getStoreView_fail", "user_getStoreView_success" },
    };

    EventRecorder catalogEvents;
    client->GetCatalog().addActionListener (&catalogEvents);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        server.clearRules();
        server.clearRequests();
        events.clear();
        catalogEvents.clear();

        // Page 1 passes through a rule of its own, page 2 gets the cut body: the newest rule that
        // matches applies, and each is used once.
        server.forceStatus ("GET", c.path, 200, 1, R"({"data": [{"id": 1)");
        server.forceDelay ("GET", c.path, 1, 1);
        c.request();

        ASSERT_TRUE (events.waitFor (c.failEvent, 15000)) << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (EventRecorder::deliverQueued());
        EXPECT_EQ (events.count (c.successEvent), 1) << "page 1 only";
        EXPECT_FALSE (c.complete());
        EXPECT_EQ ((int) requestsTo (c.path).size(), 2);

        // The catalog ended no batch for it: the pages that never came are not counted as whole.
        for (auto* whole : { "full_catalog_received", "full_user_catalog_received", "full_user_view_received" })
            EXPECT_EQ (catalogEvents.count (whole), 0) << whole;
    }

    // Page 1 of each was merged, and what the unread pages would have listed was not dropped.
    ProductRecord record;
    EXPECT_GE (client->GetCatalog().FindProduct ("1001", record), 0);
    client->GetCatalog().FindProduct ("5001", record);
    EXPECT_TRUE (record.bOwnedByUser);
    EXPECT_TRUE (client->HasUserProductsFailed());
    EXPECT_FALSE (client->GetCatalog().IsCatalogComplete());
    EXPECT_FALSE (client->GetCatalog().IsLibraryComplete());

    client->GetCatalog().removeActionListener (&catalogEvents);
}

TEST_F (PagedStoreTest, APageCutOffOrSilentHalfwayFailsAsALostConnectionDoes)
{
    // Short enough that the test waits for the failure rather than for the program's own bound.
    ZTInternetTestAccess::setBodyStallTimeout (*client, 2000);

    EventRecorder catalogEvents;
    client->GetCatalog().addActionListener (&catalogEvents);

    // A body that falls silent halfway, however long it would stay silent.
    server.pauseBody ("GET", "/api/v3/library", 600000, 1);
    client->RequestUserProducts (&parent);
    ASSERT_TRUE (events.waitFor ("user_getProducts_fail"));
    EXPECT_TRUE (log.containsSubstring ("Get User Products: the reply was cut off or fell silent"));
    EXPECT_TRUE (client->HasUserProductsFailed());

    // A server slow to begin its reply is thinking, not gone: the body's bound does not apply.
    events.clear();
    server.forceDelay ("GET", "/api/v3/library", 4000, 1);
    client->RequestUserProducts (&parent);
    EXPECT_FALSE (client->HasUserProductsFailed()) << "asked again";
    ASSERT_TRUE (catalogEvents.waitFor ("full_user_catalog_received"));
    EXPECT_EQ (events.count ("user_getProducts_fail"), 0);
    EXPECT_FALSE (client->HasUserProductsFailed());

    // A connection that ends before the announced length: what came reads as a whole page, and
    // is still not taken. The library above has several pages, and the catalog may take them all
    // at the first page's event and end its batch while the last page's event is still on its
    // way: only what follows this request's own start is counted. The client's thread tells the
    // start once the last pass has sent what it queued, so nothing of the request above comes
    // after it.
    events.clear();
    catalogEvents.clear();
    const juce::String page (R"({"data": [{"id": 9001, "name": "Half Delivered"}]})");
    RawHttpServer raw;
    raw.reply ("/api/v3/library",
               "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + juce::String (page.length() + 500)
                   + "\r\nConnection: close\r\n\r\n",
               juce::MemoryBlock (page.toRawUTF8(), (size_t) page.length()));
    ASSERT_TRUE (client->SetServerUrls (raw.baseUrl(), raw.baseUrl()));
    client->RequestUserProducts (&parent);
    ASSERT_TRUE (events.waitFor ("user_getProducts_fail"));
    ASSERT_TRUE (EventRecorder::deliverQueued());
    const auto told = events.getMessages();
    auto start = told.size() - 1;

    while (start >= 0 && told[start] != "user_getProducts")
        --start;

    ASSERT_GE (start, 0) << told.joinIntoString (", ");
    EXPECT_EQ (told.indexOf ("user_getProducts_success", false, start), -1) << told.joinIntoString (", ");
    EXPECT_GT (told.indexOf ("user_getProducts_fail", false, start), start);
    ProductRecord record;
    EXPECT_LT (client->GetCatalog().FindProduct ("9001", record), 0);

    client->GetCatalog().removeActionListener (&catalogEvents);
}

TEST_F (PagedStoreTest, PagingStopsWhenTheServerDoesNotMoveOn)
{
    struct Case { const char* meta; int requests; };

    const Case cases[] = {
        { R"({"current_page": 1, "last_page": 3})", 2 },   // page 1 again instead of page 2
        { R"({"current_page": 5, "last_page": 3})", 1 },   // past its own end
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.meta);
        server.clearRules();
        server.clearRequests();
        events.clear();
        server.forceStatus ("GET", "/api/v3/library", 200, 0, juce::String (R"({"data": [], "meta": )") + c.meta + "}");

        client->RequestUserProducts (&parent);
        ASSERT_TRUE (events.waitFor ("user_getProducts_fail"));
        EventRecorder::pump (300);

        EXPECT_EQ ((int) requestsTo ("/api/v3/library").size(), c.requests);
        EXPECT_EQ (events.count ("user_getProducts_fail"), 1);
    }
}

TEST_F (StoreClientTest, TheStartUpQueueFollowsTheModeTheCatalogAndWhatIsFetched)
{
    // No account: Start only fills the queue, so it can be read whole.
    struct Case
    {
        bool allTypes, catalogFilled, library, catalog;
        juce::StringArray expected;
    };

    const juce::StringArray both { "getUserInfo", "getCatalogAndUserProductAtSameTime", "getUserStoreView", "getCart", "getNotifications" };

    const Case cases[] = {
        { true, false, true, true, { "getUserInfo", "getUserProducts", "getCatalogAndStoreViewAtSameTime", "getCart", "getNotifications" } },
        { true, false, true, false, { "getUserInfo", "getUserProducts", "getCart", "getNotifications" } },
        { false, false, true, true, both },
        { false, false, false, false, both },    // an empty catalog is always fetched whole
        { false, true, true, true, both },
        { false, true, false, true, { "getUserInfo", "getCatalog", "getUserStoreView", "getCart", "getNotifications" } },
        { false, true, true, false, { "getUserInfo", "getUserProducts", "getCart", "getNotifications" } },
        { false, true, false, false, { "getUserInfo", "getCart", "getNotifications" } },
    };

    ProductRecord record;
    record.productID = "1001";
    record.name = "Some Plug-in";
    record.productType = "plugins";

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.allTypes ? "manager" : "plug-in") + (c.catalogFilled ? ", filled" : ", empty")
                      + (c.library ? ", library" : "") + (c.catalog ? ", catalog" : ""));
        client->SetAllProductTypes (c.allTypes);
        client->GetCatalog().Clear();

        if (c.catalogFilled)
            client->GetCatalog().AddOrUpdateProduct (record);

        client->Start (nullptr, c.library, c.catalog, false);
        EXPECT_EQ (client->GetQueuedActions(), c.expected);
    }
}

TEST_F (PagedStoreTest, ThePlugInAddressesCarryTheApiVersionAndTheEcosystem)
{
    // As a plug-in sets itself up: one product's client, with its ecosystem.
    client->SetAllProductTypes (false);
    const juce::String ecosystem ("7");
    ZTPrefs::getInstance()->SetEcosystemID (ecosystem);

    client->RequestCatalog (&parent, {});
    client->RequestUserProducts (&parent);
    client->RequestUserStoreView (&parent);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return client->IsCatalogComplete() && client->IsUserProductsComplete()
                                                           && client->IsStoreViewComplete(); }, 15000));

    struct Case { const char* path; size_t index; juce::String query; };

    const Case cases[] = {
        { "/api/products", 0, "api_version=9&server_api=2&page=1&ecosystem_id=" + ecosystem },
        { "/api/products", 1, "api_version=9&ecosystem_id=" + ecosystem + "&server_api=2&page=2" },
        { "/api/library", 0, "api_version=9&server_api=2&page=1&ecosystem_id=" + ecosystem },
        { "/api/me/product-prices", 0, "api_version=9&ecosystem_id=" + ecosystem + "&server_api=2&page=1" },
    };

    for (auto& c : cases)
    {
        auto requests = requestsTo (c.path);
        ASSERT_GT (requests.size(), c.index) << c.path;
        EXPECT_EQ (requests[c.index].query, c.query) << c.path;
    }

    EXPECT_TRUE (requestsTo ("/api/v3/library").empty());
}
