// The paged requests: the catalog, the user's library and the user's store view. Each page that
// arrives waits in its request's list until the catalog takes it on the success event.
#include "services/Events.h"
#include "store/ZTInternet.h"

namespace
{
const juce::String apiVersion = "9";
const juce::String productTypes = "plugins,presets,software,bundles";
} // namespace

/** What tells the three paged requests apart. */
struct ZTInternet::PagedRequestKind
{
    PageKind kind;
    const char* startEvent;
    const char* successEvent;
    const char* failEvent;
    const char* startLine;
    const char* badRequestLine;
    const char* statusLine;
};


//==============================================================================
bool ZTInternet::IsVerboseLogging() const
{
    const juce::ScopedLock sl (lock);
    return useTestServer || userInfo.roles.contains ("admin") || userInfo.roles.contains ("logs");
}

PagedRequest& ZTInternet::requestFor (PageKind kind)
{
    switch (kind)
    {
        case PageKind::catalog:   return catalogRequest;
        case PageKind::library:   return libraryRequest;
        case PageKind::storeView: return storeViewRequest;
    }

    jassertfalse;
    return catalogRequest;
}

juce::String ZTInternet::pageAddress (const PagedRequestKind& kind, int page) const
{
    const auto n = juce::String (page);
    const auto ecosystem = ZTPrefs::getInstance()->GetEcosystemID();
    const auto managerMode = allProductTypes.load();

    switch (kind.kind)
    {
        case PageKind::catalog:
            if (catalogProductID.isNotEmpty())
                return "/api/products/" + juce::URL::addEscapeChars (catalogProductID, false);

            if (managerMode)
                return page == 1 ? "/api/products?server_api=2&page=1&types=" + productTypes
                                 : "/api/products?ecosystem_id=" + ecosystem + "&server_api=2&page=" + n;

            return page == 1 ? "/api/products?api_version=" + apiVersion + "&server_api=2&page=1&ecosystem_id=" + ecosystem
                             : "/api/products?api_version=" + apiVersion + "&ecosystem_id=" + ecosystem + "&server_api=2&page=" + n;

        case PageKind::library:
            if (managerMode)
                return "/api/v3/library?page=" + n;

            return "/api/library?api_version=" + apiVersion + "&server_api=2&page=" + n + "&ecosystem_id=" + ecosystem;

        case PageKind::storeView:
        {
            auto ecosystemPart = ecosystem.isNotEmpty() ? "ecosystem_id=" + ecosystem + "&" : juce::String();

            if (managerMode)
                return "/api/me/product-prices?" + ecosystemPart + "types=" + productTypes + "&server_api=2&page=" + n;

            return "/api/me/product-prices?api_version=" + apiVersion + "&" + ecosystemPart + "server_api=2&page=" + n;
        }
    }

    jassertfalse;
    return {};
}

//==============================================================================
void ZTInternet::RequestCatalog (juce::Component::SafePointer<juce::Component> newParent, const juce::String& productID)
{
    auto kept = resolveParent (newParent);

    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty() || ! catalogRequest.isIdle())
        return;

    catalogProductID = productID;
    catalogRequest.prepare (juce::URL (getServerUrl() + pageAddress (kindFor (PageKind::catalog), 1)),
                            false, jsonHeadersWithToken(), kept);
    catalogRequest.currentPage = catalogRequest.lastPage = 0;
}

void ZTInternet::RequestUserProducts (juce::Component::SafePointer<juce::Component> newParent)
{
    auto kept = resolveParent (newParent);

    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty())
    {
        handleAuthorisationFailure (kept);
        return;
    }

    if (! libraryRequest.isIdle())
        return;

    libraryRequest.prepare (juce::URL (getServerUrl() + pageAddress (kindFor (PageKind::library), 1)),
                            false, jsonHeadersWithToken(), kept);
    libraryRequest.currentPage = libraryRequest.lastPage = 0;
}

void ZTInternet::RequestUserStoreView (juce::Component::SafePointer<juce::Component> newParent)
{
    auto kept = resolveParent (newParent);

    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty() || ! storeViewRequest.isIdle())
        return;

    auto address = getServerUrl() + pageAddress (kindFor (PageKind::storeView), 1);

    if (IsVerboseLogging())
        juce::Logger::writeToLog (address);

    storeViewRequest.prepare (juce::URL (address), false, jsonHeadersWithToken(), kept);
    storeViewRequest.currentPage = storeViewRequest.lastPage = 0;
}

bool ZTInternet::IsCatalogComplete() const       { const juce::ScopedLock sl (lock); return catalogRequest.isComplete(); }
bool ZTInternet::IsUserProductsComplete() const  { const juce::ScopedLock sl (lock); return libraryRequest.isComplete(); }
bool ZTInternet::IsStoreViewComplete() const     { const juce::ScopedLock sl (lock); return storeViewRequest.isComplete(); }

juce::Array<juce::var> ZTInternet::TakeCatalogPages()       { return TakeReceivedPages (PageKind::catalog).pages; }
juce::Array<juce::var> ZTInternet::TakeUserProductsPages()  { return TakeReceivedPages (PageKind::library).pages; }
juce::Array<juce::var> ZTInternet::TakeStoreViewPages()     { return TakeReceivedPages (PageKind::storeView).pages; }

