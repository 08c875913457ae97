// A page of the store's catalog, library or store view (the user's prices), as the store client
// reads its body and the catalog merges it. The first byte picks the kind of page and whether it
// completes its request (which runs the validation); the rest is the body.
#include "FuzzSupport.h"

#include "catalog/Catalog.h"
#include "services/Events.h"
#include "services/OutsideJson.h"

namespace
{
/** Hands the catalog the one page of the current input, as the store client hands its pages. */
struct OnePageLink final : CatalogStoreLink
{
    ReceivedPages TakeReceivedPages (PageKind) override             { return std::exchange (received, {}); }
    bool IsProductManagerMode() override                            { return true; }
    bool DownloadProduct (const ProductRecord&) override            { return false; }
    bool DownloadProducts (const juce::Array<ProductRecord>&, int) override { return false; }
    void PrepareModulesForDownload (const juce::StringArray&, int) override {}
    void DownloadImage (const juce::String&) override               {}

    ReceivedPages received;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    olvane::fuzz::Environment::get();
    const auto selector = data[0];

    // The body as the client reads it, through the shared check of JSON from outside; what is not
    // JSON, or what the check refuses, is no page.
    const auto json = olvane::services::ParseOutsideJson (data + 1, size - 1);

    if (! json.isObject())
        return 0;

    static const char* const events[] = { Events::catalogGetInfoSuccess, Events::userGetProductsSuccess,
                                          Events::userGetStoreViewSuccess };

    OnePageLink link;
    link.received.pages.add (json);
    link.received.complete = (selector & 4) != 0;

    Catalog catalog;
    catalog.SetStoreLink (&link);
    catalog.actionListenerCallback (events[selector % 3]);
    catalog.SetStoreLink (nullptr);
    return 0;
}
