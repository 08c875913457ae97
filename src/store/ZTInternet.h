#pragma once

#include "catalog/Catalog.h"
#include "catalog/CatalogStoreLink.h"
#include "dialogs/SafeDialogListener.h"
#include "services/AccountRecord.h"
#include "services/CleanComputerName.h"
#include "services/ZTPrefs.h"
#include "store/DownloadQueue.h"
#include "store/LoginWindowHost.h"
#include "store/ProductReviews.h"
#include "store/PublishInfo.h"
#include "store/ScratchFolder.h"
#include "store/ServerRequest.h"
#include "store/HttpConnectionPool.h"
#include "store/StreamRegistry.h"
#include "store/UserInfo.h"

#include <atomic>
#include <map>
#include <optional>
#include <mutex>

/** The client of the maker's store server.

    One thread, "Internet Monitor", performs every request. Starters, called on any thread, fill a
    request record under the client's lock and return; the thread opens the request on one pass and
    handles its reply on a later one, and reports every result as an event on this broadcaster.
    The start-up requests run one after the other through the action queue.

    Threads: the client's lock guards every request record and the state the views query; it is
    never held while a connection opens or a reply is read. The thread takes a reply's stream (and
    the request's generation) out of its record under the lock, reads it without the lock, and
    applies what it read under the lock again only when no starter asked the request anew
    meanwhile, so a view query never waits for the network and a starter never destroys a stream
    being read. Downloads read only what has arrived on each pass, so a stalled transfer holds no
    other request. Between passes with nothing to do the thread sleeps until a starter, a cancel
    or the shutdown wakes it. Requests go out through HttpStream on connections the client keeps
    (the pool, used by the client's thread only). Shutting the client down aborts whatever is open
    and waits for the thread to finish; it is never killed.

    Asking for a product download (DownloadProduct, DownloadProducts: any thread, the message
    thread's click included) touches no file: the client's thread looks at an earlier partial file
    (to resume it or delete it) before the worker's first request, holding only partialFileLock
    while it does.
*/
class ZTInternet : public juce::ActionBroadcaster,
                   public SafeDialogListener,
                   public StoreAccountLink,
                   public CatalogStoreLink,
                   public juce::AsyncUpdater,
                   private juce::Thread
{
public:
    //==============================================================================
    /** The client, created on first use (which starts its thread). */
    static ZTInternet* getInstance();
    static void addReference();
    static void releaseReference();
    static int getReferenceCount();

    ZTInternet();
    ~ZTInternet() override;

    //==============================================================================
    void Start (juce::Component::SafePointer<juce::Component> parent, bool fetchLibrary, bool fetchCatalog, bool verifyToken);
    void ResetAndRestart (bool deletePluginFiles);
    void runNextAction();

    // StoreAccountLink: how the preferences read and restore the account.
    void SetAccount (const AccountRecord& record) override;
    AccountRecord GetAccount() override;
    bool IsUsingTestServer() override { return useTestServer; }

    juce::String GetAccessToken() const;
    bool IsLoggedIn() const noexcept { return loggedIn; }
    bool IsTokenVerified() const noexcept { return tokenVerified; }
    juce::String getServerUrl() const;
    void SetUseTestServer (bool shouldUse) noexcept { useTestServer = shouldUse; }
    void SetAllProductTypes (bool all) noexcept { allProductTypes = all; }
    juce::StringArray GetQueuedActions() const;

    /** Replaces the base addresses (tests and the local stand-in). An address that is not HTTPS
        and not on this machine is refused, and the old one kept. */
    bool SetServerUrls (const juce::String& store, const juce::String& test);

    Catalog& GetCatalog() noexcept { return catalog; }

    //==============================================================================
    // Sign-in
    void Login (juce::Component::SafePointer<juce::Component> parent, const juce::String& userName, const juce::String& password);
    void VerifyAccessToken();
    void handleAuthorisationFailure (juce::Component::SafePointer<juce::Component> parent);
    void ShowLoginWindow (juce::Component::SafePointer<juce::Component> parent, bool force);
    juce::String GetProductPageURL();

    using LoginWindowFactory = std::function<std::unique_ptr<LoginWindowHost>()>;
    void SetLoginWindowFactory (LoginWindowFactory factory);

    //==============================================================================
    // User info and settings
    void RequestUserInfo (juce::Component::SafePointer<juce::Component> parent);
    /** Message thread: it reads and writes the notification preferences. */
    void UpdateShowNotifications (bool show);
    UserInfo GetUserInfo() const;
    bool IsUserInfoLoaded() const;
    bool GetManufacturerInfo (const juce::String& name, ManufacturerInfo& result) const;

    //==============================================================================
    // Notifications
    void RequestNotifications();
    void MarkNotificationSeen (const juce::String& id);
    juce::Array<ServerNotification> GetNotifications() const;

    //==============================================================================
    // Catalog, library and store-view pages
    void RequestCatalog (juce::Component::SafePointer<juce::Component> parent, const juce::String& productID);
    void RequestUserProducts (juce::Component::SafePointer<juce::Component> parent);
    void RequestUserStoreView (juce::Component::SafePointer<juce::Component> parent);
    bool IsCatalogComplete() const;
    bool IsUserProductsComplete() const;
    bool IsStoreViewComplete() const;

    /** Whether the library's last fetch ended without all its pages (until it is asked again). */
    bool HasUserProductsFailed() const;

    /** The pages of a paged request read so far and the number the server announced (0 before
        its first page), for a view to show how far a long start-up has come. */
    std::pair<int, int> GetPagesRead (PageKind kind) const;
    juce::Array<juce::var> TakeCatalogPages();
    juce::Array<juce::var> TakeUserProductsPages();
    juce::Array<juce::var> TakeStoreViewPages();

    // CatalogStoreLink: what the catalog asks of the client.
    ReceivedPages TakeReceivedPages (PageKind kind) override;
    bool IsProductManagerMode() override { return allProductTypes; }

    //==============================================================================
    // Cart, orders, reviews and ratings, publishing

    /** Cart requests by mode: 0 the price, 1 the contents, 2 add the products, 3 take them out.
        While a cart request runs, additions and removals wait and go out together after it (the
        additions first); price and contents requests are then dropped, and so is a contents
        request while "getCart" waits in the action queue. Sends nothing without an access token. */
    void CartRequest (juce::Component::SafePointer<juce::Component> parent, int mode, const juce::StringArray& productIDs);
    juce::StringArray GetCartProductIDs() const;
    juce::String GetCartPrice() const;

    /** Orders the product when it is free. Products asked for while an order runs go out together
        in the next one. The outcome comes as "bought_Product_" or "failed_To_Buy_Product_" followed
        by the ordered IDs joined with ","; a placed order fetches the library again. */
    void AddFreeItem (const ProductRecord& record);
    void AddFreeItemByID (const juce::String& productID);

    /** Fetches the rating changes since the catalog's last update into the catalog. */
    void RequestLatestReviews();

    /** Fetches one product's reviews; "review_Product_" + the ID announces them. A call before the
        previous one was answered replaces it. The reviews arrive later, so this returns false. */
    bool RequestProductReviews (const juce::String& productID);

    /** Appends the reviews of one reply of "/api/products/<id>/reviews" to the list; reviews
        without a title, comment or user name are left out. */
    void ParseProductReviews (const juce::var& reply);

    /** Every reviews reply so far, oldest first (a product may appear more than once). */
    juce::Array<ProductReviews> GetProductReviews() const;

    /** Sends a review of a product; its reviews are fetched again once the server took it. False
        when nothing was sent: no access token, no product ID, or a review still on its way. */
    bool AddReview (const juce::String& productID, const ProductReview& review);

    /** Creates or updates the product on the store, then uploads its resource, Windows and Mac
        files one after the other. Replaces a publishing under way. Reported by "publish_start",
        then "publish_success" or "publish_failed" (with GetPublishError) or "no_internet". */
    void PublishProduct (juce::Component::SafePointer<juce::Component> parent, const PublishInfo& info);

    /** Stops the publishing under way, also in the middle of a file; "done" follows. What the
        server already took stays there. */
    void CancelPublish();

    double GetPublishProgress() const noexcept { return publishProgress.load(); }
    bool IsPublishFinished() const noexcept { return publishFinished.load(); }
    juce::String GetPublishError() const;
    juce::String GetPublishedProductID() const;
    juce::String GetPublishEditURL() const;

    //==============================================================================
    // Downloads of products, images and sounds

    /** Queues a product's file; up to three download at once, the others wait in order. False
        when signed out or the record has no usable ID. A product already queued moves to the
        front of the waiting ones. */
    bool DownloadProduct (const ProductRecord& record) override;

    /** Queues several records in order; an apiVersion of 0 means the default (9). True when at
        least one record had an ID. */
    bool DownloadProducts (const juce::Array<ProductRecord>& records, int apiVersion) override;

    /** Asks the server to prepare products; downloads wait until it has answered. */
    void PrepareModulesForDownload (const juce::StringArray& productIDs, int apiVersion) override;

    /** Cancels every product and image download. Partial files of plug-ins are deleted, those of
        other products stay for a later resume. */
    void CancelDownloads();

    /** Cancels one product's download (running or waiting); sends "all_product_downloads_done". */
    void CancelDownloads (const juce::String& productID);

    /** Queues an image (one downloads at a time); it arrives as "<imageID>.png" in the catalog's
        image cache with "downloaded_image_<imageID>". */
    void DownloadImage (const juce::String& imageID) override;

    /** The same for a sound, stored as "<soundID>.mp3" with "downloaded_sound_<soundID>". */
    void DownloadSound (const juce::String& soundID);

    /** Resuming partial files with range requests (the product manager turns it on). */
    void SetResumeDownloads (bool shouldResume) noexcept    { resumeDownloads = shouldResume; }
    bool GetResumeDownloads() const noexcept                { return resumeDownloads; }

    juce::String GetCurrentDownloadID() const;
    juce::String GetCurrentDownloadName() const;
    bool IsDownloading() const;
    bool IsDownloadingProduct (const juce::String& productID) const;

    /** What the last failed download of an item says of the disk, when its own write failed for
        lack of space (ENOSPC): " The disk is full: <folder> has <free> free and the download still
        needs <size>.", measured by the client's thread as the write failed. Empty when that
        download failed otherwise, and from the next start of the item's download on. Set before
        "download_failed_file_<id>" is queued, so a listener to that event reads it. Any thread. */
    juce::String GetDownloadDiskFullNote (const juce::String& productID) const;

    /** Percent of a running download; 0 while it waits; 100 for any other ID. */
    int GetDownloadProgress (const juce::String& productID) const;

    /** Product downloads queued and finished in the current batch. */
    int GetDownloadsQueuedCount() const;
    int GetDownloadsFinishedCount() const;

    int GetClientUserCount() override { return getReferenceCount(); }

    //==============================================================================
    // SafeDialogListener: any dialog the client owns closes on any answer.
    bool CanCloseDialog (const juce::String&) override { return true; }
    bool DialogResult (const juce::String&, int, juce::var) override { return true; }

    /** Whether the client's thread has download work waiting (it then does not sleep between passes). */
    bool IsBusy() const;

    /** How long a product, image or sound download may take to connect. */
    static constexpr int connectionTimeoutMs = 30000;

    /** How long a request may wait for its reply, and how long a reply may stall. A server may
        think for a while before it answers (a large library, a build being prepared), which is not
        a lost connection; JUCE's stream has one limit for connecting and waiting, so the requests
        it carries get this longer one for both. */
    static constexpr int replyTimeoutMs = 120000;

    /** How long a reply's body may fall silent once it has begun: a server that stops halfway
        through a reply is gone, and the requests after it must not wait the whole reply bound. */
    static constexpr int bodyStallTimeoutMs = 30000;

    /** Uploads send files of many megabytes and the server checks them before it answers. */
    static constexpr int uploadTimeoutMs = 600000;

private:
    friend struct ZTInternetTestAccess;

    //==============================================================================
    void run() override;
    void handleAsyncUpdate() override;

    void Thread_Handle_Login();
    void Thread_Handle_TokenCheck();
    void Thread_Handle_UserInfo();
    void Thread_Handle_Notifications();

    void ParseUserInfo (const juce::var& reply);

    struct PagedRequestKind;
    void updateCatalog();
    void getUserProducts();
    void updateStoreView();
    void handlePagedRequest (PagedRequest& request, const PagedRequestKind& kind);
    juce::String pageAddress (const PagedRequestKind& kind, int page) const;
    PagedRequest& requestFor (PageKind kind);
    static const PagedRequestKind& kindFor (PageKind kind);

    /** Whether replies are written to the log in full: on the test server, or for users with the
        role "admin" or "logs". */
    bool IsVerboseLogging() const;
    void ParseNotifications (const juce::var& reply);

    //==============================================================================
    using ProgressCallback = std::function<bool (int bytesSent, int totalBytes)>;

    /** Opens a connection for the request's address, method, headers, body and upload. Returns
        the stream, or nothing when no reply came; the status and the response headers are filled
        either way (0 when no reply came). */
    std::unique_ptr<HttpStream> makeRequest (const juce::URL& address, bool usePost, const juce::String& extraHeaders,
                                             const FileUpload& upload, ProgressCallback progress, int timeoutMs,
                                             juce::StringPairArray* responseHeaders, int* statusCode,
                                             const std::function<void (HttpStream*)>& connecting = {});

    /** A stream for the request, not yet sent; nothing when the address is refused. */
    std::unique_ptr<HttpStream> makeStream (const juce::URL& address, bool usePost, const juce::String& extraHeaders,
                                            const FileUpload& upload, ProgressCallback progress, int timeoutMs);

    /** False when the client's thread has been asked to stop: a POST that is still sending its
        body is then abandoned. */
    bool ContinueUnlessThreadExiting() const;

    enum class OpenResult
    {
        opened,      ///< the request runs; its reply is handled on a later pass
        failed,      ///< no connection: the request is idle again
        superseded   ///< a starter asked the request anew meanwhile: the next pass opens that
    };

    struct OpenOptions
    {
        /** Asked while a POST body is sent; false abandons the request. Empty: go on unless the
            client is stopping. */
        ProgressCallback progress;

        /** Told the connection while it opens, then nullptr, so that it can be aborted meanwhile. */
        std::function<void (HttpStream*)> connecting;

        /** When set, the request counts as superseded at once unless it is still this start. */
        std::optional<juce::uint32> expectedGeneration;

        int timeoutMs = replyTimeoutMs;

        /** False: the request is sent and the pass goes on without waiting for the reply, which
            awaitSentRequest waits for on a later pass. The thread meanwhile reads and parses
            the other replies while the server works on this one. */
        bool waitForReply = true;
    };

    /** The opening step of the request frame: marks an asked request running, opens it without
        the lock, and keeps the stream. */
    OpenResult openRequest (ServerRequest& request, const juce::String& requestLine, const OpenOptions& options);
    OpenResult openRequest (ServerRequest& request, const juce::String& requestLine)  { return openRequest (request, requestLine, OpenOptions()); }

    /** The request's state, read under the lock. */
    juce::int32 stateOf (const ServerRequest& request) const;

    /** A reply taken out of its request, so that it is read without the client's lock. */
    struct TakenReply
    {
        std::unique_ptr<HttpStream> stream;
        juce::uint32 generation = 0;
        int status = 0;
        juce::StringPairArray headers;
        juce::Component::SafePointer<juce::Component> parent;
        juce::String text;      ///< the body, once read; empty when it is not UTF-8 text or not kept
        juce::var json;         ///< the body parsed; void when it is not JSON or refused
        bool whole = false;     ///< the body, once read, came to its end: not cut off, not stalled

        /** Whether the body is a JSON object, the only kind of reply the store sends (JUCE counts
            arrays as objects too). */
        bool isJsonObject() const       { return json.getDynamicObject() != nullptr; }
    };

    /** For a request opened without waiting for its reply: takes its stream out under the lock,
        waits for the reply without it, and returns the reply as takeReply does. Nothing when no
        such request waits, or when a starter asked the request anew meanwhile; also nothing, with
        noReply set and the request idle again, when no reply came. */
    std::optional<TakenReply> awaitSentRequest (ServerRequest& request, bool& noReply);

    /** Under the lock: takes the stream and generation of a running request whose reply has come.
        The request stays running without a stream, so no later pass takes it again and no starter
        can destroy the stream while it is read. Nothing when no reply waits. */
    std::optional<TakenReply> takeReply (ServerRequest& request);

    /** Reads the whole body and parses it, noting whether it came whole; called without the lock.
        Without keepText the reply's text stays empty: a page that is not logged is not copied
        into one. */
    void readBody (TakenReply& reply, bool keepText = true);

    /** With the lock held: whether the request was not asked anew since its reply was taken. Only
        then does the reply count; otherwise the new wish goes out on the next pass. */
    static bool isCurrent (const ServerRequest& request, const TakenReply& reply) noexcept
    {
        return request.generation == reply.generation;
    }

    void finishRequest (ServerRequest& request);

    /** Marks the request asked (see ServerRequest::prepare) and wakes the client's thread, so
        that it goes out at once: an idle thread sleeps until it is woken. With the lock held. */
    void ask (ServerRequest& request, const juce::URL& address, bool post, const juce::String& headerText,
              juce::Component* parentComponent);

    /** Resolves a caller's parent: a dead or empty one means the kept parent; a live one becomes
        the kept parent. */
    juce::Component::SafePointer<juce::Component> resolveParent (juce::Component::SafePointer<juce::Component> given);

    juce::String jsonHeadersWithToken() const;
    juce::String buildLoginForm (const juce::String& userName, const juce::String& password) const;

    /** Queues an event for the end of this pass; with oncePerPass a text already queued is not
        queued again. Only the client's thread queues. */
    void queueEvent (const juce::String& event, bool oncePerPass = false);

    /** Sends the events queued so far; the client's thread only. Called before the thread waits
        for a reply, so that what it learned is told while another server keeps it waiting. */
    void sendQueuedEvents();

    //==============================================================================
    juce::String storeServerUrl, testServerUrl;
    const juce::String requestUserAgent;
    const juce::String formBoundary { "ZTFormBoundary" };
    juce::String formHeaders, jsonHeaders;
    const juce::String accessTokenPlaceholder { "{ACCESS TOKEN}" }, authCodePlaceholder { "{AUTH_CODE}" };

    std::atomic<bool> loggedIn { false }, tokenVerified { false }, loginInProgress { false },
                      loginWindowPending { false }, useTestServer { false }, allProductTypes { false };

    Catalog catalog;

    // Set by the client's thread when a request opened on this pass has its reply waiting, so the
    // next pass comes at once instead of the thread going to sleep.
    std::atomic<bool> replyWaiting { false };

    // The body bound of the requests the client opens; a test may shorten it before they open.
    std::atomic<int> replyBodyStallMs { bodyStallTimeoutMs };

    // Declared before the requests, whose open streams leave them when they go: the streams the
    // destructor aborts, and the connections kept open between requests.
    StreamRegistry streams;
    HttpConnectionPool connections;

    mutable juce::CriticalSection lock;   // guards everything below that is not atomic
    AccountRecord account;
    juce::String accountDisplayName;
    UserInfo userInfo;
    juce::StringArray pendingMessages;    // the client's thread only
    juce::StringArray actions;

    juce::String clientSecret, clientId, basicAuthCode;

    ServerRequest loginRequest;
    juce::String loginUserName, loginPassword;
    ServerRequest tokenCheckRequest;
    ServerRequest userInfoRequest;
    PagedRequest catalogRequest, libraryRequest, storeViewRequest;
    juce::String catalogProductID;   // the one product the catalog request asks for, or empty
    ServerRequest seenNotificationRequest, getNotificationsRequest;
    juce::Array<ServerNotification> notifications;

    juce::Component::SafePointer<juce::Component> parent;
    LoginWindowFactory loginWindowFactory;
    std::unique_ptr<LoginWindowHost> loginWindow;

    bool fetchLibrary = true, fetchCatalog = true, verifyToken = true;

    // The account's notification setting against the user's wish in the preferences. The
    // preferences belong to the message thread, so the client's thread only notes, under the lock,
    // that a reply was parsed or that a change waits to be sent, and wakes the message thread
    // (handleAsyncUpdate), which reconciles the two there.
    bool notificationChangePending = false;
    bool userInfoToReconcile = false;
    void ReconcileNotificationSetting();

    //==============================================================================
    // Cart, orders, reviews and ratings, publishing
    void Thread_Handle_OneClickBuy();
    void Thread_Handle_Publish();
    void Thread_Handle_Review_Request();
    void Thread_Handle_AddReview();
    void Thread_Handle_GetLatestReviews();
    void Thread_Handle_CartRequest();

    /** Asks the cart request, or keeps the IDs of an addition or removal while it is busy. False
        when the wish was dropped. */
    bool StartCartRequest (int mode, const juce::StringArray& productIDs);
    void ParseCart (const juce::var& reply, int mode);
    void QueueOrder (const juce::String& productID);

    struct NextUpload
    {
        juce::String source, fileName;
        int stage = 0;
    };

    /** Copies the next file aside and opens its upload, unless a newer publishing took over. */
    void PublishNextFile (const NextUpload& next, juce::uint32 generation);
    void PublishFailed (const juce::String& error);
    void EndPublish();
    OpenResult openPublishRequest (const juce::String& requestLine, juce::uint32 generation);
    static bool PublishStageProgress (ZTInternet* client, juce::uint32 generation, int bytesSent, int totalBytes);

    ServerRequest cartRequest;                          // guarded by lock, as the rest of the block
    int cartMode = 1;
    juce::String cartPrice;
    juce::StringArray cartProductIDs, pendingCartAdditions, pendingCartRemovals;

    ServerRequest ordersRequest;
    juce::StringArray orderIDsWaiting;
    juce::String orderIDsInFlight;

    ServerRequest ratingsRequest;
    ServerRequest reviewsRequest, addReviewRequest;
    juce::String reviewsProductID, addReviewProductID;
    juce::Array<ProductReviews> productReviews;

    ServerRequest publishRequest;
    PublishInfo publishInfo;
    juce::String publishedProductID, publishEditURL;
    std::atomic<int> publishStage { 0 };                // read by the progress callback without lock
    std::atomic<juce::uint32> publishGeneration { 0 };  // publishRequest's generation, for the same callback
    std::atomic<bool> publishCancelled { false }, publishFinished { false };
    std::atomic<double> publishProgress { 0.0 };
    olvane::store::ScratchFolder publishFolder;         // the client's thread only

    // The publishing connection while it opens, so that cancelling can abort it from another
    // thread even when no body bytes move any more (the server is slow to answer).
    std::mutex publishConnectionLock;
    HttpStream* publishConnection = nullptr;
    juce::uint32 publishConnectionGeneration = 0;

    //==============================================================================
    // Downloads of products, images and sounds (ZTInternetDownloads.cpp, ZTInternetMedia.cpp)

    /** What one pass did with a running product download. */
    enum class DownloadStep
    {
        running,        ///< a chunk arrived; more are missing
        finished,       ///< complete, waiting for hand-over
        failed,         ///< ended without a file
        retryLater,     ///< the server is still preparing the build
        restart         ///< the partial file was refused; ask again for the whole file
    };

    /** The texts and types that tell the image and sound downloads apart. */
    struct MediaKind;

    void Thread_Handle_PrepareModules();
    void Thread_Handle_ProductDownload();
    void Thread_Handle_Image();
    void Thread_Handle_Sound();
    bool HandleFinishedDownloads();

    bool IsResumable (const ProductRecord& record) const noexcept;
    /** Gives a worker its next record (the client's lock held, any thread): no disk is touched;
        the worker's first request looks for an earlier partial file first (CheckForResume). */
    void AssignWorker (DownloadFile& worker, const ProductRecord& record, int apiVersion, const juce::String& build);

    /** Client's thread, before a worker's first request of a record it was assigned: keeps an
        earlier partial file of the same build to resume, or deletes it. The disk is touched
        under partialFileLock only, never the client's lock. */
    void CheckForResume (DownloadFile& worker);
    OpenResult openBodyRequest (BodyRequest& request, const std::function<void()>& noReply);
    void StartProductRequest (DownloadFile& worker);
    bool StepProductDownload (DownloadFile& worker);
    std::optional<DownloadStep> AcceptProductReply (DownloadFile& worker, juce::uint32 generation, HttpStream& stream,
                                                    int status, const juce::StringPairArray& headers, DownloadData& download,
                                                    juce::String& errorText);
    DownloadStep ReadProductChunk (DownloadFile& worker, juce::uint32 generation, HttpStream& stream,
                                   int status, const juce::StringPairArray& headers, DownloadData& download,
                                   juce::String& errorText);
    bool WithPartialFile (DownloadFile& worker, juce::uint32 generation, const std::function<bool()>& action);
    void DiscardPartialFile (DownloadFile& worker, juce::uint32 generation, DownloadData& download);

    /** Keeps the disk-full note of an item whose write found no space (client's thread, without
        the partial-file lock: it measures the disk). */
    void NoteDiskFull (const juce::String& itemID, const juce::File& file, juce::int64 stillNeeded);

    /** Deletes a product's partial file and what is kept about it; with partialFileLock held. */
    void DeletePartialFile (const ProductRecord& item);
    bool EndProductDownload (DownloadFile& worker, int status);
    void CancelPluginPartialFile (DownloadFile& worker);

    /** Cancels every download after a store failure, first queueing "download_failed_file_" for
        each product still running or waiting, so that each waiting attempt ends as failed. */
    void FailAndCancelDownloads();

    MediaKind ImageKind();
    MediaKind SoundKind();
    void QueueMedia (const MediaKind& kind, const juce::String& id);
    void TakeNextMedia (const MediaKind& kind);
    void Thread_Handle_Media (const MediaKind& kind);

    /** How long the thread may pause although downloads are busy: until the first delayed
        request is due, at most 50 ms; 0 when something can move now. */
    int MillisecondsBeforeDownloadsCanMove() const;

    DownloadQueue downloadQueue;
    ServerRequest prepareRequest;
    BodyRequest imageRequest, soundRequest;
    juce::StringArray imageQueue, soundQueue;
    DownloadData imageDownload, soundDownload;
    juce::Array<DownloadData> finishedDownloads;
    std::atomic<bool> resumeDownloads { false };
    juce::int32 downloadsQueuedCount = 0, downloadsFinishedCount = 0;
    std::map<juce::String, juce::String> diskFullNotes;     // by item ID; see GetDownloadDiskFullNote

    // The workers whose partial file is still to be looked at, with the generation of the
    // assignment it belongs to (guarded by the client's lock; see CheckForResume).
    std::map<const DownloadFile*, juce::uint32> resumeChecksDue;

    // Held while a partial file is written, deleted or measured, so a cancel or a new start of the
    // same product never meets half a chunk. Taken after the client's lock, before the catalog's.
    juce::CriticalSection partialFileLock;

    juce::HeapBlock<char> chunkBuffer;   // the client's thread only

    JUCE_DECLARE_NON_COPYABLE (ZTInternet)
};