CatalogStoreLink::ReceivedPages ZTInternet::TakeReceivedPages (PageKind kind)
{
    const juce::ScopedLock sl (lock);
    auto& request = requestFor (kind);

    ReceivedPages result;
    result.pages.swapWith (request.receivedPages);
    result.complete = request.isComplete();
    return result;
}

//==============================================================================
void ZTInternet::updateCatalog()    { handlePagedRequest (catalogRequest, kindFor (PageKind::catalog)); }
void ZTInternet::getUserProducts()  { handlePagedRequest (libraryRequest, kindFor (PageKind::library)); }
void ZTInternet::updateStoreView()  { handlePagedRequest (storeViewRequest, kindFor (PageKind::storeView)); }

void ZTInternet::handlePagedRequest (PagedRequest& request, const PagedRequestKind& kind)
{
    const bool isLibrary = kind.kind == PageKind::library;
    const bool isStoreView = kind.kind == PageKind::storeView;

    auto open = [&]
    {
        if (openRequest (request, kind.startLine) == OpenResult::failed)
            juce::Logger::writeToLog (kind.badRequestLine);
    };

    if (stateOf (request) == ServerRequest::asked)
    {
        queueEvent (kind.startEvent, isStoreView);
        open();
        return;
    }

    if (! hasReply (request))
        return;

    const auto status = request.statusCode;
    juce::Logger::writeToLog (juce::String (kind.statusLine) + juce::String (request.currentPage + 1) + "/"
                              + juce::String (request.lastPage) + ") Status Code = " + juce::String (status));

    if (! isLibrary && threadShouldExit())
    {
        // Stopping: the page is not read. A request on its first page ends; a later one is left.
        const juce::ScopedLock sl (lock);
        if (request.currentPage == request.lastPage)
            finishRequest (request);
        return;
    }

    auto finishPaging = [&]
    {
        const juce::ScopedLock sl (lock);

        if (kind.kind == PageKind::catalog)
            account.lastCatalogCheck = juce::Time::getCurrentTime();

        // The next action starts while this request is still running, so an action asking for the
        // same request again finds it busy.
        if (! isLibrary)
            runNextAction();
    };

    if (status == 200)
    {
        auto text = request.stream->readEntireStreamAsString();

        if (isStoreView)
        {
            if (IsVerboseLogging())
                juce::Logger::outputDebugString (text);
        }
        else
        {
            juce::Logger::writeToLog (text);
        }

        auto page = juce::JSON::parse (text);

        {
            const juce::ScopedLock sl (lock);
            request.reply = page;
            request.receivedPages.add (page);
        }

        if (isLibrary && ! pendingMessages.contains (kind.successEvent))
            juce::Logger::writeToLog ("adding VW_USER_PRODUCTS_SUCCESS to broadcastMessages");

        queueEvent (kind.successEvent, true);

        auto meta = page.getProperty ("meta", {});

        if (! meta.isObject())
        {
            if (isStoreView)
            {
                const juce::ScopedLock sl (lock);
                request.currentPage = request.lastPage = 1;
            }

            finishPaging();
        }
        else
        {
            int current, last;

            {
                const juce::ScopedLock sl (lock);
                request.lastPage = last = (int) meta.getProperty ("last_page", 0);
                request.currentPage = current = (int) meta.getProperty ("current_page", 0);
            }

            if (current < last)
            {
                {
                    const juce::ScopedLock sl (lock);
                    request.url = juce::URL (getServerUrl() + pageAddress (kind, current + 1));
                }

                open();
                return;
            }

            finishPaging();
        }
    }
    else if (isLibrary)
    {
        queueEvent (kind.failEvent);
    }
    else
    {
        auto text = request.stream->readEntireStreamAsString();

        if (IsVerboseLogging())
            juce::Logger::outputDebugString (text);

        if (isStoreView)
            juce::Logger::writeToLog (text);

        const juce::ScopedLock sl (lock);
        request.reply = juce::JSON::parse (text);
        request.setErrorFromReply();
        queueEvent (kind.failEvent, isStoreView);
    }

    const juce::ScopedLock sl (lock);

    if (status == 401)
        handleAuthorisationFailure (request.parent);

    finishRequest (request);

    if (isLibrary && status == 200)
    {
        queueEvent (kind.successEvent, true);
        account.lastProductCheck = juce::Time::getCurrentTime();
        runNextAction();
    }
}

//==============================================================================
const ZTInternet::PagedRequestKind& ZTInternet::kindFor (PageKind kind)
{
    using Kind = PageKind;

    static const PagedRequestKind kinds[] = {
        { Kind::catalog, Events::catalogGetInfo, Events::catalogGetInfoSuccess, Events::catalogGetInfoFail,
          "Update Catalog", "Bad request for updateCatalog -> Possibly bad access token or no internet",
          "Get Catalog page (" },
        { Kind::library, Events::userGetProducts, Events::userGetProductsSuccess, Events::userGetProductsFail,
          "Get User Products", "Bad request for getUserProducts -> Possibly bad access token or no internet",
          "Got User products for page (" },
        { Kind::storeView, Events::userStoreViewGetInfo, Events::userGetStoreViewSuccess, Events::userGetStoreViewFail,
          "Update User Store View", "Bad request for updateStoreView -> Possibly bad access token or no internet",
          "Get User Store View page (" },
    };

    return kinds[(int) kind];
}
