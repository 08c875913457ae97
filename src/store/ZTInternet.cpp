#include "store/ZTInternet.h"
#include "platform/LibraryThreads.h"

#include "platform/ConnectionLimit.h"
#include "services/Events.h"
#include "services/OutsideJson.h"
#include "services/OutsideText.h"
#include "store/StoreConfig.h"

namespace
{
std::mutex instanceLock;
ZTInternet* instance = nullptr;
std::atomic<int> referenceCount { 0 };

// The longest a busy thread pauses between passes while every download waits for a later time.
constexpr int busyPauseMs = 50;
} // namespace

//==============================================================================
//==============================================================================
ZTInternet* ZTInternet::getInstance()
{
    std::lock_guard<std::mutex> guard (instanceLock);

    if (instance == nullptr)
        instance = new ZTInternet();

    return instance;
}

void ZTInternet::addReference()
{
    ++referenceCount;
}

void ZTInternet::releaseReference()
{
    if (--referenceCount < 1)
    {
        std::unique_ptr<ZTInternet> doomed;

        {
            std::lock_guard<std::mutex> guard (instanceLock);
            doomed.reset (instance);
            instance = nullptr;
        }
    }
}

int ZTInternet::getReferenceCount()
{
    return referenceCount.load();
}

//==============================================================================
ZTInternet::ZTInternet()
    : juce::Thread ("Internet Monitor"),
      storeServerUrl (StoreConfig::GetStoreServerUrl()),
      testServerUrl (StoreConfig::GetTestServerUrl()),
      requestUserAgent (RequestEncoding::UserAgent())
{
    formHeaders = "Accept: application/json\r\n"
                  "Content-Type: multipart/form-data; boundary=\"" + formBoundary + "\"\r\n"
                  "Authorization: Basic " + authCodePlaceholder + "\r\n"
                  "Cache-Control: no-cache\r\n";

    jsonHeaders = "Authorization: Bearer " + accessTokenPlaceholder + "\r\n"
                  "Content-Type: application/json\r\n"
                  "Accept: application/json\r\n";

    // The HTTP layer has no per-server connection limit of its own; ask for 8 all the same, as the
    // side-by-side requests and the download workers need that many.
    auto connectionLimit = olvane::platform::getMaxConnectionsPerServer();

    if (connectionLimit <= 0)
        juce::Logger::writeToLog ("Failed on InternetQueryOption( INTERNET_OPTION_MAX_CONNS_PER_SERVER )!");
    else if (connectionLimit < 8 && ! olvane::platform::setMaxConnectionsPerServer (8))
        juce::Logger::writeToLog ("Failed to set InternetSetOption( INTERNET_OPTION_MAX_CONNS_PER_SERVER )!");

    auto* prefs = ZTPrefs::getInstance();
    clientSecret = prefs->GetClientSecret();
    clientId = prefs->GetClientID();
    basicAuthCode = prefs->GetBasicAuthCode();
    prefs->SetAccountLink ([] { return static_cast<StoreAccountLink*> (ZTInternet::getInstance()); });

    chunkBuffer.malloc (1 << 20);
    catalog.SetStoreLink (this);
    addActionListener (&catalog);
    startThread();
}

ZTInternet::~ZTInternet()
{
    // Abort whatever is open or about to open, then wait for the thread however long its current
    // step takes to notice: killing it could leave the client's lock held for ever.
    signalThreadShouldExit();
    streams.cancelAll();
    notify();
    waitForThreadToExit (-1);

    CancelDownloads();
    cancelPendingUpdate();
    removeActionListener (&catalog);
    catalog.SetStoreLink (nullptr);

    // The preferences must not bring a client back to life once this one is gone.
    if (ZTPrefs::GetUserCount() > 0)
        ZTPrefs::getInstance()->SetAccountLink (nullptr);
}

