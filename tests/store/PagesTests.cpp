#include "StoreClientFixture.h"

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
    // Hold page 1 at the server long enough to arm a failure for the page after it.
    server.forceDelay ("GET", "/api/products", 1500, 1);
    client->RequestCatalog (&parent, {});
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return requestsTo ("/api/products").size() == 1; }));
    server.forceStatus ("GET", "/api/products", 500, 1);

    ASSERT_TRUE (events.waitFor ("catalog_getInfo_fail", 10000));
    EventRecorder::pump (200);

    EXPECT_EQ (requestsTo ("/api/products").size(), 2u);
    EXPECT_EQ (events.count ("catalog_getInfo_success"), 1);
    EXPECT_FALSE (client->IsCatalogComplete());
    EXPECT_GT (client->GetCatalog().GetNumProducts(), 0);     // page 1 was merged
    EXPECT_EQ (client->GetAccount().lastCatalogCheck, juce::Time());
    EXPECT_TRUE (log.containsSubstring ("Get Catalog page (2/"));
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
