#include "StoreClientFixture.h"

using namespace olvane::test;

namespace
{
/** "METHOD path" of every store request, oldest first. */
juce::StringArray requestLines (const StoreServerFixture& server)
{
    juce::StringArray lines;

    for (auto& request : server.requests())
        lines.add (request.method + " " + request.path);

    return lines;
}
} // namespace

TEST_F (StoreClientTest, CartChangesAskedForWhileARequestRunsGoOutTogetherAfterIt)
{
    useStoredToken (server.signIn());

    client->CartRequest (&parent, 1, {});
    ASSERT_TRUE (events.waitFor ("cart_contents"));
    EXPECT_EQ (client->GetCartProductIDs(), juce::StringArray ({ "1102" }));
    EXPECT_EQ (client->GetCartPrice(), "$79.00");

    server.clearRequests();
    events.clear();

    // From here the cart request runs (asked, then on the wire): whatever is asked meanwhile waits
    // for it, however fast the server answers.
    client->CartRequest (&parent, 1, {});

    // Two additions and a removal while the contents are on their way; a second contents request
    // adds nothing.
    client->CartRequest (&parent, 2, { "1101" });
    client->CartRequest (&parent, 3, { "1102" });
    client->CartRequest (&parent, 2, { "1104" });
    client->CartRequest (&parent, 1, {});

    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return events.count ("cart_contents") == 3; }));

    EXPECT_EQ (requestLines (server), juce::StringArray ({ "GET /api/cart", "POST /api/cart/1101,1104",
                                                           "POST /api/cart/1102/delete" }));
    EXPECT_EQ (events.count ("cart_contents"), 3);
    EXPECT_EQ (client->GetCartProductIDs(), juce::StringArray ({ "1101", "1104" }));

    auto addition = server.requestsTo ("POST", "/api/cart/1101,1104").front();
    EXPECT_EQ (addition.body.getSize(), 0u);
    EXPECT_EQ (addition.header ("Authorization"), "Bearer " + client->GetAccessToken());

    // The price alone.
    client->CartRequest (&parent, 0, {});
    ASSERT_TRUE (events.waitFor ("cart_price_updated"));
    EXPECT_EQ (client->GetCartPrice(), "$158.00");
    EXPECT_EQ (server.requestsTo ("GET", "/api/cart/price").size(), 1u);
}

TEST_F (StoreClientTest, CartRepliesReplaceTheIdsOnlyWhenTheyAreGood)
{
    useStoredToken (server.signIn());

    struct Case
    {
        int status;
        const char* body;
        juce::StringArray expected;
        const char* price;
    };

    const Case cases[] = {
        { 200, R"({"data": {"formatted_price": "$12.00", "cart": [{"id": 5}, {"id": ""}, {"name": "no id"}, {"id": "7"}]}})", { "5", "7" }, "$12.00" },
        { 500, R"({"message": "broken"})", { "5", "7" }, "$12.00" },   // kept as they were
        // JSON JUCE's parser cannot hold (it added the exponent's digits up past 32 bits): kept too.
        { 200, R"({"data": {"formatted_price": "$1.00", "cart": [{"id": 1e999999999999}]}})", { "5", "7" }, "$12.00" },
        { 200, R"({"data": {"formatted_price": "$0.00", "cart": []}})", {}, "$0.00" },
        { 200, "<html><body>Bad gateway</body></html>", {}, "$0.00" },   // not JSON: kept as well
    };

    for (auto& c : cases)
    {
        events.clear();
        server.forceStatus ("GET", "/api/cart", c.status, 1, c.body);
        client->CartRequest (&parent, 1, {});

        // A reply was taken when the price that holds after it is the one it gave.
        const bool good = c.status == 200 && juce::String (c.body).contains (c.price);

        if (good)
            ASSERT_TRUE (events.waitFor ("cart_contents")) << c.body;
        else
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return log.containsSubstring ("Request Cart API Result Code = " + juce::String (c.status)); }));

        EventRecorder::pump (100);
        server.clearRequests();
        log.clear();

        EXPECT_EQ (client->GetCartProductIDs(), c.expected) << c.body;
        EXPECT_EQ (client->GetCartPrice(), c.price) << c.body;
        EXPECT_EQ (events.count ("cart_contents"), good ? 1 : 0) << c.body;
    }
}

