#pragma once

#include "catalog/ProductRecord.h"

namespace olvane::catalog
{
/** How one store item is read: which reply it came from, and what the reader needs to know of the
    program around it. */
struct ProductJsonOptions
{
    bool fromLibrary = false;           ///< a library page (or a publish reply): the user owns the item
    bool fromStoreView = false;         ///< a store-view page: it brings prices, so a key it lacks clears nothing
    bool productManagerMode = true;     ///< outside it, plug-ins point at the plug-in data file
    juce::String pluginDataFilePath;
    unsigned keptPriceKeys = 0;         ///< PriceKey bits of keys to leave as they are
};

/** The keys that carry the price and sale that apply to the user. The store view sends them for
    the signed-in user; the catalog sends the list price under the same keys. */
enum PriceKey : unsigned
{
    currentPriceInCents = 1 << 0,
    priceInDollars      = 1 << 1,
    currentPrice        = 1 << 2,
    basePrice           = 1 << 3,
    marketingPrice      = 1 << 4,
    isDiscounted        = 1 << 5,
    isOnSale            = 1 << 6,
    saleName            = 1 << 7,
    saleEndDate         = 1 << 8
};

/** The PriceKey bits of the keys the item holds. */
unsigned PriceKeysOf (const juce::var& item);

/** The item's "id" as text: a number becomes its decimal text. Empty when the item is not an
    object or its "id" is missing, null, empty or not a number or text. */
juce::String ProductIdOfItem (const juce::var& item);

/** Overwrites the record's fields with what the store item says.

    Keys are matched exactly; unknown keys are ignored. A missing key leaves its field alone, a key
    present with null clears it. The record's productID is not touched (the caller sets it). For
    library items this also marks the record as owned and decides whether it is new to the user.

    A number that does not fit its field (cents or builds beyond 32 bits, a negative or huge
    download size) is refused: the field keeps its value and the refusal is logged. */
void ApplyProductJSON (const juce::var& item, ProductRecord& record, const ProductJsonOptions& options);

/** The cents of a price text when the server gave no cents: the number at the start of the text
    (white space and a sign allowed) in whole cents, rounded to the nearest cent. A text that does
    not start with a number ("$12.50"), or a value below one cent or beyond 32 bits, gives 0. */
int CentsFromPriceText (const juce::String& price);

/** A sale end as the server sends it. A text without a zone is the store's wall-clock time and is
    read as this computer's local time on that date (daylight saving included); a text with a zone
    is taken as it says. A text that does not parse gives time 0 (not set). */
juce::Time ParseSaleEndDate (const juce::String& text);

/** Splits at every ",", keeping empty pieces; an empty text gives an empty list. */
juce::StringArray SplitAtCommas (const juce::String& text);

} // namespace olvane::catalog
