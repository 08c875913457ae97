/*
 * Keeps the product list in memory, sorted by numeric product ID, and merges into it the JSON
 * pages the store client has received. A store event reaches actionListenerCallback, which takes
 * the waiting pages to MergeReceivedPages; each page goes through UpdateCatalog and MergeItems,
 * and the end of a completed request through Validate, which drops what the server no longer
 * lists. Events then tell listeners what arrived, and a completed library also decides the
 * downloads. One re-entrant lock guards the records, name lists and ID sets; lookups hand out
 * copies, and the search and insert helpers take no lock themselves, so their caller must hold it.
 */
#include "catalog/Catalog.h"

#include "catalog/ProductIdComparator.h"
#include "catalog/ProductJson.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"

#include <algorithm>
#include <unordered_map>

namespace
{
// An empty or relative path answers false before a juce::File is made from it, since that
// constructor expects an absolute path.
bool isExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

void logCatalog (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

const juce::Identifier dataKey ("data"), timestampKey ("timestamp"), productIdKey ("product_id"),
                       avgRatingKey ("avg_rating"), numReviewsKey ("num_reviews");

int valueOf (const ProductRecord& record) noexcept
{
    return ProductIdComparator::ValueOf (record.productID);
}

/** The numeric ID of a server item or record; false (and logged) when it does not fit in 32 bits,
    where it would pass for another product. */
bool fittingValueOf (const juce::String& id, int& value)
{
    if (ProductIdComparator::TryValueOf (id, value))
        return true;

    logCatalog ("Catalog: skipping product ID that does not fit in 32 bits: " + id);
    return false;
}
} // namespace

Catalog::Catalog()
{
    // In the program the preferences are held from start-up on and name the product's folders;
    // a catalog made without them (a test, a tool) is pointed at its folders by its owner.
    if (ZTPrefs::GetUserCount() > 0)
    {
        auto& prefs = *ZTPrefs::getInstance();
        settings = CatalogSettings::FromPreferences();
        productFolderName = prefs.GetShortProductName();
        cacheFolder = juce::File (prefs.GetProductFolder ("Cache", false));
        pluginFolder = juce::File (prefs.GetProductFolder ("Plugin", settings.sharedDataAtMachineLevel));
        // From here on a prefsChanged message reaches actionListenerCallback, which reads the
        // settings again. The folders are not read again there; they change only through their
        // setters.
        prefs.addActionListener (this);
    }
}

Catalog::~Catalog()
{
    // The preferences may have gone before the catalog (their last user released them); a
    // broadcaster that is gone forgets its listeners by itself.
    if (ZTPrefs::GetUserCount() > 0)
        ZTPrefs::getInstance()->removeActionListener (this);

    // Runs after the listener is removed.
    if (writeOnDestroy)
        Write();
}

void Catalog::TakeSettingsFromPreferences()
{
    if (ZTPrefs::GetUserCount() == 0)
        return;

    // The preferences are read before the lock is taken, so the catalog does not call into them
    // while holding it; the lock covers only the copy.
    auto fresh = CatalogSettings::FromPreferences();
    const juce::ScopedLock sl (lock);
    settings = fresh;
}

//==============================================================================
void Catalog::SetStoreLink (CatalogStoreLink* link) noexcept
{
    storeLink = link;
}

void Catalog::SetSettings (const CatalogSettings& newSettings)
{
    const juce::ScopedLock sl (lock);
    settings = newSettings;
}

CatalogSettings Catalog::GetSettings() const
{
    const juce::ScopedLock sl (lock);
    return settings;
}

void Catalog::SetCacheFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    cacheFolder = folder;
}

juce::File Catalog::GetCacheFolder() const
{
    const juce::ScopedLock sl (lock);
    return cacheFolder;
}

// Without a cache folder the result is an empty File, because getChildFile on an empty File would
// not name a file of this catalog. GetImagesFolder and GetPluginDataFile follow the same rule.
juce::File Catalog::GetCatalogFile() const
{
    auto folder = GetCacheFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Catalog.db");
}

