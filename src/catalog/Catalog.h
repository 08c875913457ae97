#pragma once

#include "catalog/CatalogFilter.h"
#include "catalog/CatalogReadAhead.h"
#include "catalog/CatalogSettings.h"
#include "catalog/CatalogStoreLink.h"
#include "catalog/ProductJson.h"
#include "catalog/ProductRecord.h"
#include "catalog/RecordFinder.h"
#include "services/PictureCheck.h"
#include "services/StringHash.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <unordered_map>
#include <unordered_set>

/** The local catalog of store items: every record in ascending order of its numeric product ID,
    the manufacturer and category names the views filter by, and the time stamps of the last server
    data. The store client hands it the pages it fetches (catalog, library, store view); the catalog
    merges them, drops what the store no longer lists, caches everything in "Catalog.db" and
    announces each step as an event through its own broadcaster.

    Threads: every operation that reads or changes the records holds the catalog lock, which is
    re-entrant. Look-ups hand out copies, so no caller keeps a reference into the array while
    another thread replaces or removes a record. The catalog never calls the store client while it
    holds its own lock (the store client may call in while holding its lock: client before catalog).

    Wiring (SetStoreLink, SetSettings, the folders) happens at start-up, before other threads use
    the catalog. A catalog made while the application's preferences are held takes its settings and
    its "Cache" and "Plugin" folders from them, takes its settings again in Initialise (the
    preferences are loaded after the store client makes its catalog) and whenever the preferences
    announce "Prefs_Changed", which it hears on the message thread. */