//==============================================================================
juce::String ZTInternet::getServerUrl() const
{
    const juce::ScopedLock sl (lock);
    return useTestServer ? testServerUrl : storeServerUrl;
}

bool ZTInternet::SetServerUrls (const juce::String& store, const juce::String& test)
{
    if (! StoreConfig::IsAllowedServerUrl (store) || ! StoreConfig::IsAllowedServerUrl (test))
    {
        juce::Logger::writeToLog ("Refused store address: it must use https unless it is on this machine");
        return false;
    }

    const juce::ScopedLock sl (lock);
    storeServerUrl = store;
    testServerUrl = test;
    return true;
}

void ZTInternet::SetAccount (const AccountRecord& record)
{
    const juce::ScopedLock sl (lock);
    account = record;
    accountDisplayName = account.userName;
}

AccountRecord ZTInternet::GetAccount()
{
    const juce::ScopedLock sl (lock);
    return account;
}

juce::String ZTInternet::GetAccessToken() const
{
    const juce::ScopedLock sl (lock);
    return account.accessToken;
}

juce::StringArray ZTInternet::GetQueuedActions() const
{
    const juce::ScopedLock sl (lock);
    return actions;
}

juce::String ZTInternet::jsonHeadersWithToken() const
{
    const juce::ScopedLock sl (lock);
    return jsonHeaders.replace (accessTokenPlaceholder, account.accessToken);
}

juce::Component::SafePointer<juce::Component> ZTInternet::resolveParent (juce::Component::SafePointer<juce::Component> given)
{
    const juce::ScopedLock sl (lock);

    if (given == nullptr)
        return parent;

    parent = given;
    return given;
}

void ZTInternet::queueEvent (const juce::String& event, bool oncePerPass)
{
    if (! oncePerPass || ! pendingMessages.contains (event))
        pendingMessages.add (event);
}

void ZTInternet::sendQueuedEvents()
{
    for (auto& message : pendingMessages)
        sendActionMessage (message);

    pendingMessages.clearQuick();
}

//==============================================================================
void ZTInternet::Start (juce::Component::SafePointer<juce::Component> newParent,
                        bool shouldFetchLibrary, bool shouldFetchCatalog, bool shouldVerifyToken)
{
    juce::Logger::writeToLog ("ZTInternet::Start - enter");

    const juce::ScopedLock sl (lock);
    fetchLibrary = shouldFetchLibrary;
    fetchCatalog = shouldFetchCatalog;
    verifyToken = shouldVerifyToken;

    auto kept = resolveParent (newParent);
    loginRequest.parent = kept;

    actions.clearQuick();
    actions.add ("getUserInfo");

    if (! allProductTypes)
    {
        if (catalog.GetNumProducts() > 0 && ! (fetchLibrary && fetchCatalog))
        {
            if (fetchCatalog)
                actions.addArray ({ "getCatalog", "getUserStoreView" });
            else if (fetchLibrary)
                actions.add ("getUserProducts");
        }
        else
        {
            actions.addArray ({ "getCatalogAndUserProductAtSameTime", "getUserStoreView" });
        }
    }
    else
    {
        actions.add ("getUserProducts");

        if (fetchCatalog)
            actions.add ("getCatalogAndStoreViewAtSameTime");
    }

    actions.addArray ({ "getCart", "getNotifications" });

    if (account.accessToken.isNotEmpty())
    {
        juce::Logger::writeToLog ("Logged in as " + account.userName);

        if (! verifyToken || tokenVerified)
            runNextAction();
        else
            VerifyAccessToken();
    }
    else if (account.userName.isEmpty() || account.password.isEmpty())
    {
        if (kept != nullptr && ! loginWindowPending.exchange (true))
            triggerAsyncUpdate();
    }
    else
    {
        Login (kept, account.userName, account.password);
    }

    juce::Logger::writeToLog ("ZTInternet::Start - exit");
}