juce::File Catalog::GetImagesFolder() const
{
    auto folder = GetCacheFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Images");
}

void Catalog::SetPluginFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    pluginFolder = folder;
}

juce::File Catalog::GetPluginFolder() const
{
    const juce::ScopedLock sl (lock);
    return pluginFolder;
}

juce::File Catalog::GetPluginDataFile() const
{
    auto folder = GetPluginFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("plugindatafile");
}

//==============================================================================
int Catalog::IndexOfValue (int value) const
{
    // Binary search over the half-open range [lo, hi), which tests the record at lo on each round.
    // With IDs 10, 20, 30 and value 20, mid is 1 and 20 is not below 20, so lo becomes 1 and
    // matches. With 25, lo becomes 1, then hi becomes 2, mid equals lo and the search ends with
    // -1.
    int lo = 0, hi = NumRecords();

    while (lo < hi)
    {
        if (ValueAt (lo) == value)
            return lo;

        auto mid = (lo + hi) / 2;

        // When mid equals lo just one record is left, and it has been tested already. Without this
        // exit lo would be set to itself and the loop would not end.
        if (mid == lo)
            break;

        if (value < ValueAt (mid))
            hi = mid;
        else
            lo = mid;
    }

    return -1;
}

// Follows the steps of IndexOfValue but returns where a record with this value belongs, after a
// match if it meets one. With IDs 10, 20, 30, value 25 narrows to lo 1 and hi 2 and gives position
// 2; value 5 gives 0, and an empty list gives 0 without entering the loop.
int Catalog::InsertPosition (int value) const
{
    int lo = 0, hi = NumRecords();

    while (lo < hi)
    {
        if (ValueAt (lo) == value)
            return lo + 1;

        auto mid = (lo + hi) / 2;

        if (mid == lo)
            return value < ValueAt (mid) ? lo : lo + 1;

        if (value < ValueAt (mid))
            hi = mid;
        else
            lo = mid;
    }

    return lo;
}

// The numeric ID is stored beside the record so that searches and sorts compare integers instead
// of parsing the ID text each time. It must therefore stay equal to the value of the record's
// productID.
Catalog::Slot Catalog::MakeSlot (std::unique_ptr<ProductRecord> record)
{
    auto id = valueOf (*record);
    return { id, std::move (record) };
}

void Catalog::InsertSorted (const ProductRecord& record)
{
    auto slot = MakeSlot (std::make_unique<ProductRecord> (record));
    records.insert (records.begin() + InsertPosition (slot.id), std::move (slot));
}

// Returns the record's index and copies the record to out, or returns -1. The index holds only
// until the list next changes, so a caller that goes on to use it must already hold the lock
// around this call, as UpdateProductFromJSON does.
int Catalog::FindProduct (const juce::String& productID, ProductRecord& out) const
{
    const juce::ScopedLock sl (lock);
    return LockedReader (*this).FindProduct (productID, out);
}

int Catalog::LockedReader::FindProduct (const juce::String& productID, ProductRecord& out) const
{
    // Set before the search, so a caller that gets -1 still has the ID it asked for in out; the
    // other fields of out are left as they were. An ID that does not fit in 32 bits is treated as
    // not found.
    out.productID = productID;

    int value = 0;
    auto index = ProductIdComparator::TryValueOf (productID, value) ? catalog.IndexOfValue (value) : -1;

    if (index >= 0)
        out = catalog.RecordAt (index);

    return index;
}

// Reads two fields without copying the whole record. Both outputs stay untouched when the result
// is false.
bool Catalog::GetServerBuild (const juce::String& productID, int& revisionNumberOnServer, int& compatibleBuild) const
{
    const juce::ScopedLock sl (lock);
    int value = 0;
    auto index = ProductIdComparator::TryValueOf (productID, value) ? IndexOfValue (value) : -1;

    if (index < 0)
        return false;

    auto& record = RecordAt (index);
    revisionNumberOnServer = record.revisionNumberOnServer;
    compatibleBuild = record.compatibleBuild;
    return true;
}

