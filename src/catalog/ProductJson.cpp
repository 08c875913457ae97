/*
 * Merges one parsed store item into a catalog record that may already hold data from earlier
 * replies. Reader's typed methods copy a key only when it is present and, for whole numbers, when
 * the value fits, so a partial reply leaves the other fields alone. ApplyProductJSON depends on
 * its order: later steps override or derive from earlier ones, and ownership is set last because
 * the purchase date and the new-product mark depend on the state before the merge. PriceKeysOf
 * reports an item's price keys in the same bits that keptPriceKeys uses to hold prices back.
 */
#include "catalog/ProductJson.h"

#include "catalog/LocalTime.h"

#include <cmath>
#include <limits>
#include <optional>

namespace olvane::catalog
{
namespace
{
    // Identifiers made once: looking names up in JUCE's string pool for every key of every item
    // would cost more than reading the values.
    namespace Keys
    {
        const juce::Identifier id ("id"), name ("name"), tagLine ("tag_line"), description ("description"),
            type ("type"), downloadSize ("download_size"), publishedAt ("published_at"), category ("category"),
            categories ("categories"), url ("url"), currentBuild ("current_build"),
            compatibleBuild ("compatible_build"), apiLevel ("api_level"), releaseBuild ("release_build"),
            avgRating ("avg_rating"), status ("status"), editUrl ("edit_url"), downloadUrl ("download_url"),
            settings ("settings"), notSoldIndividually ("not_sold_individually"), helpUrl ("help_url"),
            keywords ("keywords"), hideInStore ("hide_in_store"), lastPublishedAt ("last_published_at"),
            purchaseDate ("purchase_date"), iconId ("icon_id"), placeholderId ("placeholder_id"),
            manufacturerName ("manufacturer_name"), manufacturerId ("manufacturer_id"), sounds ("sounds"),
            products ("products"), currentPriceInCents ("current_price_in_cents"),
            priceInDollars ("price_in_dollars"), currentPrice ("current_price"), basePrice ("base_price"),
            marketingPrice ("marketing_price"), isDiscounted ("is_discounted"), isOnSale ("is_on_sale"),
            saleName ("sale_name"), saleEndDate ("sale_end_date");
    }

    /** The server writes some dates with a space between date and time. */
    juce::Time dateWithSpaceOrT (const juce::var& value)
    {
        return juce::Time::fromISO8601 (value.toString().replaceCharacter (' ', 'T'));
    }

    bool hasZone (const juce::String& text)
    {
        // Only the time part is searched, since the hyphens of the date would pass for an offset:
        // "2030-05-01T10:00:00" has no zone, while the same text ending in "-05:00" has one. A
        // text without "T" counts as having no zone.
        auto timePart = text.fromFirstOccurrenceOf ("T", false, false);
        return timePart.containsAnyOf ("Z+-");
    }

    /** A JSON value as a whole number, converted as juce::var converts it (a text gives the
        number at its start, null and other values 0), or nothing when it lies beyond 64 bits. */
    std::optional<juce::int64> wholeNumberOf (const juce::var& value)
    {
        if (value.isDouble())
        {
            auto d = (double) value;

            // Casting a double outside the 64-bit range is undefined, and so is casting NaN or
            // infinity. The bound lies just under 2^63, about 9.223e18.
            if (! std::isfinite (d) || std::abs (d) >= 9.2e18)
                return std::nullopt;

            return (juce::int64) d;
        }

        if (! value.isString())
            return (juce::int64) value;

        // Parsed by hand so that overflow can be noticed. Reading stops at the first non-digit: "
        // 12.7" gives 12 and "abc" gives 0.
        auto text = value.toString();
        auto t = text.getCharPointer().findEndOfWhitespace();
        auto negative = *t == '-';

        if (*t == '-' || *t == '+')
            ++t;

        juce::int64 number = 0;

        for (; t.isDigit(); ++t)
        {
            // Tested before multiplying: the largest number let through is 922337203685477579, and
            // ten times that plus 9 still fits in 64 bits.
            if (number > (std::numeric_limits<juce::int64>::max() - 9) / 10)
                return std::nullopt;

            number = number * 10 + (juce::int64) (*t - '0');
        }

        return negative ? -number : number;
    }

    /** Reads the present keys of one JSON object. */
    class Reader
    {
    public:
        // Only a reference is kept, so the JSON object must outlive the Reader.
        explicit Reader (const juce::DynamicObject& o) : object (o) {}

