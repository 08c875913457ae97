// A finished product download stored as the catalog stores it: a zipped plug-in module (one
// entry, unpacked into the plug-in data file) or a zipped product (every entry, unpacked into the
// product's downloads folder). The first byte picks which; the rest is the archive.
#include "FuzzSupport.h"

#include "catalog/Catalog.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& environment = olvane::fuzz::Environment::get();
    const auto folder = environment.root().getChildFile ("zip-product");

    Catalog catalog;
    catalog.SetCacheFolder (folder.getChildFile ("Cache"));
    catalog.SetPluginFolder (folder.getChildFile ("Plugin"));

    ProductRecord record;
    record.productID = "12";
    record.name = "Product 12";
    record.productType = (data[0] & 1) != 0 ? "plugins" : "software";
    record.compatibleBuild = 3;
    catalog.AddOrUpdateProduct (record);

    juce::MemoryInputStream archive (data + 1, size - 1, false);
    catalog.WriteProductFile (record, archive, true, "Setup.zip");

    folder.deleteRecursively();
    return 0;
}