int Catalog::GetProducts (juce::Array<ProductRecord>& out, const CatalogFilter* filter) const
{
    const juce::ScopedLock sl (lock);
    out.clearQuick();

    // Room for the whole list is reserved even with a filter, so the copying below does not
    // reallocate the array.
    out.ensureStorageAllocated (NumRecords());

    for (auto& slot : records)
        if (filter == nullptr || filter->Matches (*slot.record))
            out.add (*slot.record);

    return out.size();
}

// Copies one slice of the list, so a long list can be fetched in parts. start and count refer to
// positions in the whole list, not to matches, and the return value is the size of the whole list.
// With 250 records, start 200 and count 100 cover positions 200 to 249 and return 250.
int Catalog::AppendProducts (juce::Array<ProductRecord>& out, const CatalogFilter* filter, int start, int count) const
{
    const juce::ScopedLock sl (lock);
    const auto size = NumRecords();
    // The sum is made in 64 bits, so a very large count meaning "the rest" cannot overflow; a
    // negative start or count is taken as 0.
    const auto end = (int) juce::jmin ((juce::int64) size, (juce::int64) juce::jmax (0, start) + juce::jmax (0, count));

    for (int i = juce::jmax (0, start); i < end; ++i)
        if (auto& record = *records[(size_t) i].record; filter == nullptr || filter->Matches (record))
            out.add (record);

    return size;
}

void Catalog::FilterProducts (juce::Array<ProductRecord>& list, const CatalogFilter& filter)
{
    list.removeIf ([&] (const ProductRecord& record) { return ! filter.Matches (record); });
}

// Replaces the whole record when the ID is known. The numeric ID is the same in that case, so the
// slot keeps its place and the order holds.
void Catalog::AddOrUpdateProduct (const ProductRecord& record)
{
    int value = 0;

    if (! fittingValueOf (record.productID, value))
        return;

    const juce::ScopedLock sl (lock);
    auto index = IndexOfValue (value);

    if (index >= 0)
        RecordAt (index) = record;
    else
        InsertSorted (record);
}

// Copies only the fields a download changes, so a record held elsewhere for the length of a
// download cannot put back old prices, names or ownership that were updated meanwhile. A product
// that has left the catalog is not added again.
bool Catalog::UpdateDownloadFields (const ProductRecord& download)
{
    const juce::ScopedLock sl (lock);
    auto index = IndexOfValue (valueOf (download));

    if (index < 0)
        return false;

    auto& record = RecordAt (index);
    record.filePath = download.filePath;
    record.revisionNumber = download.revisionNumber;
    record.acquiredDate = download.acquiredDate;
    record.downloadDate = download.downloadDate;
    record.download_size = download.download_size;
    record.download_partial_bytes = download.download_partial_bytes;
    return true;
}

bool Catalog::GetProductAt (int index, ProductRecord& out) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (index, NumRecords()))
        return false;

    out = RecordAt (index);
    return true;
}

int Catalog::GetNumProducts() const
{
    const juce::ScopedLock sl (lock);
    return NumRecords();
}

juce::StringArray Catalog::GetManufacturers() const
{
    const juce::ScopedLock sl (lock);
    return manufacturers;
}

juce::StringArray Catalog::GetCategories() const
{
    const juce::ScopedLock sl (lock);
    return categories;
}

void Catalog::SetEmail (const juce::String& newEmail)
{
    const juce::ScopedLock sl (lock);
    email = newEmail;
}

juce::String Catalog::GetEmail() const
{
    const juce::ScopedLock sl (lock);
    return email;
}

juce::String Catalog::GetCatalogUpdateDate() const
{
    const juce::ScopedLock sl (lock);
    return catalogUpdateDate;
}

juce::String Catalog::GetRatingsTimestamp() const
{
    const juce::ScopedLock sl (lock);
    return ratingsTimestamp;
}