        bool has (const juce::Identifier& key) const     { return object.hasProperty (key); }
        juce::var operator[] (const juce::Identifier& key) const { return object.getProperty (key); }

        void text (const juce::Identifier& key, juce::String& field) const
        {
            if (has (key))
                field = (*this)[key].toString();
        }

        void integer (const juce::Identifier& key, int& field) const
        {
            if (! has (key))
                return;

            // The number is read in 64 bits first, so a value too large for an int is logged and
            // the old one kept instead of being cut down to a wrong build or price.
            auto number = wholeNumberOf ((*this)[key]);

            if (number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
                field = (int) *number;
            else
                refuse (key);
        }

        /** A byte count: never negative. */
        void size (const juce::Identifier& key, juce::int64& field) const
        {
            if (! has (key))
                return;

            auto number = wholeNumberOf ((*this)[key]);

            if (number && *number >= 0)
                field = *number;
            else
                refuse (key);
        }

        void flag (const juce::Identifier& key, bool& field) const
        {
            if (has (key))
                field = (bool) (*this)[key];
        }

    private:
        void refuse (const juce::Identifier& key) const
        {
            juce::Logger::writeToLog ("Catalog: item " + object.getProperty (Keys::id).toString() + ": "
                                      + key.toString().quoted() + " of " + (*this)[key].toString()
                                      + " does not fit; the value is kept");
        }

        const juce::DynamicObject& object;
    };

    void applyStatus (const Reader& item, ProductRecord& r)
    {
        auto status = item[Keys::status].toString();
        auto isDevelopment = status == "in_development";
        auto isBeta = status == "in_beta";
        auto isTesting = status == "testing";

        // All three flags are rewritten together, so an item moving from "in_beta" to any other
        // status loses its beta mark. The edit URL is replaced only in one of the three states and
        // otherwise keeps its earlier value.
        r.bIsUnderDevelopment = isDevelopment;
        r.bIsInBeta = isBeta;
        r.bNeedsApproval = isTesting;

        if (isDevelopment || isBeta || isTesting)
            r.editURL = item[Keys::editUrl].toString();
    }

