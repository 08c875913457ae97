/*
 * Checks products against the real store client, with a local server in the place of the store.
 * One test loads catalog and library and sees which owned bundles find their installer and
 * plug-ins; the other follows the cart from the server's answer to a product's own question and
 * back through a request to add.
 */
#include "ProductFixture.h"
#include "catalog/JucePrinters.h"
#include "store/StoreClientFixture.h"

using namespace olvane::test;

namespace
{
/** Products made on the real store client and its catalog, fed by the store stand-in with the
    demo store. */
struct StoreProductTest : StoreClientTest
{
    // The products were given the client and its catalog, so they are released before the base
    // class takes its part down.
    ~StoreProductTest() override
    {
        products.clear();
    }

    VaskelProduct::Ptr makeProduct (const ProductRecord& library)
    {
        // No listener is added to the product, unlike in ProductTest; the tests here watch the
        // client, its catalog or the server.
        VaskelProduct::Ptr product (new VaskelProduct (&client->GetCatalog(), registry, nullptr, client));
        product->SetRecord (library);
        products.add (product);
        return product;
    }

    VaskelProduct::RegistryInfos registry = std::make_shared<RegistryInstallInfoList>();
    juce::ReferenceCountedArray<VaskelProduct> products;
};
} // namespace

TEST_F (StoreProductTest, EveryDemoProductBindsOnceCatalogAndLibraryArrive)
{
    // This recorder listens to the catalog, which sends the two messages awaited below.
    EventRecorder catalogEvents;
    client->GetCatalog().addActionListener (&catalogEvents);
    useStoredToken (server.signIn());
    client->Start (&parent, true, true, false);
    ASSERT_TRUE (catalogEvents.waitFor ("full_user_catalog_received", 15000));
    ASSERT_TRUE (catalogEvents.waitFor ("full_catalog_received", 15000));
    client->GetCatalog().removeActionListener (&catalogEvents);

    juce::Array<ProductRecord> all;
    client->GetCatalog().GetProducts (all, nullptr);
    juce::StringArray bound, unbound;

    for (auto& record : all)
    {
        // Only bundles the user owns are tried; other records never become products here.
        if (! record.bOwnedByUser || record.productType != "bundles")
            continue;

        auto product = makeProduct (record);
        (product->IsBound (false) ? bound : unbound).add (record.productID);
    }

    EXPECT_EQ (bound, juce::StringArray ({ "5001", "5002", "5003", "5004", "5005", "5104" }));
    EXPECT_EQ (unbound, juce::StringArray ({ "4001" }));    // a bundle of products is no product itself

    // makeProduct keeps unbound products too, so 4001 takes index 0 and 5001 index 1. The next
    // line stops the test if the catalog's order differs.
    auto glasswing = products[1];
    ASSERT_EQ (glasswing->GetProductID(), "5001");
    EXPECT_EQ (glasswing->GetInstallerRecord().productID, "3101");
    EXPECT_EQ (glasswing->GetServerVersionText(), "2.1.0");
    EXPECT_EQ (glasswing->GetPluginFilenameWithoutExtension(), "Glasswing Reverb");
}

TEST_F (StoreProductTest, TheCartIsAskedByThePurchaseID)
{
    useStoredToken (server.signIn());
    client->CartRequest (&parent, 1, {});
    ASSERT_TRUE (events.waitFor ("cart_contents"));

    // These records are not put into the catalog: the cart question needs the ID alone, and 1102
    // is what the demo cart already holds.
    auto inCart = makeProduct (makeRecord ("1102", "bundles", "Basalt Bass"));
    auto notInCart = makeProduct (makeRecord ("5101", "bundles", "Aurora Pad Synth"));
    auto noID = makeProduct (makeRecord ("", "bundles", "Nameless"));

    EXPECT_TRUE (inCart->IsInCart());
    EXPECT_FALSE (notInCart->IsInCart());
    EXPECT_FALSE (noID->IsInCart());

    notInCart->AddToCart();
    // AddToCart goes through the server, so the answer changes only after messages have been
    // handled. The count below shows that one click sends one request.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return notInCart->IsInCart(); }, 10000));
    EXPECT_EQ (server.requestsTo ("POST", "/api/cart/5101").size(), 1u);
}