void ZTInternet::ResetAndRestart (bool deletePluginFiles)
{
    if (deletePluginFiles)
        catalog.DeletePluginFiles();

    // The downloads write into the cache, so they stop before it goes; no chunk is written once
    // the partial-file lock is held. The catalog file is written again from what is in memory.
    CancelDownloads();

    {
        const juce::ScopedLock fl (partialFileLock);
        catalog.DeleteCache();
    }

    const juce::ScopedLock sl (lock);
    account.lastCatalogCheck = juce::Time();
    account.lastProductCheck = juce::Time();

    if (loggedIn)
        Start (parent, fetchLibrary, fetchCatalog, verifyToken);
}

void ZTInternet::runNextAction()
{
    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty())
    {
        handleAuthorisationFailure (parent);
        return;
    }

    if (actions.isEmpty())
        return;

    juce::Logger::writeToLog ("Actions remaining => " + actions.joinIntoString (","));

    auto action = actions[0];
    actions.remove (0);

    if (action == "getUserInfo")
    {
        RequestUserInfo (parent);
    }
    else if (action == "getCatalogAndUserProductAtSameTime")
    {
        RequestCatalog (parent, {});
        RequestUserProducts (parent);
    }
    else if (action == "getCatalogAndStoreViewAtSameTime")
    {
        RequestCatalog (parent, {});
        RequestUserStoreView (parent);
    }
    else if (action == "getCatalog")
    {
        RequestCatalog (parent, {});
    }
    else if (action == "getUserProducts")
    {
        RequestUserProducts (parent);
    }
    else if (action == "getUserStoreView")
    {
        RequestUserStoreView (parent);
    }
    else if (action == "getReviews")
    {
        RequestLatestReviews();
    }
    else if (action == "getCart")
    {
        CartRequest (parent, 1, {});
    }
    else if (action == "getNotifications")
    {
        RequestNotifications();
    }
}

//==============================================================================
bool ZTInternet::IsBusy() const
{
    // Only the downloads keep the thread from sleeping: they are read a chunk per pass. Requests
    // wake it when they are asked and when their reply came.
    const juce::ScopedLock sl (lock);
    return ! imageQueue.isEmpty() || ! soundQueue.isEmpty() || ! imageRequest.isIdle() || ! soundRequest.isIdle()
        || downloadQueue.HasWork() || ! finishedDownloads.isEmpty();
}

int ZTInternet::MillisecondsBeforeDownloadsCanMove() const
{
    const juce::ScopedLock sl (lock);

    if (! imageQueue.isEmpty() || ! soundQueue.isEmpty() || ! imageRequest.isIdle() || ! soundRequest.isIdle()
        || ! finishedDownloads.isEmpty() || ! prepareRequest.isIdle())
        return 0;

    // Workers asked to come back later (the server is still preparing) need no pass before then.
    auto pause = (juce::int64) busyPauseMs;
    auto time = juce::Time::currentTimeMillis();

    for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
    {
        auto& worker = downloadQueue.GetWorker (i);

        if (worker.state == ServerRequest::running)
            return 0;

        if (worker.state == ServerRequest::asked)
            pause = juce::jmin (pause, juce::jmax ((juce::int64) 0, worker.startAfter + 1 - time));
    }

    return (int) pause;
}

void ZTInternet::run()
{
    olvane::platform::markLibraryThread();
    while (! threadShouldExit())
    {
        Thread_Handle_Login();
        Thread_Handle_TokenCheck();
        Thread_Handle_PrepareModules();
        updateCatalog();
        getUserProducts();
        Thread_Handle_Image();
        Thread_Handle_Sound();
        Thread_Handle_ProductDownload();
        Thread_Handle_UserInfo();
        Thread_Handle_OneClickBuy();
        Thread_Handle_Publish();
        Thread_Handle_Review_Request();
        Thread_Handle_AddReview();
        Thread_Handle_GetLatestReviews();
        Thread_Handle_CartRequest();
        Thread_Handle_Notifications();
        updateStoreView();
        HandleFinishedDownloads();

        sendQueuedEvents();

        // A reply that came in on this pass is read on the next one at once. Otherwise the thread
        // sleeps until something happens: a starter asks for a request, a download is queued or
        // cancelled, the client stops (each of them notifies), or a delayed download falls due.
        // A notification that came during the pass ends the wait at once.
        if (replyWaiting.exchange (false))
            continue;

        if (! IsBusy())
            wait (-1);
        else if (auto pause = MillisecondsBeforeDownloadsCanMove(); pause > 0)
            wait (pause);
    }
}