void Catalog::Clear()
{
    const juce::ScopedLock sl (lock);
    logCatalog ("Catalog::Clear()");
    catalogUpdateDate = {};
    records.clear();
    manufacturers.clear();
    categories.clear();
    knownManufacturers.clear();
    knownCategories.clear();
    storeViewPriceKeys.clear();
    email = {};
}

void Catalog::ClearProductsOfType (const juce::String& productType)
{
    const juce::ScopedLock sl (lock);
    logCatalog ("Catalog::ClearProductsOfType( " + productType + " )");
    // The update date goes too, since the list left behind is no longer the one that date
    // described.
    catalogUpdateDate = {};
    std::erase_if (records, [&] (const Slot& slot) { return slot.record->productType == productType; });
}

//==============================================================================
olvane::catalog::ProductJsonOptions Catalog::JsonOptions (bool fromLibrary) const
{
    // Runs without the catalog's lock held by its callers, because it asks the store client a
    // question; GetPluginDataFile takes the lock only for its own short read.
    olvane::catalog::ProductJsonOptions options;
    options.fromLibrary = fromLibrary;

    // The pointer is loaded once, so the test and the call use the same link even if SetStoreLink
    // changes it in between.
    if (auto* link = storeLink.load())
        options.productManagerMode = link->IsProductManagerMode();

    if (! options.productManagerMode)
        options.pluginDataFilePath = GetPluginDataFile().getFullPathName();

    return options;
}

void Catalog::NoteNames (const ProductRecord& record)
{
    // Every merged item comes through here: the lists are searched through their sets, so the
    // cost does not grow with the number of manufacturers.
    if (record.manufacturer.isNotEmpty() && knownManufacturers.insert (record.manufacturer).second)
        manufacturers.add (record.manufacturer);

    // Local products add no category, and "Bundles" is left out of the list. insert().second is
    // true only for a name the set did not hold, which keeps the list free of duplicates.
    if (! record.localProduct && record.category.isNotEmpty() && record.category != "Bundles"
         && knownCategories.insert (record.category).second)
        categories.add (record.category);
}

/*  Inserts many records at once: each finds its place by binary search, then one pass from the
    back moves every record at most once, so m new records cost O(m log n) comparisons and one shift
    of the pointers after the first insert position, instead of m separate inserts. Each record goes
    after any with an equal ID, and new records with equal IDs keep their order. */
void Catalog::InsertSortedBatch (std::vector<std::unique_ptr<ProductRecord>> added)
{
    std::vector<Slot> slots;
    slots.reserve (added.size());

    for (auto& record : added)
        slots.push_back (MakeSlot (std::move (record)));

    // The stable sort keeps new records with equal IDs in the order they were given.
    std::stable_sort (slots.begin(), slots.end(), [] (const Slot& a, const Slot& b) { return a.id < b.id; });

    const auto n = records.size(), m = slots.size();
    std::vector<size_t> positions (m);

    for (size_t j = 0; j < m; ++j)
    {
        auto after = std::upper_bound (records.begin(), records.begin() + (std::ptrdiff_t) n, slots[j].id,
                                       [] (int id, const Slot& slot) { return id < slot.id; });
        // Positions refer to the old list, before any record moves. For old IDs 10, 30 and new IDs
        // 20, 40 they are 1 and 2.
        positions[j] = (size_t) (after - records.begin());
    }

    records.resize (n + m);
    auto end = n;

    // Works from the last new record down, so old records move into free space and none is
    // overwritten before it has moved. In the example, 40 goes to index 2 + 1 = 3; then 30 moves
    // from index 1 to 2, and 20 goes to 1 + 0 = 1, giving 10, 20, 30, 40.
    for (auto j = m; j-- > 0;)
    {
        auto position = positions[j];
        std::move_backward (records.begin() + (std::ptrdiff_t) position, records.begin() + (std::ptrdiff_t) end,
                            records.begin() + (std::ptrdiff_t) (end + j + 1));
        records[position + j] = std::move (slots[j]);
        end = position;
    }
}

