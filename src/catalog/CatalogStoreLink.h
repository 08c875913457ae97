#pragma once

#include "catalog/ProductRecord.h"

/** What the catalog needs of the store client. The store client owns the catalog and implements
    this, so the catalog can sit below it and never include it.

    Threads and locks: the catalog calls the Take and mode functions on the message thread, and the
    download requests from whichever thread runs its download checks, never while it holds its own
    lock. The store client takes its own lock inside these calls; it may call into the catalog
    while holding it (client lock before catalog lock), never the other way round. */
class CatalogStoreLink
{
public:
    /** The three paged requests whose pages the catalog merges; the numbers are the merge modes. */
    enum class PageKind
    {
        catalog = 0,        ///< every product of the store
        library = 1,        ///< the user's owned products
        storeView = 2       ///< the products with the prices that apply to the user
    };

    struct ReceivedPages
    {
        juce::Array<juce::var> pages;   ///< the parsed reply pages, in the order they arrived
        bool complete = false;          ///< the request is idle and its last page is among them or already taken
    };

    virtual ~CatalogStoreLink() = default;

    /** Hands over the pages received for a request since the last call (the client's list is then
        empty) together with the request's completeness, both read in one hold of the client's
        lock. Taking both at once matters: a page that arrives between a separate take and test
        would otherwise be validated against as though the earlier page had been the last. */
    virtual ReceivedPages TakeReceivedPages (PageKind kind) = 0;

    /** True when the client fetches every product type for the product manager (rather than
        serving one plug-in of the framework). */
    virtual bool IsProductManagerMode() = 0;

    /** Queues the download of one product's file; false when it could not be queued. */
    virtual bool DownloadProduct (const ProductRecord& record) = 0;

    /** Queues the downloads of several products; an apiVersion of 0 means the client's default.
        False when none could be queued. */
    virtual bool DownloadProducts (const juce::Array<ProductRecord>& records, int apiVersion) = 0;

    /** Asks the server to prepare plug-in modules before they are downloaded. */
    virtual void PrepareModulesForDownload (const juce::StringArray& productIDs, int apiVersion) = 0;

    /** Queues the download of an image into the catalog's image cache. */
    virtual void DownloadImage (const juce::String& imageID) = 0;

    /** How many users hold the store client: the catalog writes its cache file when it goes if it
        was initialised while any did. A link that is not the shared client has none. */
    virtual int GetClientUserCount() { return 0; }
};
