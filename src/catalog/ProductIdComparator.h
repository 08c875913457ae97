#pragma once

#include "catalog/ProductRecord.h"

/** Orders records by the numeric value of their productID texts, as the catalog keeps them.

    An ID is read as a signed 32-bit decimal number: leading white space skipped, an optional sign,
    then the digits up to the first other character; no digits give 0. So "007" and "7" are the same
    product, "12a" equals "12", and an ID without leading digits counts as 0. Values beyond 32 bits
    are held at the nearest limit. */
struct ProductIdComparator
{
    static int ValueOf (const juce::String& productID) noexcept;

    /** The same reading, but false (and value untouched) when the number does not fit in 32 bits:
        held at the limit, every such ID would be the same product. */
    static bool TryValueOf (const juce::String& productID, int& value) noexcept;

    /** -1, 0 or 1; the form juce::Array::sort expects. */
    static int compareElements (const ProductRecord& a, const ProductRecord& b) noexcept;
};

namespace olvane::catalog
{
/** Whether a server-given ID may become part of a file or folder name ("<imageID>.png", a
    product's download folder): 1 to 64 characters, each an ASCII letter, a digit, "-" or "_".
    Anything else (separators, dots, spaces, control characters) could point the name outside its
    folder, so callers skip such an ID and log it. */
bool IsSafePathId (const juce::String& id);

} // namespace olvane::catalog