// Merges one item outside the page flow and returns its ID, or an empty string when the item has
// no usable ID. It neither validates nor records the item in the ID sets; the optional seenIDs
// collects library items for the caller instead.
juce::String Catalog::UpdateProductFromJSON (const juce::var& item, bool fromLibrary, juce::StringArray* seenIDs)
{
    auto id = olvane::catalog::ProductIdOfItem (item);
    int value = 0;

    if (id.isEmpty() || ! fittingValueOf (id, value))
        return {};

    // Asked before the lock: the catalog never calls the store client while holding it.
    auto options = JsonOptions (fromLibrary);
    const juce::ScopedLock sl (lock);

    ProductRecord record;
    // FindProduct takes the lock a second time, which the re-entrant lock allows. Because it is
    // held from here to the end, the index is still right when the record is stored. For an
    // unknown ID the JSON is applied to a fresh record.
    auto index = FindProduct (id, record);
    record.productID = id;
    olvane::catalog::ApplyProductJSON (item, record, options);

    if (fromLibrary && seenIDs != nullptr)
        seenIDs->addIfNotAlreadyThere (id);

    if (index < 0)
        InsertSorted (record);
    else
        RecordAt (index) = record;

    NoteNames (record);
    return id;
}

/*  Merges the items of one page. Items the catalog knows are updated where they stand; new ones are
    gathered (an item listed twice updates its first copy) and inserted together at the end.

    The store view and the catalog list the same items, the store view with the user's prices. The
    price keys a store-view item set stay until the catalog request validates, so a catalog page
    that arrives later cannot put the list price back, and a catalog page that arrives earlier is
    simply overwritten: either order ends with the same records. */
int Catalog::MergeItems (const juce::Array<juce::var>& items, int mode, bool vouchForCatalog,
                         olvane::catalog::ProductJsonOptions options)
{
    std::vector<std::unique_ptr<ProductRecord>> added;
    std::unordered_map<int, size_t> addedByValue;
    int count = 0;

    for (auto& item : items)
    {
        auto id = olvane::catalog::ProductIdOfItem (item);
        int value = 0;

        if (id.isEmpty() || ! fittingValueOf (id, value))
            continue;

        ProductRecord* record = nullptr;

        // Three cases: the catalog has the product, an earlier item of this page has already
        // brought it, or it is new. New records wait in added, so the indexes into records stay
        // right throughout the loop.
        if (auto index = IndexOfValue (value); index >= 0)
        {
            record = &RecordAt (index);
        }
        else if (auto it = addedByValue.find (value); it != addedByValue.end())
        {
            record = added[it->second].get();
        }
        else
        {
            addedByValue.emplace (value, added.size());
            // The record lives on the heap, so this pointer stays good when the vector of owners
            // grows.
            record = added.emplace_back (std::make_unique<ProductRecord>()).get();
        }

        if (mode == (int) PageKind::storeView)
        {
            // The keys are combined with those of earlier store-view items, so a later item with
            // fewer price fields does not give up the ones already set.
            storeViewPriceKeys[value] |= olvane::catalog::PriceKeysOf (item);
        }
        else if (mode == (int) PageKind::catalog)
        {
            auto kept = storeViewPriceKeys.find (value);
            // Set for each catalog item, to 0 when nothing is kept, because options is shared by
            // the whole loop and would otherwise carry the previous item's keys into this one.
            options.keptPriceKeys = kept != storeViewPriceKeys.end() ? kept->second : 0u;
        }

        record->productID = id;
        olvane::catalog::ApplyProductJSON (item, *record, options);
        NoteNames (*record);

        if (options.fromLibrary)
            libraryIDs.insert (value);

        // Products named here survive the next catalog validation. The set grows over all pages of
        // a request and is emptied only when that validation has run.
        if (vouchForCatalog)
            catalogIDs.insert (value);

        ++count;
    }

    if (! added.empty())
        InsertSortedBatch (std::move (added));

    return count;
}

