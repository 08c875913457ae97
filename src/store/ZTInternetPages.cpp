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
    ask (catalogRequest, juce::URL (getServerUrl() + pageAddress (kindFor (PageKind::catalog), 1)),
                            false, jsonHeadersWithToken(), kept);
    catalogRequest.currentPage = catalogRequest.lastPage = 0;
    catalogRequest.failed = false;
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

    ask (libraryRequest, juce::URL (getServerUrl() + pageAddress (kindFor (PageKind::library), 1)),
                            false, jsonHeadersWithToken(), kept);
    libraryRequest.currentPage = libraryRequest.lastPage = 0;
    libraryRequest.failed = false;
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

    ask (storeViewRequest, juce::URL (address), false, jsonHeadersWithToken(), kept);
    storeViewRequest.currentPage = storeViewRequest.lastPage = 0;
    storeViewRequest.failed = false;
}

bool ZTInternet::IsCatalogComplete() const       { const juce::ScopedLock sl (lock); return catalogRequest.isComplete(); }
bool ZTInternet::IsUserProductsComplete() const  { const juce::ScopedLock sl (lock); return libraryRequest.isComplete(); }
bool ZTInternet::IsStoreViewComplete() const     { const juce::ScopedLock sl (lock); return storeViewRequest.isComplete(); }
bool ZTInternet::HasUserProductsFailed() const   { const juce::ScopedLock sl (lock); return libraryRequest.failed; }

juce::Array<juce::var> ZTInternet::TakeCatalogPages()       { return TakeReceivedPages (PageKind::catalog).pages; }
juce::Array<juce::var> ZTInternet::TakeUserProductsPages()  { return TakeReceivedPages (PageKind::library).pages; }
juce::Array<juce::var> ZTInternet::TakeStoreViewPages()     { return TakeReceivedPages (PageKind::storeView).pages; }