TEST_F (StoreClientTest, ACartReplyWithoutTheCartsListKeepsTheCartAndSaysItFailed)
{
    useStoredToken (server.signIn());
    client->CartRequest (&parent, 1, {});
    ASSERT_TRUE (events.waitFor ("cart_contents"));
    ASSERT_EQ (client->GetCartProductIDs(), juce::StringArray ({ "1102" }));

    // Each a 200 with a JSON object under "data", but no list where the cart's items go.
    for (auto* body : { R"({"data": {}})", R"({"data": {"message": "Server Error"}})", R"({"data": {"cart": null}})",
                        R"({"data": {"cart": "unavailable"}})", R"({"data": {"formatted_price": "$0.00", "cart": {"id": 1101}}})" })
    {
        SCOPED_TRACE (body);
        events.clear();
        server.forceStatus ("GET", "/api/cart", 200, 1, body);
        client->CartRequest (&parent, 1, {});
        ASSERT_TRUE (events.waitFor ("cart_fail"));
        EXPECT_EQ (events.count ("cart_contents"), 0);
        EXPECT_EQ (client->GetCartProductIDs(), juce::StringArray ({ "1102" }));
        EXPECT_EQ (client->GetCartPrice(), "$79.00");
    }

    // An empty list is an empty cart.
    events.clear();
    server.forceStatus ("GET", "/api/cart", 200, 1, R"({"data": {"formatted_price": "$0.00", "cart": []}})");
    client->CartRequest (&parent, 1, {});
    ASSERT_TRUE (events.waitFor ("cart_contents"));
    EXPECT_TRUE (client->GetCartProductIDs().isEmpty());
}

TEST_F (StoreClientTest, ACartRequestWithoutATokenSendsNothing)
{
    client->CartRequest (&parent, 2, { "1101" });
    EventRecorder::pump (200);
    EXPECT_TRUE (server.requests().empty());
}

//==============================================================================
TEST_F (StoreClientTest, FreeItemsAskedForWhileAnOrderRunsGoOutAsTheNextOrder)
{
    useStoredToken (server.signIn());
    server.forceDelay ("POST", "/api/products/*/orders", 2000, 1);

    // While the server sits on the first order (its "buying" event comes only once the server
    // answered, at the end of the pass that sent it).
    client->AddFreeItemByID ("1103");
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("POST", "/api/products/1103/orders").empty(); }));

    client->AddFreeItemByID ("6648");
    client->AddFreeItemByID ("6649");
    client->AddFreeItemByID ("6648");

    ASSERT_TRUE (events.waitFor ("bought_Product_6648,6649"));
    ASSERT_TRUE (events.waitFor ("done"));

    juce::StringArray orderEvents;
    for (auto& event : events.getMessages())
        if (event.contains ("_Product_") || event == "done")
            orderEvents.add (event);

    EXPECT_EQ (orderEvents, juce::StringArray ({ "buying_Product_1103", "bought_Product_1103",
                                                          "buying_Product_6648,6649", "bought_Product_6648,6649", "done" }));

    auto order = server.requestsTo ("POST", "/api/products/6648,6649/orders");
    ASSERT_EQ (order.size(), 1u);
    EXPECT_EQ (order.front().body.getSize(), 0u);
    EXPECT_TRUE (log.contains ("One Click Buy Status Code = 201"));

    // A placed order brings the library again, and the ordered items with it.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return client->IsUserProductsComplete() && server.requestsTo ("GET", "/api/v3/library").size() >= 1; }));
    ASSERT_TRUE (EventRecorder::pumpUntil ([this]
    {
        ProductRecord record;
        return client->GetCatalog().FindProduct ("6649", record) >= 0 && record.bOwnedByUser;
    }));
}

TEST_F (StoreClientTest, AnOrderTheStoreRefusesIsReportedWithItsIds)
{
    useStoredToken (server.signIn());

    // A priced record is not ordered at all, not even logged.
    ProductRecord priced;
    priced.productID = "1104";
    priced.name = "Kiln Drum Machine";
    priced.priceInUSCents = 500;
    client->AddFreeItem (priced);
    EXPECT_FALSE (log.containsSubstring ("Adding Free Item"));

    // 5003 is free, but the account owns it already.
    ProductRecord owned;
    owned.productID = "5003";
    owned.name = "Ferrous Saturator";
    client->AddFreeItem (owned);

    ASSERT_TRUE (events.waitFor ("failed_To_Buy_Product_5003"));
    ASSERT_TRUE (events.waitFor ("done"));
    EXPECT_TRUE (log.contains ("Adding Free Item Ferrous Saturator"));
    EXPECT_EQ (events.count ("bought_Product_5003"), 0);
    EXPECT_TRUE (server.requestsTo ("POST", "/api/products/1104/orders").empty());
    EXPECT_TRUE (server.requestsTo ("GET", "/api/v3/library").empty());

    // The same for a refusal the stand-in is told to give.
    events.clear();
    server.forceStatus ("POST", "/api/products/*/orders", 422, 1, R"({"message": "No."})");
    client->AddFreeItemByID ("1103");
    ASSERT_TRUE (events.waitFor ("failed_To_Buy_Product_1103"));
}