// Merges one page and, when doValidation is set, closes the request. Mode is 0 for the catalog, 1
// for the user's library and 2 for the user's store view, the same numbers as PageKind.
void Catalog::UpdateCatalog (const juce::var& page, int mode, bool doValidation)
{
    logCatalog ("Catalog::UpdateCatalog() - Enter ");

    // Asked before the lock: the catalog never calls the store client while holding it.
    auto options = JsonOptions (mode == 1);
    options.fromStoreView = mode == 2;
    const juce::ScopedLock sl (lock);

    // Starts from the present date, so a page without a timestamp leaves the date as it is.
    auto stamp = catalogUpdateDate;

    if (auto* object = page.getDynamicObject(); object != nullptr && object->hasProperty (timestampKey))
        stamp = object->getProperty (timestampKey).toString();

    auto data = page[dataKey];
    int count = 0;

    if (auto* items = data.getArray())
    {
        count = MergeItems (*items, mode, mode == 0, options);
    }
    else if (data.isObject())
    {
        // One item instead of a list (the reply to a request for a single product). It vouches for
        // the item in the next catalog validation unless it came from the library.
        juce::Array<juce::var> single;
        single.add (data);
        count = MergeItems (single, mode, mode != 1, options);
    }
    else
    {
        // Returning here also skips Validate, so a page that cannot be read does not cause
        // products or their files to be removed.
        logCatalog ("ERROR!! Could not read catalog data from server!");
        logCatalog (juce::JSON::toString (page, true));
        return;
    }

    // NoteNames appends new categories at the end, so the order is restored after each page.
    categories.sortNatural();

    auto label = mode == 0 ? juce::String ("Catalog") : mode == 1 ? juce::String ("User Products") : juce::String ("User Store View");
    logCatalog ("Update Catalog - update mode=" + label + " Count in this batch = " + juce::String (count)
         + " Do validation = " + (doValidation ? "true" : "false"));

    if (doValidation)
        Validate (mode, stamp);

    logCatalog ("Catalog::UpdateCatalog() - Exit ");
}

// Closes a request of the given mode: compares the records with the IDs gathered from its pages,
// removes what was not listed, and marks that mode complete. It must run only after the last page
// is merged, because it deletes downloaded files, and it needs the lock held.
void Catalog::Validate (int mode, const juce::String& stamp)
{
    // With no records there is nothing to compare or delete, so only the flag is set and the stamp
    // is not taken.
    if (records.empty())
    {
        (mode == 1 ? libraryComplete : mode == 0 ? catalogComplete : storeViewComplete) = true;
    }
    else if (mode == 1)
    {
        // The library lists what the user owns now; whatever it no longer lists is not theirs any
        // more, and its downloaded file goes with it.
        for (int i = NumRecords(); --i >= 0;)
        {
            auto& record = RecordAt (i);

            // Skips products the user does not own, local ones and those the library listed. If
            // the user owned 10 and 20 and the pages listed only 10, product 20 loses its
            // ownership and its file. Its record stays in the list here; only a catalog validation
            // removes records.
            if (! record.bOwnedByUser || record.localProduct || libraryIDs.count (ValueAt (i)) != 0)
                continue;

            record.bOwnedByUser = false;

            if (isExistingFile (record.filePath))
            {
                logCatalog ("Catalog::UpdateCatalog() Deleting item : " + record.name + " product ID: "
                     + record.productID + " @ " + record.filePath);
                juce::File (record.filePath).deleteFile();
            }

            record.filePath = {};
        }

        // Swapping with an empty set also releases the memory, and the next library request starts
        // with no IDs from this one.
        IdSet().swap (libraryIDs);
        libraryComplete = true;
    }
    else if (mode == 0)
    {
        // Items the store no longer lists go, except those the user owns, local ones and those
        // still awaiting approval.
        for (int i = NumRecords(); --i >= 0;)
        {
            auto& record = RecordAt (i);

            if (catalogIDs.count (ValueAt (i)) != 0 || record.localProduct || record.bOwnedByUser || record.bNeedsApproval)
                continue;

            if (isExistingFile (record.filePath))
            {
                logCatalog ("Catalog::UpdateCatalog -> Deleting file: " + record.filePath);
                juce::File (record.filePath).deleteFile();
            }

            logCatalog ("Catalog::UpdateCatalog Removing item from catalog :  " + record.name + " product ID: " + record.productID);
            // Only the record is released here; the slot stays as an empty marker, so positions do
            // not shift during the loop. The single pass below then closes all the gaps and keeps
            // the order.
            records[(size_t) i].record.reset();
        }

        std::erase_if (records, [] (const Slot& slot) { return slot.record == nullptr; });

        IdSet().swap (catalogIDs);
        // The catalog request is over, so the kept store-view prices have done their work. The
        // next store view gathers its keys afresh.
        std::unordered_map<int, unsigned>().swap (storeViewPriceKeys);

        if (stamp.isNotEmpty())
            catalogUpdateDate = stamp;

        catalogComplete = true;
    }
    else
    {
        if (stamp.isNotEmpty())
            catalogUpdateDate = stamp;

        storeViewComplete = true;
    }

    if (libraryComplete && catalogComplete && storeViewComplete)
        allComplete = true;
}