std::pair<int, int> ZTInternet::GetPagesRead (PageKind kind) const
{
    const juce::ScopedLock sl (lock);
    const auto& request = kind == PageKind::library ? libraryRequest : kind == PageKind::storeView ? storeViewRequest : catalogRequest;
    return { request.currentPage, request.lastPage };
}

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

    // A page that cannot be fetched, or comes cut off, ends the request as a failure; the
    // start-up goes on without it.
    auto fail = [&] (const juce::String& logLine)
    {
        juce::Logger::writeToLog (logLine);

        {
            const juce::ScopedLock sl (lock);

            if (request.isIdle())
                request.failed = true;
        }

        queueEvent (kind.failEvent, isStoreView);
        runNextAction();
    };

    // A later page is sent without waiting for its reply: the thread parses the page it has, and
    // reads the other paged request's reply, while the server makes the next one.
    auto open = [&] (std::optional<juce::uint32> generation)
    {
        OpenOptions options;
        options.expectedGeneration = generation;
        options.waitForReply = ! generation.has_value();

        if (openRequest (request, kind.startLine, options) == OpenResult::failed)
            fail (kind.badRequestLine);
    };

    if (stateOf (request) == ServerRequest::asked)
    {
        queueEvent (kind.startEvent, isStoreView);
        open ({});
        return;
    }

    bool noReply = false;
    auto reply = awaitSentRequest (request, noReply);

    if (noReply)
    {
        fail (kind.badRequestLine);
        return;
    }

    if (! reply)
        reply = takeReply (request);

    if (! reply)
        return;

    const auto status = reply->status;
    int previousPage;

    {
        const juce::ScopedLock sl (lock);
        previousPage = request.currentPage;
        juce::Logger::writeToLog (juce::String (kind.statusLine) + juce::String (request.currentPage + 1) + "/"
                                  + juce::String (request.lastPage) + ") Status Code = " + juce::String (status));
    }

    if (! isLibrary && threadShouldExit())
    {
        // Stopping: the page is not read. A request on its first page ends; a later one is left.
        const juce::ScopedLock sl (lock);

        if (isCurrent (request, *reply) && request.currentPage == request.lastPage)
            finishRequest (request);

        return;
    }

    // A page of the user's prices is logged only when it is an error or the logging is verbose:
    // otherwise its text is never made, only its value.
    const bool logsPage = (status == 200) != isStoreView;
    const bool showsPage = isStoreView && IsVerboseLogging();

    if (status == 200 || ! isLibrary)
        readBody (*reply, logsPage || showsPage);

    if (logsPage)
        juce::Logger::writeToLog (reply->text);

    if (showsPage)
        juce::Logger::outputDebugString (reply->text);

    // A page that broke off or fell silent halfway is a lost connection, whatever its first
    // bytes said: nothing of it is taken.
    if (status == 200 && ! reply->whole)
    {
        {
            const juce::ScopedLock sl (lock);

            if (! isCurrent (request, *reply))
                return;

            finishRequest (request);
            request.errorText = "Error code: 200. The page was cut off.";
        }

        fail (juce::String (kind.startLine) + ": the reply was cut off or fell silent");
        return;
    }

    bool openNextPage = false;

    // The page before this one is let go of here, after the next page has been asked for and
    // outside the lock: freeing a whole page takes a while, and the server and the message thread
    // need not wait for it.
    juce::var previousReply;

    {
        const juce::ScopedLock sl (lock);

        if (! isCurrent (request, *reply))
            return;

        previousReply = std::exchange (request.reply, reply->json);

        // A reply that is not a page of the store (an HTML page, text of another kind) is a
        // failure: it ends the paging, and the catalog never sees it, so nothing it holds is
        // dropped for the pages that did not come.
        const bool isPage = reply->isJsonObject();
        auto failed = status != 200 || ! isPage;

        if (! failed)
        {
            request.receivedPages.add (reply->json);

            if (isLibrary)
                juce::Logger::writeToLog ("adding VW_USER_PRODUCTS_SUCCESS to broadcastMessages");

            // Told with the page, under the lock that hands it out: a listener that takes the
            // pages at an earlier page's event may take this one too, and finish its batch, and
            // this page's event must not come after that batch's end. Posting takes no lock of
            // ours and waits on nothing.
            sendActionMessage (kind.successEvent);

            auto meta = reply->json.getProperty ("meta", {});

            if (! meta.isObject())
            {
                if (isStoreView)
                    request.currentPage = request.lastPage = 1;
            }
            else
            {
                auto last = (int) meta.getProperty ("last_page", 0);
                auto current = (int) meta.getProperty ("current_page", 0);

                // A server that never moves on (or runs past its own end) would be asked for the
                // same page for ever.
                if (current <= previousPage || current > juce::jmax (1, last))
                {
                    juce::Logger::writeToLog (juce::String (kind.startLine) + ": page " + juce::String (current) + " of "
                                              + juce::String (last) + " after page " + juce::String (previousPage)
                                              + "; giving up on the rest");
                    failed = true;
                }
                else
                {
                    request.lastPage = last;
                    request.currentPage = current;

                    if (current < last)
                    {
                        request.url = juce::URL (getServerUrl() + pageAddress (kind, current + 1));
                        openNextPage = true;
                    }
                }
            }
        }

        if (failed)
        {
            if (status != 200)
                request.setErrorFromReply();
            else if (! isPage)
                request.errorText = "Error code: 200. The reply is not a page of the store.";
            else
                request.errorText = "Error code: 200. The store's paging went astray.";

            if (status == 200 && ! isPage)
                juce::Logger::writeToLog (juce::String (kind.startLine) + ": the reply is not a page of the store");

            queueEvent (kind.failEvent, isStoreView);
            finishRequest (request);
            request.failed = true;

            if (status == 401)
                handleAuthorisationFailure (reply->parent);
            else
                runNextAction();

            return;
        }

        if (! openNextPage)
        {
            if (kind.kind == PageKind::catalog)
                account.lastCatalogCheck = juce::Time::getCurrentTime();

            if (isLibrary)
            {
                finishRequest (request);
                account.lastProductCheck = juce::Time::getCurrentTime();
                runNextAction();
            }
            else
            {
                // The next action starts while this request is still running, so an action asking
                // for the same request again finds it busy.
                runNextAction();
                finishRequest (request);
            }

            return;
        }
    }

    open (reply->generation);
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