class Catalog : public juce::ActionListener,
                public juce::ActionBroadcaster,
                public RecordFinder
{
public:
    using PageKind = CatalogStoreLink::PageKind;

    Catalog();
    ~Catalog() override;

    //==============================================================================
    /** The store client that feeds this catalog and fetches its downloads; may be null. */
    void SetStoreLink (CatalogStoreLink* link) noexcept;
    void SetSettings (const CatalogSettings& newSettings);
    CatalogSettings GetSettings() const;

    /** The product's "Cache" folder: "Catalog.db" and the "Images" folder lie in it. */
    void SetCacheFolder (const juce::File& folder);
    juce::File GetCacheFolder() const;
    juce::File GetCatalogFile() const;
    juce::File GetImagesFolder() const;

    /** The product's "Plugin" folder, which holds the plug-in data file. */
    void SetPluginFolder (const juce::File& folder);
    juce::File GetPluginFolder() const;
    juce::File GetPluginDataFile() const;

    //==============================================================================
    // Folders of the product and its cache (CatalogCache.cpp)

    /** Names the product folder under the user data folder: the "Cache" folder moves below it (per
        user) and the "Plugin" folder too (per user or for the machine, as the settings say); the
        "Images", "Sounds" and "Plugin" folders are created. A name that cannot be one folder name
        is refused and logged. */
    void SetProductName (const juce::String& name);
    juce::String GetProductFolderName() const;

    /** <user data folder>/<product folder>/<subFolder>, per user or for the machine; no file
        when the product folder has no name or the data folder is unavailable. */
    juce::File GetProductFolder (const juce::String& subFolder, bool machineLevel) const;
    juce::File GetSettingsFolder() const;

    /** A sub-folder of the cache folder ("Images", "Downloads", ...); the cache folder itself
        for an empty name. */
    juce::File GetCacheFolder (const juce::String& subFolder) const;
    juce::File GetSoundsFolder() const;

    /** "Downloads/<productID>" of the cache; no file for an ID that cannot name a folder. */
    juce::File GetDownloadsFolder (const juce::String& productID) const;

    /** "<productID>-<compatibleBuild>.unfinished" in the product's downloads folder, which is
        created when asked; the file itself never is. No file when the ID cannot name a folder. */
    juce::File GetUnfinishedDownloadFile (const ProductRecord& record, bool createFolder) const;

    /** The product's download when it lies whole in the downloads folder (as large as the catalog
        says the file is), which the product manager installs from; no file otherwise. Looks at
        the disk. */
    juce::File GetWholeDownloadFile (const ProductRecord& record) const;

    /** Appends at most byteCount bytes of the stream to the partial download; true when exactly
        that many were written. */
    bool AppendToUnfinishedDownloadFile (const ProductRecord& record, juce::InputStream& stream, juce::int64 byteCount);

    /** Deletes the partial download, then the product's downloads folder when it holds no file.
        True when no partial file is left. */
    bool DeleteProductUnfinishedDownloadFile (const ProductRecord& record);

    /** Start-up: takes the settings again from the preferences when they are held, sets up the
        folders, moves a waiting plug-in data file into place and reads
        "Catalog.db". When the catalog is the held store client's, it also writes "Catalog.db"
        when it is destroyed, however many users hold the client. With a read-ahead of the same
        file, unchanged since it was read, its records are taken instead of reading the file. */
    void Initialise (CatalogReadAhead* readAhead = nullptr);

    /** Moves a staged "plugindatafile_update" over the plug-in data file. */
    void ApplyPluginDataFileUpdate();
    void DeletePluginDataFileUpdate();

    /** Deletes the plug-in data file; with download, fetches it again when the plug-in item is
        owned and plug-ins are not loaded locally. */
    void ResetPluginDataFile (bool download);

    /** Deletes the "Plugin" folder with everything in it. */
    void DeletePluginFiles();

    /** Deletes the cache folder with everything in it and writes "Catalog.db" anew from the
        records in memory, which stay; the completion flags and the update and ratings dates are
        cleared. */
    void DeleteCache();

    //==============================================================================
    // Saving downloaded files (CatalogSaving.cpp). Nothing is left half-written: a file either
    // appears complete or the old one stays (images and sounds: no file).

    /** Stores a sound as "<soundID>.mp3" in the sounds folder; true when the whole stream was
        stored. */
    bool SaveSound (const juce::String& soundID, juce::InputStream& stream);
    bool SaveSoundData (const juce::String& soundID, const void* data, size_t size);

    /** Stores an image as "<imageID>.png" in the images folder, whatever its format: PNG and GIF
        bytes as they came, JPEG decoded and encoded again as JPEG. Readers go by the content.
        Other data is refused and leaves no file. */
    bool SaveImage (const juce::String& imageID, juce::InputStream& stream);
    bool SaveImageData (const juce::String& imageID, const void* data, size_t size);

    /** Stores a finished product download by its type: a plug-in as the plug-in data file (or as
        its staged update while an older build is in use), any other type in the product's
        downloads folder under the server's file name (only its last component) or unpacked there
        when zipped. The record, which must be in the catalog, then names the file and has the
        build it holds; "Catalog.db" is written. False when nothing was stored: an archive that
        fails any check of ZipUnpacker, or a write that falls short, leaves the earlier files as
        they were. */
    bool WriteProductFile (ProductRecord record, juce::InputStream& stream, bool zipped, const juce::String& fileName);

    /** WriteProductFile from the product's partial download, which is deleted once stored. */
    bool SaveProductFromDownloadFile (const ProductRecord& record, bool zipped, const juce::String& fileName);

    /** Who takes a downloaded "presets" product: the preset database, which sits above the
        catalog, registers itself while it exists and withdraws before it goes. importCollection
        gets the archive, the record's name and true, on the downloading thread; an imported
        pack's folder is factoryPresetFolder() + the record's name. Without an importer a preset
        pack is not stored. Any thread. */
    struct PresetImporter
    {
        std::function<bool (juce::InputStream& archive, const juce::String& name, bool isFactory)> importCollection;
        std::function<juce::String()> factoryPresetFolder;
    };

    /** Registers the importer; one with empty functions withdraws it. */
    static void SetPresetImporter (PresetImporter importer);

    //==============================================================================
    /** Looks a product up by the numeric value of its ID. The out record's productID is set to the
        asked ID whatever the outcome; when found, the out record becomes a copy of the catalog's.
        Returns the index, or -1 (and the out record's other fields stay as given). An ID whose
        number does not fit in 32 bits is never found. */
    int FindProduct (const juce::String& productID, ProductRecord& out) const override;

    /** Finds records without taking the lock, for threads that work for a caller of
        ReadWhileLocked while it holds the lock (see there); useless anywhere else. */
    class LockedReader final : public RecordFinder
    {
    public:
        int FindProduct (const juce::String& productID, ProductRecord& out) const override;

    private:
        friend class Catalog;
        explicit LockedReader (const Catalog& c) : catalog (c) {}
        const Catalog& catalog;
    };

    /** Calls work with a reader of the records while holding the catalog lock throughout. work may
        hand the reader to threads that it starts and joins before it returns: they read the records
        under this hold, without contending for the lock, while every other user of the catalog
        waits. They must not call the catalog itself (its lock is held by the caller's thread). */
    template <typename Work>
    void ReadWhileLocked (Work&& work) const
    {
        const juce::ScopedLock sl (lock);
        const LockedReader reader (*this);
        work (static_cast<const RecordFinder&> (reader));
    }

    /** The server's revision and the build to install of a product, read without copying its
        record (a library scan asks this of every plug-in). False, and nothing changed, when the
        catalog does not hold it. */
    bool GetServerBuild (const juce::String& productID, int& revisionNumberOnServer, int& compatibleBuild) const;

    /** Replaces out with copies of the records the filter matches (all when filter is null), in
        catalog order; returns how many. */
    int GetProducts (juce::Array<ProductRecord>& out, const CatalogFilter* filter) const;

    /** Appends to out copies of the records the filter matches among the catalog's indexes
        [start, start + count), in catalog order, under one hold of the lock; returns the number
        of records the catalog holds, so that a caller walking it in steps knows when it is done. */
    int AppendProducts (juce::Array<ProductRecord>& out, const CatalogFilter* filter, int start, int count) const;

    /** Removes from the list every record the filter does not match; touches no catalog state. */
    static void FilterProducts (juce::Array<ProductRecord>& list, const CatalogFilter& filter);

    /** Replaces the record with the same numeric ID, or inserts the record at its sorted place.
        A record whose ID does not fit in 32 bits is refused and logged. */
    void AddOrUpdateProduct (const ProductRecord& record);

    /** Copies what a download knows of a product (its file, the build in it, the acquired and
        download dates, the download sizes) into the record with the same numeric ID; every other
        field stays as the catalog holds it, so a page merged while the file downloaded keeps its
        name, build and price. False when no record has the ID. */
    bool UpdateDownloadFields (const ProductRecord& download);

    /** Copies the record at an index; false (and out untouched) outside the array. */
    bool GetProductAt (int index, ProductRecord& out) const;

    int GetNumProducts() const;
    juce::StringArray GetManufacturers() const;
    juce::StringArray GetCategories() const;

    void SetEmail (const juce::String& newEmail);
    juce::String GetEmail() const;
    juce::String GetCatalogUpdateDate() const;
    juce::String GetRatingsTimestamp() const;

    /** Empties the records, the name lists, the update date and the e-mail. */
    void Clear();

    /** Removes every record whose productType is exactly the given text, and the update date. */
    void ClearProductsOfType (const juce::String& productType);

    //==============================================================================
    /** Merges one item of the store's JSON into the records and returns its ID (empty when the
        item has no usable ID, or one beyond 32 bits, which is logged; then nothing changes).
        fromLibrary marks the item as owned and
        collects its ID in seenIDs when given. */
    juce::String UpdateProductFromJSON (const juce::var& item, bool fromLibrary, juce::StringArray* seenIDs = nullptr);

    /** Merges one page of the kind given by mode (0 catalog, 1 library, 2 store view). With
        doValidation the page is the last of a complete request: the library then takes ownership
        away from items it no longer lists, the catalog drops items it no longer lists (unless owned,
        local or awaiting approval), and the request's completion flag is set. */
    void UpdateCatalog (const juce::var& page, int mode, bool doValidation);

    /** Applies a ratings reply ("data": [{"product_id", "avg_rating", "num_reviews"}], "timestamp"). */
    void UpdateCatalogReviews (const juce::var& reply);

    /** Takes and merges the store client's pages on its success events, and relays
        "downloaded_file_" events to the catalog's own listeners. */
    void actionListenerCallback (const juce::String& message) override;

    bool IsLibraryComplete() const;
    bool IsCatalogComplete() const;
    bool IsStoreViewComplete() const;
    bool IsAllComplete() const;

    void SetUpdatesPending();
    /** Returns whether updates were left for the user, and forgets it. */
    bool TakeUpdatesPending();

    //==============================================================================
    /** Saves every record, the update date and the e-mail to "Catalog.db". The records are taken
        under the catalog lock; the disk is written after it is released. The old file is replaced
        only once the new one is complete on disk; returns false (and logs) on failure. */
    bool Write();

    /** Replaces the catalog's content by "Catalog.db". A missing, unreadable or damaged file leaves
        the catalog empty. Sends "catalog_ready" when the file held a catalog, then always
        "catalog_read_from_disk". True when the catalog holds a record afterwards. With a
        read-ahead (may be null) whose records are those of the file as it is now, they are taken
        instead of reading the file. */
    bool ReadCatalog (CatalogReadAhead* readAhead = nullptr);

    /** Whether ReadCatalog has run. */
    bool IsLoaded() const;

    //==============================================================================
    static bool IsPluginOrPreset (const ProductRecord& record);

    /** Whether an owned plug-in or preset item needs its file fetched: a build other than the one
        on disk (unless skipVersionCheck), or no file. */
    bool NeedsToDownload (const ProductRecord& record, bool skipVersionCheck, bool log) const;

    /** Owned items that need a download; unless countAll, only those whose old file is present. */
    int CountProductsNeedingDownload (bool countAll) const;

    /** Queues the downloads of the owned items that need one (only missing files with
        missingFilesOnly), and the placeholder images that are not cached. While the catalog's own
        downloads are held, the call is kept and made when the hold ends. Message thread. */
    void DownloadNeededProducts (bool missingFilesOnly);

    /** Holds the catalog's own downloads of owned items (DownloadNeededProducts) until
        ReleaseOwnDownloads, which makes the call kept meanwhile (the widest of them): the product
        manager tidies the downloads folder at its start, and a download started meanwhile could
        have its file deleted under it. Message thread. */
    void HoldOwnDownloads();
    void ReleaseOwnDownloads();

    void DownloadProductIfNeeded (const juce::String& productID, bool force);

    /** The items whose IDs the settings name; a default record with that ID when absent. */
    ProductRecord& GetPluginItem (ProductRecord& out) const;
    ProductRecord& GetSoftwareItem (ProductRecord& out) const;
    ProductRecord& GetOwnProductItem (ProductRecord& out) const;
    bool IsPluginItemOwned() const;

    /** Finds a cached image "<imageID>.png". With onlyTest it only says whether the file is there;
        otherwise it checks and loads it. A damaged file is deleted; when the file is missing (or
        was damaged) and requestWhenMissing is set, the store client is asked to fetch it. A picture
        beyond the bound of the place that shows it is refused, with a log line, and kept. IDs that
        cannot safely name a file are refused. */
    bool GetProductImage (const juce::String& imageID, juce::Image& out, bool requestWhenMissing, bool onlyTest,
                          const olvane::services::PictureBound& bound = olvane::services::PictureBound::largeView);

private:
    using IdSet = std::unordered_set<int>;

    int NumRecords() const noexcept                  { return (int) records.size(); }
    ProductRecord& RecordAt (int index) const        { return *records[(size_t) index].record; }
    int ValueAt (int index) const noexcept           { return records[(size_t) index].id; }
    int IndexOfValue (int value) const;
    int InsertPosition (int value) const;
    void InsertSorted (const ProductRecord& record);
    void InsertSortedBatch (std::vector<std::unique_ptr<ProductRecord>> added);
    olvane::catalog::ProductJsonOptions JsonOptions (bool fromLibrary) const;
    void NoteNames (const ProductRecord& record);
    int MergeItems (const juce::Array<juce::var>& items, int mode, bool vouchForCatalog,
                    olvane::catalog::ProductJsonOptions options);
    void Validate (int mode, const juce::String& stamp);
    void MergeReceivedPages (PageKind kind, const CatalogStoreLink::ReceivedPages& received);
    void DecideDownloadsAfterLibrary();
    ProductRecord& FindSettingsItem (const juce::String& productID, ProductRecord& out) const;
    bool ReadRecordsFrom (const juce::File& file, CatalogReadAhead* readAhead);
    void TakeSettingsFromPreferences();

    bool WritePluginFile (ProductRecord& record, juce::InputStream& stream, bool zipped, bool& staged);
    bool WritePresetPack (ProductRecord& record, juce::InputStream& stream);
    bool WriteDownloadedProduct (ProductRecord& record, juce::InputStream& stream, bool zipped, const juce::String& fileName);

    mutable juce::CriticalSection lock;
    juce::CriticalSection fileLock;                 // taken after the catalog lock, never before
    juce::String productFolderName;
    std::atomic<bool> writeOnDestroy { false };
    juce::uint64 snapshotsTaken = 0, lastSnapshotWritten = 0;
    std::atomic<CatalogStoreLink*> storeLink { nullptr };
    bool ownDownloadsHeld = false;                          // message thread only
    std::optional<bool> heldDownloadsMissingFilesOnly;      // message thread only
    CatalogSettings settings;
    juce::File cacheFolder, pluginFolder;

    /** One record with the numeric value of its ID, read once: the searches compare these. A
        record's value never changes while it sits in its slot (updates keep the same product). */
    struct Slot
    {
        int id = 0;
        std::unique_ptr<ProductRecord> record;
    };

    static Slot MakeSlot (std::unique_ptr<ProductRecord> record);

    // Ascending by id. Records live behind pointers, so inserts move pointers, not records.
    std::vector<Slot> records;
    IdSet libraryIDs;                       // items of library pages since the last library validation
    IdSet catalogIDs;                       // items of catalog pages since the last catalog validation

    // The price and sale keys (PriceKey bits) that store-view pages set for each item since the
    // last catalog validation: the catalog's list prices must not replace the user's own prices,
    // whichever of the two requests' pages arrives first.
    std::unordered_map<int, unsigned> storeViewPriceKeys;
    juce::StringArray manufacturers, categories;           // in the order they were first seen (categories sorted)
    std::unordered_set<juce::String, olvane::services::StringHash> knownManufacturers, knownCategories;    // the same names, to look up
    juce::String email, catalogUpdateDate, ratingsTimestamp;

    bool libraryComplete = false, catalogComplete = false, storeViewComplete = false, allComplete = false;
    bool updatesPending = false;
    bool loaded = false;

    // Per page kind: pages were merged whose request had not completed yet, so the validation of
    // that request is still owed even when its completion arrives with no page of its own.
    bool validationOwed[3] = { false, false, false };

    JUCE_DECLARE_NON_COPYABLE (Catalog)
};