//==============================================================================
bool ZTInternet::ContinueUnlessThreadExiting() const
{
    return ! threadShouldExit();
}

std::unique_ptr<HttpStream> ZTInternet::makeStream (const juce::URL& address, bool usePost, const juce::String& extraHeaders,
                                                    const FileUpload& upload, ProgressCallback progress, int timeoutMs)
{
    // Every request carries the password or the access token: never send one in the clear to
    // another machine, whatever address the settings hold.
    if (! StoreConfig::IsAllowedServerUrl (address.toString (false)))
    {
        juce::Logger::writeToLog ("Refused to send a request to " + address.toString (false));
        return nullptr;
    }

    HttpStream::Options options;
    RequestEncoding::Apply (options, address, usePost, extraHeaders, upload);
    options.userAgent = requestUserAgent;
    options.connectionTimeoutMs = timeoutMs;
    options.stallTimeoutMs = timeoutMs;
    options.bodyStallTimeoutMs = juce::jmin (timeoutMs, replyBodyStallMs.load());
    options.maxRedirects = 10;
    options.sendProgress = std::move (progress);
    options.shouldAbort = [this] { return threadShouldExit(); };
    options.connections = &connections;
    options.registry = &streams;

    return std::make_unique<HttpStream> (std::move (options));
}

std::unique_ptr<HttpStream> ZTInternet::makeRequest (const juce::URL& address, bool usePost, const juce::String& extraHeaders,
                                                     const FileUpload& upload, ProgressCallback progress, int timeoutMs,
                                                     juce::StringPairArray* responseHeaders, int* statusCode,
                                                     const std::function<void (HttpStream*)>& connecting)
{
    if (statusCode != nullptr)
        *statusCode = 0;

    auto stream = makeStream (address, usePost, extraHeaders, upload, std::move (progress), timeoutMs);

    if (stream == nullptr)
        return nullptr;

    if (connecting != nullptr)
        connecting (stream.get());

    auto connected = stream->Connect();


    if (connecting != nullptr)
        connecting (nullptr);

    if (statusCode != nullptr)
        *statusCode = stream->GetStatusCode();

    if (responseHeaders != nullptr)
        *responseHeaders = stream->GetResponseHeaders();

    // A server that answered and then broke the connection (before the whole body was read)
    // still gave its status and the bytes up to the break: the handler decides by the status.
    if (! connected)
        return nullptr;

    return stream;
}

juce::int32 ZTInternet::stateOf (const ServerRequest& request) const
{
    const juce::ScopedLock sl (lock);
    return request.state;
}