    // Applies the nested settings object after the item's own release build and publishing date,
    // so its values win over those when both are present.
    void applySettings (const juce::DynamicObject& settingsObject, ProductRecord& r)
    {
        Reader settings (settingsObject);
        settings.flag (Keys::notSoldIndividually, r.not_sold_individually);
        settings.text (Keys::releaseBuild, r.release_build);
        settings.text (Keys::helpUrl, r.help_url);

        if (settings.has (Keys::keywords))
        {
            auto keywords = settings[Keys::keywords].toString();

            // An empty text keeps the existing keywords; SplitAtCommas would otherwise return an
            // empty list and wipe them.
            if (keywords.isNotEmpty())
                r.keywords = SplitAtCommas (keywords);
        }

        settings.flag (Keys::hideInStore, r.bHideProduct);

        if (settings.has (Keys::lastPublishedAt))
            r.publishedDate = dateWithSpaceOrT (settings[Keys::lastPublishedAt]);
    }
} // namespace

juce::String ProductIdOfItem (const juce::var& item)
{
    auto* object = item.getDynamicObject();

    if (object == nullptr)
        return {};

    auto id = object->getProperty (Keys::id);

    // A null, boolean, array or object is not accepted as an ID and yields an empty text, the same
    // result as for a value that is no object.
    if (! (id.isString() || id.isInt() || id.isInt64() || id.isDouble()))
        return {};

    return id.toString();
}

void ApplyProductJSON (const juce::var& itemValue, ProductRecord& r, const ProductJsonOptions& options)
{
    auto* object = itemValue.getDynamicObject();

    if (object == nullptr)
        return;

    Reader item (*object);
    // Ownership before this merge, needed at the end to tell a first appearance in the library
    // from a repeated one.
    auto wasOwned = r.bOwnedByUser;

    item.text (Keys::name, r.name);
    item.text (Keys::tagLine, r.shortDescription);
    item.text (Keys::description, r.description);
    item.text (Keys::type, r.productType);

    item.size (Keys::downloadSize, r.download_size);

    if (item.has (Keys::publishedAt))
        r.publishedDate = dateWithSpaceOrT (item[Keys::publishedAt]);

    // A present "category" wins even when it is empty; the first entry of "categories" counts only
    // without it. With neither, the record keeps its category.
    if (item.has (Keys::category))
    {
        r.category = item[Keys::category].toString();
    }
    else if (auto* categories = item[Keys::categories].getArray(); categories != nullptr && ! categories->isEmpty())
    {
        r.category = categories->getReference (0).toString();
    }

    if (r.category.isEmpty() && r.productType == "bundles")
        r.category = "Bundles";

    // Copied after the fallback, so a bundle without a category gets "Bundles" here too.
    r.serverCategory = r.category;

    item.text (Keys::url, r.url);
    item.integer (Keys::currentBuild, r.revisionNumberOnServer);

    // Only a library reply may change the compatible build. A value that does not fit leaves the
    // old build in place, and the test below then judges that one.
    if (options.fromLibrary && item.has (Keys::compatibleBuild))
    {
        item.integer (Keys::compatibleBuild, r.compatibleBuild);

        // Nothing to install any more: whatever build is on disk no longer counts.
        if (r.compatibleBuild < 1)
            r.revisionNumber = 0;
    }

    item.integer (Keys::apiLevel, r.apiLevel);
    item.text (Keys::releaseBuild, r.release_build);

    if (item.has (Keys::avgRating))
        r.ratings = (float) (double) item[Keys::avgRating];

    if (item.has (Keys::status))
        applyStatus (item, r);

    item.text (Keys::downloadUrl, r.downloadURL);

    if (! options.productManagerMode && r.productType == "plugins" && options.pluginDataFilePath.isNotEmpty())
        r.filePath = options.pluginDataFilePath;

    if (item.has (Keys::settings))
        if (auto* settings = item[Keys::settings].getDynamicObject())
            applySettings (*settings, r);

    // Read after the settings, so the item's own help URL overrides the nested one.
    item.text (Keys::helpUrl, r.help_url);

    // Taken only while the record is not yet owned, so repeated library loads leave the acquired
    // date alone. This must stay ahead of the line that sets bOwnedByUser.
    if (options.fromLibrary && item.has (Keys::purchaseDate) && ! r.bOwnedByUser)
        r.acquiredDate = dateWithSpaceOrT (item[Keys::purchaseDate]);

    item.text (Keys::iconId, r.imageID);
    item.text (Keys::placeholderId, r.placeholder_id);
    item.text (Keys::manufacturerName, r.manufacturer);
    item.integer (Keys::manufacturerId, r.manufacturerID);

    // A store-view item describes the user's prices; lacking "sounds" it knows nothing of them.
    if (! options.fromStoreView || item.has (Keys::sounds))
    {
        // Cleared before the array test: a catalog or library item without a sounds array empties
        // the list.
        r.sounds.clearQuick();

        if (auto* sounds = item[Keys::sounds].getArray())
            for (auto& sound : *sounds)
                r.sounds.add (sound.toString());
    }

    // Unlike the sounds, a missing or empty list keeps the related products already known. A new
    // list replaces them, without empty IDs or duplicates.
    if (auto* products = item[Keys::products].getArray(); products != nullptr && ! products->isEmpty())
    {
        r.relatedProducts.clearQuick();

        for (auto& product : *products)
            if (auto id = product.toString(); id.isNotEmpty())
                r.relatedProducts.addIfNotAlreadyThere (id);
    }

    // A bit set in keptPriceKeys makes the item's value for that key be ignored, so the record's
    // present price field stays.
    auto priceKey = [&] (PriceKey key) { return (options.keptPriceKeys & key) == 0; };

    if (priceKey (currentPriceInCents))
        item.integer (Keys::currentPriceInCents, r.priceInUSCents);

    // Runs even when the key was absent or held back; a negative price becomes 0, which the
    // fallback from the price text tests for.
    if (r.priceInUSCents < 1)
        r.priceInUSCents = 0;

    if (priceKey (priceInDollars))
        item.text (Keys::priceInDollars, r.localizedDisplayPrice);

    if (priceKey (currentPrice))
        item.text (Keys::currentPrice, r.price);

    if (r.priceInUSCents == 0 && r.price.isNotEmpty() && r.price != "$0.00")
        r.priceInUSCents = CentsFromPriceText (r.price);

    if (priceKey (basePrice))
        item.text (Keys::basePrice, r.basePrice);

    if (priceKey (marketingPrice))
        item.text (Keys::marketingPrice, r.marketingPrice);

    if (priceKey (isDiscounted))
        item.flag (Keys::isDiscounted, r.bIsUpgradeForUser);

    if (priceKey (isOnSale))
        item.flag (Keys::isOnSale, r.bIsOnSale);

    if (priceKey (saleName))
        item.text (Keys::saleName, r.saleName);

    // The presence test matters here: parsing the empty text of a missing key would overwrite a
    // known end date.
    if (priceKey (saleEndDate) && item.has (Keys::saleEndDate))
        r.saleEndDate = ParseSaleEndDate (item[Keys::saleEndDate].toString());

    if (options.fromLibrary)
    {
        // New means newly owned, or installed in another build than the compatible one: revision 7
        // against build 8 sets the mark. Nothing here clears it again.
        if (! wasOwned || r.revisionNumber != r.compatibleBuild)
            r.isNewProduct = true;

        r.bOwnedByUser = true;
    }
}

// Presence alone counts, so a key whose value is null still sets its bit. An item that is no
// object gives 0.
unsigned PriceKeysOf (const juce::var& itemValue)
{
    auto* object = itemValue.getDynamicObject();

    if (object == nullptr)
        return 0;

    const std::pair<const juce::Identifier*, PriceKey> keys[] = {
        { &Keys::currentPriceInCents, currentPriceInCents }, { &Keys::priceInDollars, priceInDollars },
        { &Keys::currentPrice, currentPrice }, { &Keys::basePrice, basePrice },
        { &Keys::marketingPrice, marketingPrice }, { &Keys::isDiscounted, isDiscounted },
        { &Keys::isOnSale, isOnSale }, { &Keys::saleName, saleName }, { &Keys::saleEndDate, saleEndDate },
    };

    unsigned present = 0;

    for (auto& [key, bit] : keys)
        if (object->hasProperty (*key))
            present |= bit;

    return present;
}

int CentsFromPriceText (const juce::String& price)
{
    auto text = price.getCharPointer();
    auto value = juce::CharacterFunctions::readDoubleValue (text) * 100.0;

    // Checked before rounding, so that the result fits an int: "0.005" is half a cent and gives 0,
    // as does a text without a number.
    if (! std::isfinite (value) || value < 1.0 || value > (double) std::numeric_limits<int>::max())
        return 0;

    // Rounded, not truncated: 19.99 * 100 is 1998.9999... in binary.
    return (int) std::llround (value);
}

juce::Time ParseSaleEndDate (const juce::String& text)
{
    auto parsed = juce::Time::fromISO8601 (text);

    // A time of 0 is what an unreadable text gives; it is returned as it is, without a shift by
    // the local offset. A text with a zone is already a correct instant.
    if (parsed.toMilliseconds() == 0 || hasZone (text))
        return parsed;

    // fromISO8601 read the zone-less text as UTC. The local instant with those wall-clock fields
    // lies one UTC offset earlier; the offset is looked up twice, the second time at the first
    // guess, so a daylight-saving change between the two instants is taken into account.
    auto wallClock = parsed.toMilliseconds();
    // Say the zone moves from UTC-5 to UTC-4 at 07:00 UTC and the text reads 03:30 that day. The
    // offset at 03:30 UTC is still -5 hours, so the guess is 08:30 UTC; there it is -4 hours,
    // which gives 07:30 UTC, the right instant.
    auto guess = wallClock - UtcOffsetAt (wallClock);
    return juce::Time (wallClock - UtcOffsetAt (guess));
}

// Pieces are neither trimmed nor dropped when empty: "a, b,,c" gives "a", " b", "" and "c", and a
// trailing comma adds an empty piece. Only an empty text gives no pieces.
juce::StringArray SplitAtCommas (const juce::String& text)
{
    juce::StringArray pieces;

    if (text.isEmpty())
        return pieces;

    auto start = text.getCharPointer();

    // The loop has no end condition because the end of the text must first close the last piece,
    // as a comma would.
    for (auto t = start;; ++t)
    {
        if (t.isEmpty() || *t == ',')
        {
            pieces.add (juce::String (start, t));

            if (t.isEmpty())
                break;

            start = t + 1;
        }
    }

    return pieces;
}

} // namespace olvane::catalog
