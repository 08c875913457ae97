#include "StoreClientFixture.h"

using namespace olvane::test;

namespace
{
/** The client against the demo store, signed in, with nothing asked yet. */
struct CutReplyTest : StoreClientTest
{
    CutReplyTest()
    {
        server.loadData (StoreServerFixture::demoStoreFolder(), 10, 25);
        useStoredToken (server.signIn());
        server.clearRequests();
    }
};
} // namespace

TEST_F (CutReplyTest, APageCutAfterANumberIsReadWithinTheBytesThatCame)
{
    struct Case
    {
        const char* path;
        std::function<void()> request;
        std::function<bool()> complete;
    };

    const Case cases[] = {
        { "/api/products", [this] { client->RequestCatalog (&parent, {}); }, [this] { return client->IsCatalogComplete(); } },
        { "/api/v3/library", [this] { client->RequestUserProducts (&parent); }, [this] { return client->IsUserProductsComplete(); } },
        { "/api/me/product-prices", [this] { client->RequestUserStoreView (&parent); }, [this] { return client->IsStoreViewComplete(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);

        // The client sizes the body by what came: its last byte is the number's last digit.
        server.forceStatus ("GET", c.path, 200, 1, R"({"data": [{"id": 5001, "name": "Glasswing", "price": 9.99)");
        c.request();

        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return c.complete(); }, 15000));
        EXPECT_EQ ((int) server.requestsTo ("GET", c.path).size(), 1);
    }

    // Nothing of the cut pages was taken.
    ProductRecord record;
    EXPECT_LT (client->GetCatalog().FindProduct ("5001", record), 0);
}