//==============================================================================
void Catalog::actionListenerCallback (const juce::String& message)
{
    PageKind kind;

    if (message == Events::prefsChanged)
    {
        TakeSettingsFromPreferences();
        return;
    }

    if (message == Events::catalogGetInfoSuccess)
        kind = PageKind::catalog;
    else if (message == Events::userGetStoreViewSuccess)
        kind = PageKind::storeView;
    else if (message == Events::userGetProductsSuccess)
        kind = PageKind::library;
    else
    {
        if (message.contains (Events::downloadedFilePrefix))
            sendActionMessage (message);

        return;
    }

    // Without a link there is nowhere to take pages from, so the event has no effect.
    if (auto* link = storeLink.load())
        MergeReceivedPages (kind, link->TakeReceivedPages (kind));
}

// Merges one batch of pages of one kind and announces it. A request may arrive in several batches:
// two pages with complete false are merged and leave validationOwed true, and a later batch with
// complete true and no pages then runs only the validation.
void Catalog::MergeReceivedPages (PageKind kind, const CatalogStoreLink::ReceivedPages& received)
{
    const auto mode = (int) kind;
    const auto numPages = received.pages.size();
    const auto complete = received.complete;

    // Pages of this request were merged in an earlier batch, before it had completed; its
    // completion may arrive with no page of its own, and still owes the validation.
    const auto owedValidationOnly = numPages == 0 && complete && validationOwed[mode];

    if (kind == PageKind::storeView && numPages == 0 && ! owedValidationOnly)
        return;

    static const char* const names[] = { "VW_CATALOG_SUCCESS", "VW_USER_PRODUCTS_SUCCESS", "VW_USER_STORE_VIEW_SUCCESS" };
    logCatalog ("actionListenerCallback " + juce::String (names[mode]) + ": parsing " + juce::String (numPages) + " json data dumps");

    // Only the last page of a completed request asks for validation. Validating after page 1 of 3
    // would treat everything listed on pages 2 and 3 as gone and delete its files.
    for (int i = 0; i < numPages; ++i)
        UpdateCatalog (received.pages.getReference (i), mode, complete && i == numPages - 1);

    if (owedValidationOnly)
    {
        const juce::ScopedLock sl (lock);
        // Passing the present date leaves it unchanged, as there is no page here to bring a new
        // one.
        Validate (mode, catalogUpdateDate);
    }

    // The debt lasts through empty, incomplete batches and ends once the request is complete.
    validationOwed[mode] = ! complete && (numPages > 0 || validationOwed[mode]);

    const auto merged = numPages > 0 || owedValidationOnly;

    if (! merged)
        return;

    switch (kind)
    {
        case PageKind::catalog:
            sendActionMessage (complete ? Events::fullCatalogReceived : Events::catalogReceived);
            break;

        case PageKind::storeView:
            sendActionMessage (complete ? Events::fullUserViewReceived : Events::userViewReceived);
            return;

        // Library pages are announced only when the request is complete. Ownership is settled by
        // then, so the downloads are decided first and the listeners told afterwards.
        case PageKind::library:
            if (! complete)
                return;

            DecideDownloadsAfterLibrary();
            sendActionMessage (Events::fullUserCatalogReceived);
            break;
    }

    // Catalog and library may finish in either order. The first to validate finds the other's flag
    // still unset and sends nothing; the second sends this event.
    if (complete && IsCatalogComplete() && IsLibraryComplete())
        sendActionMessage (Events::catalogAndLibraryReceived);
}