ZTInternet::OpenResult ZTInternet::openRequest (ServerRequest& request, const juce::String& requestLine,
                                                const OpenOptions& options)
{
    juce::URL url;
    juce::String headers;
    FileUpload upload;
    bool usePost;
    juce::uint32 generation;

    {
        const juce::ScopedLock sl (lock);

        if (options.expectedGeneration && request.generation != *options.expectedGeneration)
            return OpenResult::superseded;

        request.state = ServerRequest::running;
        request.stream.reset();
        url = request.url;
        headers = request.headers;
        upload = request.upload;
        usePost = request.usePost;
        generation = request.generation;
    }

    if (requestLine.isNotEmpty())
        juce::Logger::writeToLog (requestLine + " => " + url.toString (true));

    int status = 0;
    juce::StringPairArray replyHeaders;
    auto progress = options.progress != nullptr ? options.progress
                                                : [this] (int, int) { return ContinueUnlessThreadExiting(); };
    std::unique_ptr<HttpStream> stream;

    if (options.waitForReply)
    {
        // A slow reply holds the thread: what this pass found out so far (a failed cart, say) is
        // told first, not once this reply came.
        sendQueuedEvents();
        stream = makeRequest (url, usePost, headers, upload, progress, options.timeoutMs, &replyHeaders, &status,
                              options.connecting);
    }
    else if (stream = makeStream (url, usePost, headers, upload, progress, options.timeoutMs);
             stream != nullptr && ! stream->Send())
    {
        stream.reset();
    }

    const juce::ScopedLock sl (lock);

    // A starter may have asked the request anew while it was opening: that wish wins.
    if (request.generation != generation)
        return OpenResult::superseded;

    request.statusCode = status;
    request.responseHeaders = replyHeaders;
    request.stream = std::move (stream);

    if (request.stream == nullptr)
    {
        request.state = ServerRequest::idle;
        return OpenResult::failed;
    }

    replyWaiting = true;
    return OpenResult::opened;
}

std::optional<ZTInternet::TakenReply> ZTInternet::awaitSentRequest (ServerRequest& request, bool& noReply)
{
    noReply = false;
    TakenReply reply;

    {
        const juce::ScopedLock sl (lock);

        if (request.state != ServerRequest::running || request.stream == nullptr || request.statusCode != 0)
            return std::nullopt;

        reply.stream = std::move (request.stream);
        reply.generation = request.generation;
        reply.parent = request.parent;
    }

    sendQueuedEvents();
    const auto connected = reply.stream->Connect();
    reply.status = reply.stream->GetStatusCode();
    reply.headers = reply.stream->GetResponseHeaders();

    const juce::ScopedLock sl (lock);

    // A starter asked the request anew meanwhile: the next pass opens that.
    if (! isCurrent (request, reply))
        return std::nullopt;

    request.statusCode = reply.status;
    request.responseHeaders = reply.headers;

    if (! connected)
    {
        request.state = ServerRequest::idle;
        noReply = true;
        return std::nullopt;
    }

    return reply;
}

std::optional<ZTInternet::TakenReply> ZTInternet::takeReply (ServerRequest& request)
{
    const juce::ScopedLock sl (lock);

    if (request.state != ServerRequest::running || request.stream == nullptr || request.statusCode == 0)
        return std::nullopt;

    TakenReply reply;
    reply.stream = std::move (request.stream);
    reply.generation = request.generation;
    reply.status = request.statusCode;
    reply.headers = request.responseHeaders;
    reply.parent = request.parent;
    return reply;
}

void ZTInternet::readBody (TakenReply& reply, bool keepText)
{
    juce::MemoryBlock body;
    reply.whole = reply.stream != nullptr && reply.stream->ReadWhole (body);

    // The text is logged; a body that is not UTF-8 text has none.
    if (keepText)
        reply.text = olvane::services::TextFromUTF8 (body.getData(), body.getSize()).value_or (juce::String());

    // A reply that is not JSON (an HTML error page, a cut body), or one JUCE's parser cannot take
    // safely, parses to nothing, never to a half-read value.
    reply.json = olvane::services::ParseOutsideJson (body.getData(), body.getSize());
}

void ZTInternet::ask (ServerRequest& request, const juce::URL& address, bool post, const juce::String& headerText,
                      juce::Component* parentComponent)
{
    request.prepare (address, post, headerText, parentComponent);
    notify();
}

void ZTInternet::finishRequest (ServerRequest& request)
{
    const juce::ScopedLock sl (lock);
    request.state = ServerRequest::idle;
    request.stream.reset();
}
