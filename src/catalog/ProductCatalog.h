#pragma once

#include "catalog/Catalog.h"

/** The catalog of one plug-in's own product folder, which a product keeps beside the store
    client's catalog. It adds nothing; the type says which kind of catalog an object is. */
class ProductCatalog : public Catalog
{
public:
    using Catalog::Catalog;
};
