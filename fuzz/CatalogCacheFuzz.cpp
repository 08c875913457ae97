// "Catalog.db" as the catalog reads it at start-up: the file's bytes, read and checked.
#include "FuzzSupport.h"

#include "catalog/Catalog.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = olvane::fuzz::Environment::get();
    auto cache = environment.root().getChildFile ("cache");
    environment.writeFile ("cache/Catalog.db", data, size);

    Catalog catalog;
    catalog.SetCacheFolder (cache);
    catalog.ReadCatalog();
    return 0;
}
