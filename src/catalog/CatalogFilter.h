#pragma once

#include "catalog/ProductRecord.h"

/** A query over catalog records, used by the views and by the catalog's own download checks.

    Every criterion has its own switch (or, for the texts, is switched on by not being empty); a
    criterion that is off is ignored. With matchAny false a record must meet every criterion that is
    on; with matchAny true one is enough. A default filter switches nothing on, so it matches every
    record (and, with matchAny set, none). */
struct CatalogFilter
{
    bool matchAny = false;

    bool useRating = false;
    float minRating = 0.0f, maxRating = 0.0f;                   ///< minRating <= ratings < maxRating

    bool usePrice = false;
    juce::int32 minPrice = 0, maxPrice = 0;                     ///< minPrice <= priceInUSCents < maxPrice

    bool useOwned = false, owned = false;
    bool useNotSoldIndividually = false, notSoldIndividually = false;
    bool useNeedsApproval = false, needsApproval = false;
    bool useUnderDevelopment = false, underDevelopment = false;
    bool useInBeta = false, inBeta = false;

    bool mustHaveFile = false;                                  ///< filePath names an existing file

    /** The first letter of the name, folded to upper case for a to z and taken as a signed byte,
        lies in nameFrom <= c < nameTo. */
    bool useNameRange = false;
    juce::int8 nameFrom = 0, nameTo = 0;

    bool useLocal = false, local = false;
    bool useHidden = false, hidden = false;

    bool useAcquiredSince = false;
    juce::int64 acquiredSince = 0;                              ///< milliseconds since 1970

    bool useOnSale = false, onSale = false;

    juce::String manufacturer;                                  ///< exact match when not empty
    juce::String productType;                                   ///< exact match when not empty

    bool useCategory = false;
    juce::String category;                                      ///< matched ignoring case

    bool Matches (const ProductRecord& record) const;

    /** The filter of the catalog's download checks: owned items only. */
    static CatalogFilter OwnedItems();
};
