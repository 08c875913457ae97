#pragma once

#include "catalog/CatalogStoreLink.h"
#include "services/Events.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace olvane::test
{
/** A small store client for the catalog's tests: it holds the pages it is given, hands them over
    the way the real client does (pages and completeness in one hold of its lock), broadcasts the
    client's success events, and records the downloads the catalog asks for. */
class StoreLinkDouble : public CatalogStoreLink,
                        public juce::ActionBroadcaster
{
public:
    /** Appends a received page and marks whether the request is now complete, without telling
        anyone. */
    void AddPage (PageKind kind, const juce::var& page, bool completeAfter)
    {
        std::lock_guard<std::mutex> guard (lock);
        slot (kind).pages.add (page);
        slot (kind).complete = completeAfter;
    }

    void SetComplete (PageKind kind, bool isComplete)
    {
        std::lock_guard<std::mutex> guard (lock);
        slot (kind).complete = isComplete;
    }

    /** Appends a page and broadcasts the request's success event, as the client's handler does. */
    void Deliver (PageKind kind, const juce::var& page, bool completeAfter)
    {
        AddPage (kind, page, completeAfter);
        Announce (kind);
    }

    /** Broadcasts the success event of a request. */
    void Announce (PageKind kind)
    {
        sendActionMessage (kind == PageKind::catalog ? Events::catalogGetInfoSuccess
                           : kind == PageKind::library ? Events::userGetProductsSuccess
                                                       : Events::userGetStoreViewSuccess);
    }

    int NumWaitingPages (PageKind kind)
    {
        std::lock_guard<std::mutex> guard (lock);
        return slot (kind).pages.size();
    }

    int NumTakes (PageKind kind)
    {
        std::lock_guard<std::mutex> guard (lock);
        return slot (kind).takes;
    }

    //==============================================================================
    ReceivedPages TakeReceivedPages (PageKind kind) override
    {
        std::lock_guard<std::mutex> guard (lock);
        ReceivedPages taken;
        taken.pages.swapWith (slot (kind).pages);
        taken.complete = slot (kind).complete;
        ++slot (kind).takes;
        return taken;
    }

    bool IsProductManagerMode() override          { return productManagerMode; }

    bool DownloadProduct (const ProductRecord& record) override
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.add ("product " + record.productID);
        return true;
    }

    bool DownloadProducts (const juce::Array<ProductRecord>& records, int apiVersion) override
    {
        juce::StringArray ids;

        for (auto& record : records)
            ids.add (record.productID);

        std::lock_guard<std::mutex> guard (lock);
        requests.add ("products " + ids.joinIntoString (",") + " api " + juce::String (apiVersion));
        return true;
    }

    void PrepareModulesForDownload (const juce::StringArray& productIDs, int apiVersion) override
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.add ("prepare " + productIDs.joinIntoString (",") + " api " + juce::String (apiVersion));
    }

    void DownloadImage (const juce::String& imageID) override
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.add ("image " + imageID);
    }

    /** Every download request, in order: "product 12", "products 3,4 api 0", "prepare 3 api 0",
        "image 77". */
    juce::StringArray GetRequests()
    {
        std::lock_guard<std::mutex> guard (lock);
        return requests;
    }

    bool productManagerMode = true;

private:
    struct Slot
    {
        juce::Array<juce::var> pages;
        bool complete = false;
        int takes = 0;
    };

    Slot& slot (PageKind kind)    { return slots[(int) kind]; }

    std::mutex lock;
    Slot slots[3];
    juce::StringArray requests;
};

} // namespace olvane::test
