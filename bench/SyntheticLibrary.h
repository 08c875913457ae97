#pragma once

#include "catalog/Catalog.h"
#include "catalog/ProductRecord.h"

/** One owned product of the benchmarks' synthetic library: a bundle relating its installer and its
    plug-in, numbered i of count (names repeat in a scrambled order so sorting has work to do). */
struct SyntheticProduct
{
    ProductRecord installer, plugin, product;

    SyntheticProduct (int i, int count)
    {
        const auto id = 100000 + i;
        installer.productID = juce::String (id + 1000000);
        installer.productType = "software";
        installer.name = "Product " + juce::String (i) + " Installer (Windows)";
        installer.release_build = "1." + juce::String (i % 7) + ".0";
        plugin.productID = juce::String (id + 2000000);
        plugin.productType = "plugins";
        plugin.name = "Product " + juce::String (i);
        plugin.compatibleBuild = 1 + i % 5;
        product.productID = juce::String (id);
        product.productType = "bundles";
        product.name = "Product " + juce::String ((i * 7919) % count);
        product.category = i % 2 == 0 ? "Instruments" : "Effects";
        product.bOwnedByUser = true;
        product.relatedProducts = { installer.productID, plugin.productID };
    }

    void addTo (Catalog& catalog) const
    {
        catalog.AddOrUpdateProduct (installer);
        catalog.AddOrUpdateProduct (plugin);
        catalog.AddOrUpdateProduct (product);
    }
};
