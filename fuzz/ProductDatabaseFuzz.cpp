// "VaskelProducts.xml" as the products manager reads it at start-up: read ahead on a thread of its
// own, taken by LoadProducts, which reads the file itself when the read-ahead refused it.
#include "StoreClient.h"

#include "products/ProductDatabaseReadAhead.h"
#include "products/ProductsManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& client = olvane::fuzz::storeClient();
    auto& environment = olvane::fuzz::Environment::get();
    client.GetCatalog().SetCacheFolder (environment.root().getChildFile ("cache"));
    const auto file = environment.writeFile ("cache/VaskelProducts.xml", data, size);

    ProductsManager manager (client);
    manager.SkipSavingAtExit();
    ProductDatabaseReadAhead readAhead (file);
    manager.LoadProducts (&readAhead);
    return 0;
}
