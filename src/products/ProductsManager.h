#pragma once

#include "platform/SerialWorker.h"
#include "products/DatabaseWriter.h"
#include "products/FirstInstallOptionsHost.h"
#include "products/ProductComparators.h"
#include "products/ProductOwner.h"
#include "products/VaskelProduct.h"
#include "services/DMSettings.h"
#include "services/StringHash.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class ZTInternet;
class ProductDatabaseReadAhead;

/** The owner of every product of the signed-in user: the product list, the current view, the
    install, uninstall and scan queues, the install options and the maker's registry records. It
    listens to its products, to the store client and to its catalog, and re-broadcasts its own
    "PM_" events and most product events to the views.

    Threads and locks:
    - The message thread does everything except `run`; that includes a library update walked in
      slices (libraryPass, librarySlices).
    - LoadProducts has up to eight short-lived threads make and load products that are not yet
      listed, side by side (LoadSideBySide). The products are handed out in runs by atomic
      counters, so each run's products are touched by one thread at a time; each thread has its
      own InstallSearch and reads the product database's tree, which nothing changes meanwhile.
      While they copy records out of the catalog the message thread holds the catalog lock for
      them; it lets it go once every thread is done with the records, and then joins them. None
      of them asks the disk: each marks its products as awaiting their detection
      (VaskelProduct::AwaitDetection) and reads their view keys and sort items (LoadedEntry),
      which the message thread reads only after the join; the scanner detects them afterwards.
    - Install detection never runs on the message thread: a load, the library walk and a
      rebinding (BindProduct) leave a product awaiting it, queued in mScanQueue or mDetectQueue
      (handed over under the manager lock, as mScanQueue), and the scanner's pass detects it.
      The registry's install entries are read by the first detection that needs them, on its
      thread (RegistryRead, once: registryReadOnce, shared with the read it hands out). Whether
      a newly acquired product is queued for install is decided when its detection has answered
      (installsAwaitingDetection, and a queued product's download waits for it:
      downloadWaitsForDetection; message thread only).
    - "Product Scanner" (a thread of its own, RunScanner) takes the detection and scan queues and
      runs a pass over them (the detections first), again until it finds the queue empty, and
      ends; it looks for a stop request between products. It shares with this manager only
      ScannerShared, which it keeps alive itself, and holds the products of its pass: its lock
      guards the owner pointer and the products each thread holds, held while the thread takes
      the queues or tells its end, never across a product's scan (order: that lock, then the
      manager lock; the gate's lock comes last). The destructor asks it to stop and clears
      the owner under that lock, then waits (the gate, PassGate) until the pass has ended or is
      in a product's disk stretch, where it touches only the product and the disk, which may hold
      it: such a pass is left to end on its own. Its products give back their hold on the store
      client at once, the pass skips everything after the stretch, posts nothing, and its
      products wait to be let go on the message thread by the next manager (LetGoOfLeftBehind).
      scannerTakesQueue (manager lock) says that it will look at the queue again, so a
      library update queues and leaves it be; a product queued after its last look (the thread
      is ending) is taken by a new pass that its end starts on the message thread (scannerEnds).
      After every scanEventsPerHandOver products it waits until the message thread has handled
      the events posted so far and the loop has looked at its input again (WaitForMessageThread,
      HandOverSignal: its lock guards which hand-over is current); when that takes more than
      handOverWaitMs (the message thread is busy or waits for the pass), the rest of the pass
      does not wait.
    - Stopping the current install (StopAllActions, RemoveProductFromQueues) waits on the message
      thread until the product's installer and install thread have ended, then frees the slot.
    - Each list has its own recursive lock, held for one element access, insertion, removal or
      copy and never across a call into a product; sorting the current view is the one exception.
    - The manager lock (the CriticalSection base) guards the hand-over of mScanQueue and every
      change of mNewlyAcquired. Order: the manager lock, then a product's stage lock, then a list's
      lock.
    - The install options are read by the products' install threads: settingsLock guards them.
    - The store client's and the catalog's file and picture events reach the products through
      this object alone: eventRoutes maps the id such an event ends in to the ids of the products
      it concerns. Products change it from any thread that binds them; routesLock guards it and is
      taken last, with nothing called while it is held. The routes of the products a database
      load brings are added by routesBuilder's thread, from copies, under routesLock; until they
      are in (loadedRoutesPending, atomic), whoever looks a route up or adds one waits for them,
      before taking routesLock.
    - A view rebuilt after a library update in slices is built and sorted by a task on
      viewBuilder's thread ("View Builder", made with the first rebuild) from a copy of the
      product list (the products answer under their own locks) and put in place on the message
      thread, only when viewGeneration says nothing newer was built. The destructor first ends
      the worker: a running task finishes, however long it takes, and queued ones are dropped.
    - The product database is written by a DatabaseWriter: the scan asks for a write and goes
      on, and "Product Database Writer" gathers the products (each under its own lock) and writes
      the file; SaveProducts writes on the calling thread after a write in flight (the message
      thread, and a product's install thread at the end of its install).
      mHasUpdateForOlvane is atomic because that thread reads it.
    - The partial plug-in downloads of a database load are deleted by a tidy's thread;
      the load itself never looks at the downloads folder. Until the tidy ends (downloadsTidyPending,
      atomic) no product download starts, nor any of the catalog's own (held on the message
      thread); its end reaches the message thread as tidyEnds' message, which releases the
      catalog's, drives the actions again when a download waited for it (downloadWaitsForTidy,
      message thread) and is passed on to this manager's listeners as "PM_DOWNLOADS_TIDIED".
      The tidy's thread holds only the plain names of what it deletes, taken on the message
      thread (VaskelProduct::PartialDownloadNames; it makes their paths itself), the downloads
      folder's path, and the state it shares with this manager
      (TidyShared); one tidy runs at a time, a later one's thread waiting for the end of the one
      before (lastTidyEnded). The destructor asks it to stop between downloads and does not wait
      for it: a delete the disk holds ends on its own, and its end reaches this manager only
      while there is one (TidyShared::owner, let go under the lock).
    - The downloads folder is looked at for queued products by downloadChecks' thread ("Download
      Checks"), one task at a time in the order asked: whether a product just queued has all its
      files (CheckFilesOf), and what the product taking the download slot still has to fetch
      (VaskelProduct::PlanDownloads). Each task holds only the paths to look at, taken on the
      message thread (VaskelProduct::DownloadLookPaths), and the state shared with this manager
      (TidyShared, whose owner also carries the looks' answers); what it found goes back to the
      message thread, where the product, kept there meanwhile (pendingLooks), plans from it. An
      answer is taken only when it is still the latest asked for that product (filesChecks,
      downloadAttempt: message thread only). The destructor leaves the worker without waiting: a
      look the disk holds ends on its own, and its answer reaches this manager only while there
      is one.
    - rescanGeneration is raised on the message thread and read by the products from any thread
      (the scanner's included); it is atomic and guards nothing else.
    - The registry records are shared with the products (a shared list with its own lock), so a
      product that outlives the manager still reads live data.
    - Before its members go, the destructor detaches the products from itself (product tiles
      may hold products longer than the manager lives) and ends every product's install thread
      that has begun its action, waiting for it however long it takes; a thread still in its look
      at the installed files is left to end on its own (VaskelProduct::EndOrLeaveInstallThread).
*/
class ProductsManager : public juce::ActionListener,
                        public juce::ActionBroadcaster,
                        public juce::CriticalSection,
                        public ProductOwner
{
public:
    using ProductList = juce::Array<VaskelProduct*, juce::CriticalSection>;

    explicit ProductsManager (ZTInternet& storeClient);
    ~ProductsManager() override;

    //=======================================================================
    // Look-ups and state
    VaskelProduct* FindProduct (const juce::String& productID) const;
    VaskelProduct* GetProduct (const juce::String& productID) const     { return FindProduct (productID); }
    int GetNumProducts() const;
    juce::ReferenceCountedArray<VaskelProduct> GetProducts() const;

    ZTInternet& GetStoreClient() const noexcept     { return client; }

    bool IsInstalling() const       { return mCurrentInstall != nullptr || mCurrentDownload != nullptr; }
    bool IsUninstalling() const     { return mCurrentUninstall != nullptr; }
    /** True while a library update in slices or a scanner pass runs. */
    bool IsScanning() const;

    /** Waits until no scanner pass runs, at most milliseconds, or for as long as it takes when
        negative (tests and benchmarks). True when none does. */
    bool WaitUntilScannerEnded (int milliseconds) const;

    /** Runs one scanner pass over what is queued on the calling thread, as the scanner's own
        thread would (benchmarks: no pass may run meanwhile). */
    void RunScannerPassHere();

    /** Waits until the scanner passes of every manager have ended, those an ended manager left
        to end on their own included (tests). Their products are let go on the message thread. */
    static void WaitUntilLeftScannersEnded();

    /** Starts the scanner for what is queued, unless a pass that looks at the queue again runs;
        false when neither (the thread is ending). Message thread. */
    bool StartScanner();
    bool IsSelfUpdateReady() const  { return mSelfUpdateReady; }
    bool GetHasUpdateForOlvane() const { return mHasUpdateForOlvane; }
    bool HadUpdateForOlvaneAtStart() const { return mHadUpdateForOlvaneAtStart; }
    juce::String GetOlvaneInstallerPath() const { return mOlvaneInstallerPath; }

    /** The install options, read and written in place on the message thread by the dialogs. */
    DMSettings& GetSettings()                   { return mSettings; }
    void SetSettings (const DMSettings& settings);
    DMSettings GetSettingsCopy() const override;

    /** Writes the settings file now, for a choice that must outlive a program that is killed
        before it can save at exit. False when the write failed. */
    bool SaveSettingsNow() const;

    /** A start-up that ended early loaded nothing: the destructor then leaves the product
        database and the settings file as they are, instead of replacing them with empty ones. */
    void SkipSavingAtExit() noexcept            { saveAtExit = false; }

    /** Keeps the install options as they are when the preferences open, for comparing afterwards. */
    void RememberSettingsBeforeEdit()           { const juce::ScopedLock sl (settingsLock); mSettingsBeforeEdit = mSettings; }
    DMSettings GetSettingsBeforeEdit() const    { const juce::ScopedLock sl (settingsLock); return mSettingsBeforeEdit; }

    bool TakeCartChangedByTile()                { return std::exchange (mCartChangedByTile, false); }
    void NoteCartChangedByTile() override       { mCartChangedByTile = true; }
    void RouteProductEvents (const juce::String& productID, const juce::StringArray& eventIDs) override;
    juce::uint64 GetRescanGeneration() const override   { return rescanGeneration.load(); }
    std::function<void()> RegistryRead() override;

    /** Binds a product to the catalog again without looking at the disk: a product it binds is
        detected on the scanner's thread (QueueDetection). False when it is not bound. Message
        thread. */
    bool BindProduct (VaskelProduct* product);

    /** Has the scanner detect what of the product is installed; until it has, the product reads
        as scanning (VaskelProduct::AwaitDetection). Message thread. */
    void QueueDetection (VaskelProduct* product);

    //=======================================================================
    // Events and the scanner
    void actionListenerCallback (const juce::String& message) override;

    /** The install/uninstall driver. The queue logic that picks the next download, install or
        uninstall plugs in through SetInstallDriver; until then the manager only keeps its queues. */
    void DoNextAction_InstallOrUninstall();
    void SetInstallDriver (std::function<void()> driver)   { installDriver = std::move (driver); }

    /** Has the thread that adds a database load's event routes wait this long before it starts,
        so that a test can reach the routes while they are not in yet. Message thread. */
    void DelayLoadedRoutesForTests (std::chrono::milliseconds delay)    { loadedRoutesDelay = delay; }

    /** Queues a product for install (at index, or appended for -1) when it has an update. It waits
        to download until the download checks found its files all downloaded (it then waits to
        install); the click itself touches no file. */
    bool AddProductToInstall (VaskelProduct* product, int index);

    //=======================================================================
    // The action queues (message thread)
    bool AddProductToInstallById (const juce::String& productID);
    void AddOwnedProductsToInstall();
    void AddProductToUninstall (const ProductRecord& record);
    void AddAllProductsToUninstall (bool onlyUnowned);
    void AddAllProductsToUninstallFromCurrentView();
    bool RemoveProductFromQueues (VaskelProduct* product);

    /** Starts the queued work, asking for the install options first when they were never chosen. */
    bool ShowFirstInstallOptionsIfNeeded();
    void SetFirstInstallOptionsHost (FirstInstallOptionsHost* host)   { mFirstInstallDialog = host; }

    /** Empties the queues and stops the running download and install (its installer process
        included, waited for); a running uninstall goes on. */
    void StopAllActions();

    int GetInstallQueueSize() const;
    bool IsQueuedForInstall (const juce::String& productID) const;
    bool IsQueuedForUninstall (const juce::String& productID) const;
    int IndexInInstallQueue (const juce::String& productID) const;
    int IndexInUninstallQueue (const juce::String& productID) const;
    double GetOverallProgress() const;
    int CountUpdatableProducts (int view) const;
    int CountInstallableProducts (int view) const;

    /** What the bulk button of a view would queue: both counts above, from one pass over the
        products, and the owned products whose detection has not answered (awaiting), which the
        button would queue for their answer to decide: while there are any, neither count is
        known. */
    struct BulkCounts
    {
        int installable = 0, updatable = 0, awaiting = 0;
    };

    BulkCounts CountBulkProducts (int view) const;
    int CountInstalledUnownedProducts() const;
    int CountInstalledProducts (bool onlyCurrentView) const;

    VaskelProduct* GetCurrentDownload() const   { return mCurrentDownload; }
    VaskelProduct* GetCurrentInstall() const    { return mCurrentInstall; }
    VaskelProduct* GetCurrentUninstall() const  { return mCurrentUninstall; }
    bool IsBusy() const                         { return mBusy; }

    ProductList& GetInstallQueue()      { return mInstallQueue; }
    ProductList& GetUninstallQueue()    { return mUninstallQueue; }
    ProductList& GetFailedProducts()    { return mFailedProducts; }
    ProductList& GetScanQueue()         { return mScanQueue; }
    juce::StringArray GetNewlyAcquired() const;

    //=======================================================================
    // Library scan and product creation
    /** Brings the products in line with the library and starts a scan pass. True when it also
        rebuilt and sorted the current view, which it does when no action runs and nothing newly
        acquired waits. A library update in slices under way is dropped: this one takes it all. */
    bool ScanProducts();

    /** ScanProducts for the window: a catalog of more than librarySyncRecords records is walked
        in slices of about librarySliceMs on the message thread, one per timer tick, so that input
        is handled between them, and true is returned at once; a new call starts the walk again
        from the beginning. When the last slice has run, the products database is written, the
        scanner starts and the view is rebuilt off the message thread (RebuildCurrentViewSoon),
        which ends with "PM_LIBRARY_UPDATED". A smaller catalog is taken as ScanProducts does. */
    bool ScanProductsInSlices();

    /** The library and the catalog items its products refer to have arrived: ScanProductsInSlices,
        and the same walk also binds the products left unbound and refreshes the catalog items of
        every library product (what BindCatalogItems and UpdateAllProductCatItems would do in one
        go). An update that replaces this one before its end keeps that part. */
    bool TakeLibraryAndCatalogItems();

    /** True while a library update in slices runs (its end sends "PM_LIBRARY_UPDATED"). */
    bool IsUpdatingLibrary() const      { return libraryPass != nullptr; }
    static constexpr int librarySyncRecords = 256;
    static constexpr double librarySliceMs = 1.0;

    /** Ends each slice of a library update after this many steps at the latest (a step takes 16
        catalog records or 64 products), so that a test sees as many slices on a fast machine as
        on a slow one. 0, the default: the time alone ends a slice. Message thread. */
    void LimitLibrarySlicesForTests (int steps)                 { libraryStepsPerSlice = steps; }
    /** The product of a library record, made and bound when there is none. A product it makes is
        detected on this thread, unless detectOnScanner: the library walk leaves that to the scan it
        queues the product for (the product awaits its detection meanwhile), and queues a newly
        acquired product for install once that has answered. */
    VaskelProduct* GetOrCreateProduct (ProductRecord& libraryRecord, bool isNew, bool queueInstall, bool detectOnScanner = false);
    bool CollectBundleProducts (const ProductRecord& item, juce::Array<ProductRecord>& list);
    void SetOwnedInCatalog (const juce::String& productID, bool owned);
    void UpdateAllProductCatItems();
    /** Every product counts as not scanned from now on, so the next library update queues each
        bound product for detection again. O(1): the products compare their last scan with a
        counter. */
    void MarkAllProductsForRescan();

    //=======================================================================
    // Views, sorting and search
    void BuildCurrentView();
    void SortCurrentView();

    /** Builds and sorts the current view on viewBuilder's thread and puts it in place on
        the message thread, then sends "PM_LIBRARY_UPDATED"; dropped when the view is built or
        sorted on the message thread meanwhile. */
    void RebuildCurrentViewSoon();
    void SetView (int view);
    int GetView() const                 { return mView; }
    int GetSortOrder() const;
    void SetSortOrder (int order);
    void SetSearchText (const juce::String& text);
    juce::String GetSearchText() const  { return mSearchText; }
    juce::Array<VaskelProduct*> GetFilteredView() const;
    juce::Array<VaskelProduct*> GetCurrentView() const;
    bool IsStoreView() const;

    /** Sorts products in place by an order number (1 to 7, 9 to 13; others leave them). */
    static void SortProducts (juce::Array<VaskelProduct*>& products, int order);

    //=======================================================================
    // The product database
    /** Writes the product database now, on this thread. */
    bool SaveProducts() override;

    /** Asks for the product database to be written on its own thread, and returns at once. */
    void SaveProductsSoon();

    /** Waits until every write asked for so far has been done. */
    void WaitUntilProductsSaved();

    /** Reads the product database, taking the tree of the one read ahead at start-up when it holds
        the file as it is now; else (also with none) the file is read here. The partial plug-in
        downloads of the loaded products are deleted afterwards on a thread of their own: the load
        does not look at the downloads folder. Nor at the installed files: the products read as
        scanning until the scanner has detected them. */
    bool LoadProducts (ProductDatabaseReadAhead* readAhead = nullptr);

    /** Waits until the partial downloads of the products loaded so far are deleted (tests, and
        whoever must see the downloads folder as the start leaves it). Not the message thread's. */
    void WaitUntilDownloadsTidied() const;

    /** Waits until the tidies that ended managers left to end on their own (the disk held them)
        have ended (tests). */
    static void WaitUntilLeftTidiesEnded();
    juce::File GetProductsFile() const;

    //=======================================================================
    // Self-update
    void CheckForOlvaneUpdate (const ProductRecord& ownItem);
    bool RunOlvaneInstaller();

    /** How long the scanner waits for the window before the rest of its pass goes unpaced. Tests
        lengthen it, so that a loaded machine does not decide what they check. */
    void SetHandOverWait (int milliseconds)                { handOverWaitMs = milliseconds; }

    /** What asks the application to quit once the installer runs (tests replace it). */
    void SetQuitRequest (std::function<void()> request)    { quitRequest = std::move (request); }

    /** The program's own version, which the store's installer item is compared with. */
    static inline const juce::String ownVersion { "1.0.24" };

private:
    /** Queues a product for uninstall as a click does, for the single click and the bulk entries
        alike; a product busy with other work is left out with its "Uninstall_Failed_". */
    void QueueForUninstall (VaskelProduct& product, const char* entry);

    static constexpr int scanEventsPerHandOver = 16;
    std::atomic<int> handOverWaitMs { 1000 };

    /** Ends the scanner's hand-overs (see WaitForMessageThread); shared with the messages that
        ring it. Made and let go on the message thread. */
    class HandOverSignal;
    std::shared_ptr<HandOverSignal> handOverSignal;

    struct ScannerShared;
    std::shared_ptr<ScannerShared> scanner;
    static void RunScanner (std::shared_ptr<ScannerShared> shared);
    void CountScannerThread (int change);
    static bool WaitForMessageThread (ScannerShared& shared, const std::shared_ptr<HandOverSignal>& signal, int waitMs);

    /** The scanner's look at the queues, under the manager lock; false when they are empty. */
    bool TakeScanQueues (bool first, juce::ReferenceCountedArray<VaskelProduct>& detections,
                         juce::ReferenceCountedArray<VaskelProduct>& pass);

    bool scannerTakesQueue = false;     // manager lock

    std::shared_ptr<std::once_flag> registryReadOnce = std::make_shared<std::once_flag>();

    /** Products the library walk would queue for install once their detection has answered
        (message thread): what is installed decides it, never what is not known yet. A Cancel
        (StopAllActions, or the product's own) takes them off. */
    juce::StringArray installsAwaitingDetection;
    void TakeAnsweredDetection (const juce::String& productID);

    /** Rung by the scanner as it ends: a product queued after its last look starts a new pass. */
    struct ScannerEnds : juce::AsyncUpdater
    {
        std::function<void()> onEnd;
        void handleAsyncUpdate() override   { onEnd(); }
    };

    ScannerEnds scannerEnds;



    VaskelProduct* FindIn (const ProductList& list, const juce::String& productID) const;
    static juce::String IdOf (const juce::String& message);
    static void CopyList (const ProductList& source, ProductList& target);
    juce::Array<ProductRecord> CopyLibrary() const;

    // The library update under way (message thread only): where it is in the catalog, the ids
    // newly acquired when it began and, once a product sold only in bundles asks for it, a copy
    // of the whole library. With refreshCatalogItems, the walk over the catalog is followed by
    // one over the products (a copy taken when it begins) that binds those outside the library.
    struct LibraryPass
    {
        int next = 0;
        bool inSlices = false, refreshCatalogItems = false, libraryDone = false;
        juce::StringArray newlyAcquired;
        std::optional<juce::Array<ProductRecord>> library;
        std::optional<juce::ReferenceCountedArray<VaskelProduct>> products;
        int nextProduct = 0;
    };

    // A timer, not a posted message: JUCE's Linux loop handles every queued message, those posted
    // meanwhile included, before it reads input again, so a slice that posted the next one would
    // keep the window deaf until the last.
    struct SliceTimer : juce::Timer
    {
        std::function<void()> onSlice;
        void timerCallback() override { onSlice(); }
    };

    std::unique_ptr<LibraryPass> libraryPass;
    SliceTimer librarySlices;
    int libraryStepsPerSlice = 0;
    bool StartLibraryUpdate (bool allowSlices, bool refreshCatalogItems);
    bool RunLibrarySlice (double budgetMs);
    bool RunLibraryStep();
    void RefreshCatalogItemsOf (const juce::String& productID);
    bool FinishLibraryPass();
    void UpdateFromLibraryItem (ProductRecord& item);
    bool CollectBundleProducts (const ProductRecord& item, juce::Array<ProductRecord>& list, juce::StringArray& path);
    void SetOwnedInCatalog (const juce::String& productID, bool owned, juce::StringArray& path);
    VaskelProduct::Ptr NewProduct();
    void SetSelfUpdateReady();
    void DriveActions();
    void DownloadNextProduct();

    /** Whether queued installs may start: the options were chosen, or no dialog asks for them. */
    bool InstallOptionsAnswered() const;

    /** Asks downloadChecks whether a product just queued has all its files; the answer puts it
        to waiting to install (TakeFilesCheck). Message thread. */
    void CheckFilesOf (VaskelProduct* product);
    void TakeFilesCheck (VaskelProduct* product, juce::uint64 token, bool allThere);

    /** The plan of the download slot's product from downloadChecks: the product asks the store
        for what it lacks, or goes on to install when nothing is missing. Message thread. */
    void TakeDownloadPlan (VaskelProduct* product, juce::uint64 attempt, const VaskelProduct::DownloadPlan& plan);
    void InstallNextProduct();
    void UninstallNextProduct();
    static int IndexIn (const ProductList& list, const juce::String& productID);
    static bool Contains (const ProductList& list, const VaskelProduct* product);

    /** The products of a view, in the list's order (any thread: it asks only the products and the
        product list). */
    juce::Array<VaskelProduct*> BuildView (const juce::ReferenceCountedArray<VaskelProduct>& products, int view) const;

    ZTInternet& client;
    Catalog& catalog;

    juce::ReferenceCountedArray<VaskelProduct, juce::CriticalSection> mProducts;

    // The first product of mProducts with each id, guarded by mProducts' lock. A product's id is
    // fixed before it joins the list, so look-ups need not ask the products.
    std::unordered_map<juce::String, VaskelProduct*, olvane::services::StringHash> productIndex;

    using RouteTable = std::unordered_map<juce::String, juce::StringArray, olvane::services::StringHash>;
    RouteTable eventRoutes;     // guarded by routesLock, see loadedRoutesPending
    mutable juce::CriticalSection routesLock;

    /** A product's ID and the IDs of the store events that concern it. */
    using ProductRoutes = std::pair<juce::String, juce::StringArray>;

    /** Adds the routes of loaded products, in their order, on routesBuilder's thread (or on this
        one when no thread can be had); route look-ups and changes wait until they are in. */
    void RouteLoadedProducts (std::vector<ProductRoutes> routes);
    static void AddRoutes (RouteTable& table, const std::vector<ProductRoutes>& routes);
    void WaitForLoadedRoutes() const;

    std::atomic<bool> loadedRoutesPending { false };
    std::chrono::milliseconds loadedRoutesDelay {};
    std::jthread routesBuilder;     // after what it touches: it is joined before they go

    /** Deletes the partial plug-in downloads of loaded products on a thread of their own: the
        downloads folder may be slow (a home share), and the window's start does not wait for it.
        Downloads of this manager's products wait until it is done (downloadsTidyPending), so
        that a download never starts on a file the tidy is about to delete; its end is told to
        this manager by tidyEnds' message on the message thread. A product that finishes an
        install at start tidies its own on its install thread. leftDownloads are the whole
        downloads of installs under way whose products the load dropped (gone from the
        catalog): no finish will take them. Message thread. */
    void TidyDownloads (std::vector<VaskelProduct::Ptr> products, juce::Array<ProductRecord> leftDownloads);

    static inline const juce::String downloadsTidiedEvent { "PM_DOWNLOADS_TIDIED" };

    /** Shared with the tidies' threads, which the destructor does not wait for: lock guards owner
        (for those threads; the message thread writes it, under the lock) and latest (the number
        of the latest tidy asked for), and is never held across a call on a file. */
    struct TidyShared
    {
        std::mutex lock;
        ProductsManager* owner = nullptr;
        juce::uint64 latest = 0;
        std::atomic<bool> pending { false }, stop { false };
    };

    const std::shared_ptr<TidyShared> tidyShared = std::make_shared<TidyShared>();
    std::atomic<bool>& downloadsTidyPending = tidyShared->pending;
    std::shared_ptr<std::atomic<bool>> lastTidyEnded;     // the latest tidy's end (message thread)
    bool downloadWaitsForTidy = false;      // message thread: a queued download waits for the tidy's end
    bool downloadWaitsForDetection = false; // message thread: a queued product waits for its detection's answer
    juce::ActionBroadcaster tidyEnds;

    void DeliverToProducts (const juce::String& message);
    void AddToProducts (VaskelProduct* product, bool atFront);

    /** A product made from an entry of the product database, with the entry's ID and whether
        the load kept it. A kept product's view keys and sort item (with its states asked) are
        read by the thread that detected it, so that the first view is built from them. */
    struct LoadedEntry
    {
        juce::String id;
        VaskelProduct::Ptr product;
        bool keep = false;
        juce::Array<ProductRecord> leftDownloads;   // of a dropped entry marking an install under way
        juce::StringArray eventIDs;     // for the manager to route
        VaskelProduct::ViewKeys viewKeys;
        std::optional<ProductSortItem> sortItem;
    };

    /** Makes and loads a product for each entry of the list, several threads side by side for a
        long list (start-up, message thread). */
    void LoadSideBySide (const juce::ValueTree& list, std::vector<LoadedEntry>& loaded);

    /** Makes the current view of a library view from the keys and sort items the loading threads
        read, when the products loaded are all the manager has (the start-up): the same view as
        BuildCurrentView and SortCurrentView give, without asking each product again. False, with
        the view untouched, where that does not apply (a store view, or an ID that leads to
        another product). Message thread. */
    bool ShowLoadedView (const std::vector<const LoadedEntry*>& added);

    /** Sorts items in place by an order number; false for an order without a comparison. */
    static bool SortItems (std::vector<const ProductSortItem*>& items, int order, int threads);

    /** Whether a library view shows a product of these keys, by what the window shows of its
        installed files (shownInstalled; hasUpdate answers the same way); hasUpdate and stage are
        asked only where the view needs them. */
    static bool IsInLibraryView (int view, const VaskelProduct::ViewKeys& keys,
                                 const std::function<bool()>& hasUpdate, const std::function<int()>& stage);
    ProductList mCurrentView, mInstallQueue, mInstallBatch, mFailedProducts, mUninstallQueue, mUninstallBatch, mScanQueue, mDetectQueue;

    // Message thread only.
    VaskelProduct* mCurrentInstall = nullptr;
    VaskelProduct* mCurrentUninstall = nullptr;
    VaskelProduct* mCurrentDownload = nullptr;
    bool mBusy = false;
    juce::String mSearchText;
    int mLibrarySortOrder = 10, mStoreSortOrder = 5, mView = 1;
    bool mCartChangedByTile = false;
    bool saveAtExit = true;
    std::atomic<bool> mHasUpdateForOlvane { false };
    std::atomic<juce::uint64> rescanGeneration { 0 };   // raised on the message thread, read by any
    bool mSelfUpdateReady = false, mHadUpdateForOlvaneAtStart = false;
    juce::String mOlvaneInstallerPath;
    std::function<void()> installDriver;
    std::function<void()> quitRequest;
    FirstInstallOptionsHost* mFirstInstallDialog = nullptr;

    juce::StringArray mNewlyAcquired;     // changed under the manager lock
    std::shared_ptr<RegistryInstallInfoList> mRegistryInstallInfos;

    mutable juce::CriticalSection settingsLock;
    DMSettings mSettings, mSettingsBeforeEdit;

    bool WriteProductDatabase() const;
    std::unique_ptr<olvane::products::DatabaseWriter> databaseWriter;

    // Counts every build or sort of the current view (message thread only), so that a view built
    // off the message thread is put in place only when nothing newer was.
    juce::uint64 viewGeneration = 0;
    olvane::platform::SerialWorker viewBuilder { "View Builder" };

    // The looks at the downloads folder for queued products (see the threads above). The latest
    // files check asked for each queued product, and the number of the download slot's attempt.
    std::unordered_map<VaskelProduct*, juce::uint64> filesChecks;
    juce::uint64 filesCheckCount = 0, downloadAttempt = 0;

    /** Looks at the product's download paths on downloadChecks' thread; what it found is handed
        to the answer on the message thread, while this manager lives. Message thread. */
    using LookAnswer = std::function<void (ProductsManager&, const VaskelProduct::FileFacts&)>;
    void LookAtDownloadsOf (VaskelProduct* product, LookAnswer answer);
    void TakeLook (juce::uint64 number, const VaskelProduct::FileFacts& facts);

    // The answers of the looks under way, by number (message thread only).
    std::unordered_map<juce::uint64, LookAnswer> pendingLooks;
    juce::uint64 lookCount = 0;
    olvane::platform::SerialWorker downloadChecks { "Download Checks" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductsManager)

    JUCE_DECLARE_NON_COPYABLE (ProductsManager)
};