void Catalog::DecideDownloadsAfterLibrary()
{
    // GetSettings returns a copy, so the lock is not held while downloads are counted or started.
    auto mode = GetSettings().updateMode;

    if (mode == CatalogSettings::askBeforeUpdating)
    {
        if (CountProductsNeedingDownload (false) > 0)
        {
            DownloadNeededProducts (true);
            SetUpdatesPending();
        }
        else
        {
            DownloadNeededProducts (false);
        }
    }
    else if (mode == CatalogSettings::updateAutomatically)
    {
        DownloadNeededProducts (false);
    }
    else
    {
        // Even when updates are left to the user, the plug-in's own file must be there.
        ProductRecord plugin;
        GetPluginItem (plugin);

        // Applies only when the user owns the plug-in and either no revision has been recorded
        // (revisionNumber 0) or its file is not on the disk.
        if (plugin.bOwnedByUser && (plugin.revisionNumber == 0 || ! isExistingFile (plugin.filePath)))
            DownloadNeededProducts (false);
    }
}

bool Catalog::IsLibraryComplete() const     { const juce::ScopedLock sl (lock); return libraryComplete; }
bool Catalog::IsCatalogComplete() const     { const juce::ScopedLock sl (lock); return catalogComplete; }
bool Catalog::IsStoreViewComplete() const   { const juce::ScopedLock sl (lock); return storeViewComplete; }
bool Catalog::IsAllComplete() const         { const juce::ScopedLock sl (lock); return allComplete; }
bool Catalog::IsLoaded() const              { const juce::ScopedLock sl (lock); return loaded; }

void Catalog::SetUpdatesPending()
{
    const juce::ScopedLock sl (lock);
    updatesPending = true;
}

// Reads and clears the flag under one lock, so each time it is set just one caller gets true.
bool Catalog::TakeUpdatesPending()
{
    const juce::ScopedLock sl (lock);
    return std::exchange (updatesPending, false);
}

//==============================================================================
void Catalog::UpdateCatalogReviews (const juce::var& reply)
{
    logCatalog ("Catalog::UpdateCatalogReviews() - Enter ");

    {
        const juce::ScopedLock sl (lock);

        if (auto* list = reply[dataKey].getArray())
        {
            auto stamp = reply[timestampKey].toString();

            for (auto& element : *list)
            {
                auto id = element[productIdKey].toString();

                if (id.isEmpty())
                    continue;

                int value = 0;
                auto index = ProductIdComparator::TryValueOf (id, value) ? IndexOfValue (value) : -1;

                if (index < 0)
                    continue;

                auto& record = RecordAt (index);
                record.ratings = (float) (double) element[avgRatingKey];
                record.num_reviews = (int) element[numReviewsKey];
            }

            ratingsTimestamp = stamp;
            // JUCE posts action messages to the message thread instead of calling listeners
            // directly, so no listener runs inside this call while the lock is held.
            sendActionMessage (Events::catalogReady);
        }
    }

    logCatalog ("Catalog::UpdateCatalogReviews() - Exit ");
}
