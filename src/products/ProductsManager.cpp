#include "products/ProductsManager.h"

#include "platform/ThreadPriority.h"
#include "products/InstallSearch.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"
#include "store/ZTInternet.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#if JUCE_LINUX
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace
{
const juce::String ownItemID ("6647");
const juce::String ownWindowsInstallerID ("6649");

void log (const juce::String& text)
{
    olvane::services::ExitGate::log (text);
}

juce::File settingsFile()
{
    return GetSettingsFile (GetAppDataBaseFolder());
}
} // namespace

//==============================================================================
/*  JUCE's Linux loop looks at its descriptors (the window system's input among them), then hands
    out every queued message, those posted meanwhile included. A hand-over rung from a message
    would let the scanner post its next events into the same round. Rung through a descriptor of
    the loop's own, it ends in the next round, once the loop has looked at its input. Elsewhere
    the ring ends the hand-over at once. */
class ProductsManager::HandOverSignal
{
public:
    HandOverSignal()
    {
       #if JUCE_LINUX
        state->fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        // The loop may call the descriptor's callback in the round in which the last hand of the
        // signal went: the callback keeps what it uses, the descriptor included, alive itself.
        if (state->fd >= 0)
            juce::LinuxEventLoop::registerFdCallback (state->fd, [kept = state] (int) { kept->Ended(); });
       #endif
    }

    ~HandOverSignal()
    {
       #if JUCE_LINUX
        if (state->fd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (state->fd);
       #endif
    }

    /** Starts a hand-over (scanner): the event is signalled when it ends. */
    std::shared_ptr<juce::WaitableEvent> Begin()
    {
        const std::scoped_lock sl (state->lock);
        state->current = std::make_shared<juce::WaitableEvent>();
        return state->current;
    }

    /** Message thread, from the last message of the hand-over. */
    void Ring()
    {
       #if JUCE_LINUX
        const juce::uint64 one = 1;

        if (state->fd >= 0 && ::write (state->fd, &one, sizeof (one)) == (ssize_t) sizeof (one))
            return;
       #endif

        state->Ended();
    }

private:
    struct State
    {
        ~State()
        {
           #if JUCE_LINUX
            if (fd >= 0)
                ::close (fd);
           #endif
        }

        void Ended()
        {
           #if JUCE_LINUX
            juce::uint64 count = 0;

            if (fd >= 0)
                while (::read (fd, &count, sizeof (count)) > 0) {}
           #endif

            std::shared_ptr<juce::WaitableEvent> ended;

            {
                const std::scoped_lock sl (lock);
                ended = current;
            }

            if (ended != nullptr)
                ended->signal();
        }

        int fd = -1;
        std::mutex lock;
        std::shared_ptr<juce::WaitableEvent> current;      // guarded by lock
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (HandOverSignal)
};

/** What the scanner's threads share with their manager; each thread keeps it alive itself. */
struct ProductsManager::ScannerShared
{
    /** A thread's products, which stay alive with it (a scan the disk holds included). */
    struct Pass
    {
        juce::ReferenceCountedArray<VaskelProduct> held;    // ScannerShared::lock
    };

    std::mutex lock;
    ProductsManager* owner = nullptr;   // lock: cleared by the manager's end
    std::atomic<bool> stop { false };   // the manager's end asked the passes to stop
    std::vector<Pass*> running;         // lock: the threads' products, for the end that leaves them

    // lock: while the ending manager waits for a pass, the products the pass held are handed
    // back to it here, and it lets them go on its own thread.
    bool collecting = false;
    juce::ReferenceCountedArray<VaskelProduct> handedBack;

    // Counts the threads and whether one is in a product's disk stretch, where the end may
    // leave it (see PassGate).
    olvane::products::PassGate gate;
};

namespace
{
    /** Every manager's scanner threads, those their managers left included. */
    struct ScannerThreads
    {
        std::mutex lock;
        std::condition_variable ended;
        int running = 0;    // lock
    };

    /** Never destroyed: a pass left to the disk may end while the process's statics go. */
    ScannerThreads& scannerThreads()
    {
        static auto* threads = new ScannerThreads();
        return *threads;
    }

    /** What a left scanner thread held, waiting to be let go on the message thread, where the
        products and the hand-over's signal are made: by the next manager, or a test. A left
        thread posts nothing, since the message loop may have ended. Never destroyed: what is still
        here when the process ends stays reachable rather than going on a thread it must not go
        on. */
    struct LeftBehind
    {
        std::mutex lock;
        std::vector<std::shared_ptr<void>> held;   // lock
    };

    LeftBehind& leftBehind()
    {
        static auto* left = new LeftBehind();
        return *left;
    }

    /** Message thread. */
    void LetGoOfLeftBehind()
    {
        std::vector<std::shared_ptr<void>> gone;

        {
            const std::scoped_lock sl (leftBehind().lock);
            gone.swap (leftBehind().held);
        }
    }

    template <typename Held>
    void KeepForTheMessageThread (Held&& held)
    {
        const std::scoped_lock sl (leftBehind().lock);
        leftBehind().held.push_back (std::make_shared<std::decay_t<Held>> (std::forward<Held> (held)));
    }
}

ProductsManager::ProductsManager (ZTInternet& storeClient)
    : handOverSignal (std::make_shared<HandOverSignal>()),
      scanner (std::make_shared<ScannerShared>()),
      client (storeClient),
      catalog (storeClient.GetCatalog()),
      quitRequest ([] { juce::JUCEApplicationBase::quit(); }),
      mRegistryInstallInfos (std::make_shared<RegistryInstallInfoList>())
{
    // What an earlier manager's left scanner held and has let go of since.
    LetGoOfLeftBehind();

    ZTInternet::addReference();
    scanner->owner = this;
    client.addActionListener (this);
    catalog.addActionListener (this);

    scannerEnds.onEnd = [this]
    {
        // The thread rang before its last steps: until they are done it cannot be started, and
        // this rings again.
        if (! mScanQueue.isEmpty() && ! StartScanner())
            scannerEnds.triggerAsyncUpdate();
    };

    librarySlices.onSlice = [this]
    {
        if (libraryPass == nullptr || RunLibrarySlice (librarySliceMs))
        {
            librarySlices.stopTimer();

            if (libraryPass != nullptr)
                FinishLibraryPass();
        }
    };

    databaseWriter = std::make_unique<olvane::products::DatabaseWriter> ([this] { return WriteProductDatabase(); });
    tidyShared->owner = this;
    tidyEnds.addActionListener (this);
    LoadSettingsFile (mSettings, settingsFile());
}

ProductsManager::~ProductsManager()
{
    // A library update in slices ends here: it has touched only products that stay whole.
    librarySlices.stopTimer();
    libraryPass.reset();
    viewBuilder.end();

    // A look at the downloads folder that the disk holds ends on its own: a quit never waits for it.
    downloadChecks.leave();

    // A pass between products sees the request before its next one and ends there; one in a
    // product's work reaches either its end or the product's disk stretch, where it is left to end
    // on its own (the disk may hold it) with its products alone. Never killed.
    {
        const std::scoped_lock sl (scanner->lock);
        scanner->owner = nullptr;
        scanner->stop = true;
        scanner->collecting = true;
    }

    bool left = false;

    {
        auto& gate = scanner->gate;
        std::unique_lock ul (gate.lock);
        gate.changed.wait (ul, [&gate] { return gate.passes == 0 || gate.inStretch > 0; });
        left = gate.left = gate.passes > 0;
    }

    {
        juce::ReferenceCountedArray<VaskelProduct> handedBack;

        {
            const std::scoped_lock sl (scanner->lock);
            scanner->collecting = false;
            handedBack.swapWith (scanner->handedBack);

            // A left pass's products stay alive with it: they give back their hold on the store
            // client now, which goes with the program, and the pass touches nothing of it again.
            if (left)
                for (auto* pass : scanner->running)
                    for (auto* product : pass->held)
                        product->GiveBackStoreClient();
        }
    }

    if (left)
        log ("ProductsManager::~ProductsManager() - the scanner pass is left to end on its own");

    scannerEnds.cancelPendingUpdate();

    // The tidy of the downloads stops between downloads; a delete the disk holds ends on its own,
    // and neither it nor a left look answers from now on.
    tidyEnds.removeActionListener (this);

    {
        const std::scoped_lock sl (tidyShared->lock);
        tidyShared->owner = nullptr;
        tidyShared->stop = true;
    }

    pendingLooks.clear();

    catalog.ReleaseOwnDownloads();

    // Tiles may keep products alive after this: they stop asking the manager for anything, and
    // their threads end now, or, still in a look the disk holds, on their own.
    for (auto& product : GetProducts())
    {
        product->removeActionListener (this);
        product->DetachFromOwner();
        product->EndOrLeaveInstallThread();
    }

    if (saveAtExit)
    {
        SaveProducts();
        SaveSettingsFile (GetSettingsCopy(), settingsFile());
    }

    // A write asked for and not started is left: the products are about to go.
    databaseWriter.reset();

    for (auto* list : { &mCurrentView, &mInstallQueue, &mInstallBatch, &mFailedProducts, &mUninstallQueue, &mUninstallBatch, &mScanQueue, &mDetectQueue })
        list->clear();

    mCurrentInstall = mCurrentUninstall = mCurrentDownload = nullptr;

    {
        const juce::ScopedLock sl (mProducts.getLock());
        productIndex.clear();
        mProducts.clear();
    }

    catalog.removeActionListener (this);
    client.removeActionListener (this);
    ZTInternet::releaseReference();
}

//==============================================================================
VaskelProduct* ProductsManager::FindProduct (const juce::String& productID) const
{
    const juce::ScopedLock sl (mProducts.getLock());
    auto found = productIndex.find (productID);
    return found != productIndex.end() ? found->second : nullptr;
}

void ProductsManager::AddToProducts (VaskelProduct* product, bool atFront)
{
    const juce::ScopedLock sl (mProducts.getLock());

    if (atFront)
    {
        mProducts.insert (0, product);
        productIndex[product->GetProductID()] = product;
    }
    else
    {
        mProducts.add (product);
        productIndex.emplace (product->GetProductID(), product);
    }
}

VaskelProduct* ProductsManager::FindIn (const ProductList& list, const juce::String& productID) const
{
    for (int i = 0;; ++i)
    {
        VaskelProduct* product;

        {
            const juce::ScopedLock sl (list.getLock());

            if (i >= list.size())
                return nullptr;

            product = list.getUnchecked (i);
        }

        if (product != nullptr && product->GetProductID() == productID)
            return product;
    }
}

int ProductsManager::GetNumProducts() const
{
    return mProducts.size();
}

juce::ReferenceCountedArray<VaskelProduct> ProductsManager::GetProducts() const
{
    const juce::ScopedLock sl (mProducts.getLock());
    juce::ReferenceCountedArray<VaskelProduct> copy;

    for (auto* product : mProducts)
        copy.add (product);

    return copy;
}

void ProductsManager::CopyList (const ProductList& source, ProductList& target)
{
    ProductList copy;

    {
        const juce::ScopedLock sl (source.getLock());
        copy.addArray (source);
    }

    const juce::ScopedLock sl (target.getLock());
    target.swapWith (copy);
}

juce::StringArray ProductsManager::GetNewlyAcquired() const
{
    const juce::ScopedLock sl (*this);
    return mNewlyAcquired;
}

void ProductsManager::SetSettings (const DMSettings& settings)
{
    const juce::ScopedLock sl (settingsLock);
    mSettings = settings;
}

bool ProductsManager::SaveSettingsNow() const
{
    return SaveSettingsFile (GetSettingsCopy(), settingsFile());
}

DMSettings ProductsManager::GetSettingsCopy() const
{
    const juce::ScopedLock sl (settingsLock);
    return mSettings;
}

juce::String ProductsManager::IdOf (const juce::String& message)
{
    return IntValueAsString (message);
}

std::function<void()> ProductsManager::RegistryRead()
{
    return [once = registryReadOnce, infos = mRegistryInstallInfos]
    {
        std::call_once (*once, [&infos]
        {
            auto fresh = ReadMakerRegistryInstallPaths();
            const juce::ScopedLock sl (infos->getLock());
            infos->swapWith (fresh);
        });
    };
}

void ProductsManager::QueueDetection (VaskelProduct* product)
{
    if (product == nullptr)
        return;

    product->AwaitDetection();

    if (! product->IsDetectionPending())
        return;

    {
        const juce::ScopedLock sl (*this);
        mDetectQueue.addIfNotAlreadyThere (product);
    }

    // A library update under way starts the scanner when it ends.
    if (libraryPass == nullptr)
        StartScanner();
}

bool ProductsManager::BindProduct (VaskelProduct* product)
{
    if (product == nullptr || ! product->IsBound (true, false))
        return false;

    QueueDetection (product);
    return true;
}

void ProductsManager::TakeAnsweredDetection (const juce::String& productID)
{
    auto* product = FindProduct (productID);

    if (product == nullptr || product->IsDetectionPending())
        return;

    // Only now does the product say whether it needs installing: one bought and already
    // installed is not installed again.
    if (installsAwaitingDetection.contains (productID))
    {
        installsAwaitingDetection.removeString (productID);

        if (product->IsBound (false))
            AddProductToInstall (product, 0);
    }

    // A click queued it before the answer: with nothing to install it leaves the queue, as a
    // click on a product without an update does.
    if (product->GetStage() == CP_WAITING_TO_DOWNLOAD && Contains (mInstallQueue, product) && product->HasUpdate() == Detected::no)
    {
        log ("ProductsManager::AddProductToInstall() - skipping " + product->GetName() + "(" + productID + ") (no update)");
        mInstallQueue.removeAllInstancesOf (product);
        CopyList (mInstallQueue, mInstallBatch);
        product->SetNewStage (CP_NORMAL);
        sendActionMessage ("PM_ACTION_QUEUE_CHANGED");
    }

    if (std::exchange (downloadWaitsForDetection, false))
        DoNextAction_InstallOrUninstall();
}

//==============================================================================
void ProductsManager::RouteProductEvents (const juce::String& productID, const juce::StringArray& eventIDs)
{
    WaitForLoadedRoutes();
    const juce::ScopedLock sl (routesLock);

    for (auto& eventID : eventIDs)
        eventRoutes[eventID].addIfNotAlreadyThere (productID);
}

void ProductsManager::DeliverToProducts (const juce::String& message)
{
    static const char* const productFileEvents[] = { "product_saved_", "download_failed_file_",
                                                      "download_started_file_", "downloaded_image_" };

    if (std::none_of (std::begin (productFileEvents), std::end (productFileEvents),
                      [&] (auto* prefix) { return message.contains (prefix); }))
        return;

    juce::StringArray concerned;
    WaitForLoadedRoutes();

    {
        const juce::ScopedLock sl (routesLock);

        if (auto found = eventRoutes.find (IdOf (message)); found != eventRoutes.end())
            concerned = found->second;
    }

    // mProducts keeps every product found alive; a product that has left it is not asked.
    for (auto& productID : concerned)
        if (VaskelProduct::Ptr product = FindProduct (productID))
            product->actionListenerCallback (message);
}

//==============================================================================
void ProductsManager::DoNextAction_InstallOrUninstall()
{
    if (installDriver)
        installDriver();
    else
        DriveActions();
}

bool ProductsManager::AddProductToInstall (VaskelProduct* product, int index)
{
    if (product == nullptr)
        return false;

    mFailedProducts.removeAllInstancesOf (product);
    bool queued = false;

    // A product whose detection has not answered is queued: the answer says whether it goes.
    if (product->HasUpdate() == Detected::no)
    {
        log ("ProductsManager::AddProductToInstall() - skipping " + product->GetName() + "(" + product->GetProductID() + ") (no update)");
    }
    else
    {
        {
            const juce::ScopedLock sl (mInstallQueue.getLock());

            if (index >= 0)
            {
                mInstallQueue.removeAllInstancesOf (product);
                mInstallQueue.insert (index, product);
            }
            else
            {
                mInstallQueue.addIfNotAlreadyThere (product);
            }
        }

        product->SetNewStage (CP_WAITING_TO_DOWNLOAD);
        log ("ProductsManager::AddProductToInstall() : Added " + product->GetName() + "(" + product->GetProductID()
             + "), its files are looked for.");
        CheckFilesOf (product);

        sendActionMessage ("PM_ACTION_QUEUE_CHANGED");
        queued = true;
    }

    CopyList (mInstallQueue, mInstallBatch);
    return queued;
}

//==============================================================================
void ProductsManager::actionListenerCallback (const juce::String& message)
{
    // The downloads the start left are tidied: the downloads that waited for it may go (unless
    // a later load's tidy began meanwhile: its own end comes). Only a download that waited is
    // driven: queued work may still wait for the user's options.
    if (message == downloadsTidiedEvent)
    {
        if (downloadsTidyPending.load())
            return;

        catalog.ReleaseOwnDownloads();

        if (std::exchange (downloadWaitsForTidy, false))
            DoNextAction_InstallOrUninstall();

        // Passed on to the listeners once what it started is under way.
        sendActionMessage (downloadsTidiedEvent);
        return;
    }

    DeliverToProducts (message);

    // A picture concerns only the products it was routed to; with one per product after a
    // sign-in, the tests below would cost more than the delivery.
    if (message.startsWith ("downloaded_image_"))
        return;

    auto id = IdOf (message);

    auto finishFrom = [&] (ProductList& queue, bool failed, const juce::String& what)
    {
        if (auto* product = FindIn (queue, id))
        {
            queue.removeAllInstancesOf (product);

            if (failed)
                mFailedProducts.addIfNotAlreadyThere (product);

            log (" ProductsManager::actionListenerCallback(): " + what + " " + product->GetName());
        }

        DoNextAction_InstallOrUninstall();
        sendActionMessage (message);
    };

    if (message.startsWith ("CP_DetectDone_") || message.startsWith ("CP_ScanDone_"))
        TakeAnsweredDetection (id);

    if (message.contains ("CP_Downloaded_"))
    {
        mCurrentDownload = nullptr;

        if (auto* product = FindIn (mInstallQueue, id))
            log (" ProductsManager::actionListenerCallback(): Finished download " + product->GetName() + " (queued)");

        DoNextAction_InstallOrUninstall();
    }
    else if (message.contains ("CP_DownloadedFail_"))
    {
        mCurrentDownload = nullptr;
        finishFrom (mInstallQueue, true, "FAILED download");
    }
    else if (message.contains ("Installed_"))
    {
        // A product that finished an install the last run left (at the start, outside the queue)
        // does not end the install running meanwhile.
        if (mCurrentInstall != nullptr && mCurrentInstall->GetProductID() == id)
            mCurrentInstall = nullptr;

        finishFrom (mInstallQueue, false, "Finished install");
    }
    else if (message.contains ("Install_Failed_"))
    {
        // As for "Installed_": a finish at start that failed does not end the install running.
        if (mCurrentInstall != nullptr && mCurrentInstall->GetProductID() == id)
            mCurrentInstall = nullptr;

        finishFrom (mInstallQueue, true, "Failed install");
    }
    else if (message.contains ("Uninstalling_"))
    {
    }
    else if (message.contains ("Uninstalled_"))
    {
        // An uninstall that began the moment its Cancel came (the slot was freed then) does not
        // end the uninstall running meanwhile.
        if (mCurrentUninstall != nullptr && mCurrentUninstall->GetProductID() == id)
            mCurrentUninstall = nullptr;

        if (auto* product = FindIn (mUninstallQueue, id))
            mUninstallQueue.removeAllInstancesOf (product);

        sendActionMessage ("PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI");
        DoNextAction_InstallOrUninstall();

        // Told on as every other outcome is: a click's uninstall ends in one of the two.
        sendActionMessage (message);
    }
    else if (message.contains ("Uninstall_Failed_"))
    {
        // A click refused for a busy product does not end the uninstall running meanwhile.
        if (mCurrentUninstall != nullptr && mCurrentUninstall->GetProductID() == id)
            mCurrentUninstall = nullptr;

        finishFrom (mUninstallQueue, false, "Failed uninstall");
    }
    else if (message.contains ("CP_Scanning_") || message.contains ("CP_ScanDone_") || message.contains ("Installing_")
             || message.contains ("CP_Waiting_To_Download_") || message.contains ("CP_Downloading_"))
    {
        sendActionMessage (message);
    }
    else if (message.contains ("bought_Product_"))
    {
        if (id == ownItemID)
            return;

        ProductRecord item;

        if (catalog.FindProduct (id, item) < 0)
            return;

        item.bOwnedByUser = true;

        if (auto* product = FindProduct (id))
        {
            product->SetLibraryRecord (item);
            product->SetNewStage (CP_NORMAL);
        }

        juce::Array<ProductRecord> contained;
        CollectBundleProducts (item, contained);

        for (auto& record : contained)
        {
            // A product sold only inside the acquired item is owned through it.
            if (auto* product = FindProduct (record.productID); product != nullptr && record.not_sold_individually)
                product->SetPurchaseRecord (item);

            {
                const juce::ScopedLock sl (*this);
                mNewlyAcquired.addIfNotAlreadyThere (record.productID);
            }

            log ("Item added:" + record.name);
        }
    }
    else if (message.contains ("failed_To_Buy_Product_"))
    {
        ProductRecord item;

        if (catalog.FindProduct (id, item) < 0)
            return;

        if (auto* product = FindProduct (id))
        {
            log ("Failed to add free product " + item.name);
            product->SetNewStage (CP_NORMAL);
        }
    }
    else if (message.contains ("product_saved_"))
    {
        if (id == ownWindowsInstallerID)
            SetSelfUpdateReady();
    }
}

//==============================================================================
bool ProductsManager::TakeScanQueues (bool first, juce::ReferenceCountedArray<VaskelProduct>& detections,
                                      juce::ReferenceCountedArray<VaskelProduct>& pass)
{
    const juce::ScopedLock sl (*this);

    {
        const juce::ScopedLock queueLock (mScanQueue.getLock());

        for (auto* product : mScanQueue)
            pass.add (product);

        mScanQueue.clear();
    }

    {
        const juce::ScopedLock queueLock (mDetectQueue.getLock());

        for (auto* product : mDetectQueue)
            detections.add (product);

        mDetectQueue.clear();
    }

    // What was newly acquired is handed over with the products a library update queued.
    if (! pass.isEmpty() || (first && detections.isEmpty()))
        mNewlyAcquired.clear();

    scannerTakesQueue = ! pass.isEmpty() || ! detections.isEmpty();
    return scannerTakesQueue;
}

void ProductsManager::RunScanner (std::shared_ptr<ScannerShared> shared)
{
    log ("ProductsManager::run() - thread enter");

    olvane::products::InstallSearch search;
    search.SetGate (&shared->gate);
    bool paced = true;
    int sinceHandOver = 0;

    ScannerShared::Pass me;

    {
        const std::scoped_lock sl (shared->lock);
        shared->running.push_back (&me);
    }

    auto stopped = [&]
    {
        if (! shared->stop.load())
            return false;

        if (! search.WasLeft())
            log ("ProductsManager::run() - thread stopped before the end of the pass");

        return true;
    };

    auto handOver = [&]
    {
        if (! paced || ++sinceHandOver != scanEventsPerHandOver)
            return;

        sinceHandOver = 0;
        std::shared_ptr<HandOverSignal> signal;
        int waitMs = 0;

        {
            const std::scoped_lock sl (shared->lock);

            if (shared->owner != nullptr)
            {
                signal = shared->owner->handOverSignal;
                waitMs = shared->owner->handOverWaitMs.load();
            }
        }

        paced = signal != nullptr && WaitForMessageThread (*shared, signal, waitMs);

        if (signal == nullptr)
            return;

        // While the manager is there it holds the signal too (it lets go of its own only after it
        // has cleared itself under this lock): this copy is not the last. Once it has gone, the
        // signal goes on the message thread, where its descriptor is unregistered.
        {
            const std::scoped_lock sl (shared->lock);

            if (shared->owner != nullptr)
            {
                signal.reset();
                return;
            }
        }

        KeepForTheMessageThread (std::move (signal));
    };

    auto end = [&] (bool finished)
    {
        juce::ReferenceCountedArray<VaskelProduct> held;

        {
            const std::scoped_lock sl (shared->lock);
            shared->running.erase (std::find (shared->running.begin(), shared->running.end(), &me));
            held.swapWith (me.held);

            if (auto* owner = shared->owner)
            {
                if (finished)
                {
                    log ("ProductsManager::run() - thread exit");
                    owner->sendActionMessage ("PM_FINISHED_ALL_MY_PRODUCT_SCAN");
                    owner->scannerEnds.triggerAsyncUpdate();
                }
                else
                {
                    const juce::ScopedLock ol (*owner);
                    owner->scannerTakesQueue = false;
                }

                // The manager holds its products itself: these go with its own references.
                held.clear();
            }
            else if (shared->collecting)
            {
                shared->handedBack.addArray (held);
                held.clear();
            }
        }

        // Left by its manager: nothing is posted, since the message loop may have ended.
        if (! held.isEmpty())
            KeepForTheMessageThread (std::move (held));

        {
            const std::scoped_lock sl (shared->gate.lock);
            --shared->gate.passes;
        }

        shared->gate.changed.notify_all();

        auto& threads = scannerThreads();

        {
            const std::scoped_lock sl (threads.lock);
            --threads.running;
        }

        threads.ended.notify_all();
    };

    // A library update that comes during a pass queues its products and leaves them to this
    // thread: they make another pass.
    for (bool first = true;; first = false)
    {
        // Only this thread's list (me.held) keeps the products alive here: what it holds is let go
        // on the message thread, never on this one (see end).
        juce::Array<VaskelProduct*> pass, detections;
        bool ending = false, taken = false;

        {
            const std::scoped_lock sl (shared->lock);
            ending = shared->owner == nullptr || shared->stop.load();

            if (! ending)
            {
                juce::ReferenceCountedArray<VaskelProduct> takenDetections, takenPass;
                taken = shared->owner->TakeScanQueues (first, takenDetections, takenPass);
                me.held.addArray (takenDetections);
                me.held.addArray (takenPass);
                detections.addArray (takenDetections.begin(), takenDetections.size());
                pass.addArray (takenPass.begin(), takenPass.size());
            }
        }

        if (ending)
            return end (false);

        if (! taken)
            break;

        // The detections first: a product awaiting one shows "Scanning" until it answers, and a
        // product also queued for a scan is scanned once it reads normal again.
        for (auto* product : detections)
        {
            if (stopped())
                return end (false);

            product->DetectIfPending (search);

            if (search.WasLeft())
                return end (false);

            handOver();
        }

        for (auto* product : pass)
        {
            if (stopped())
                return end (false);

            // A product a click queued is left to its action, however close the click came.
            const auto scannedNow = product->ScanIfNormal (search);

            if (search.WasLeft())
                return end (false);

            if (! scannedNow)
                log ("Skipped scanning product " + product->GetName() + " as it was not in CP_NORMAL");

            handOver();
        }
    }

    end (true);
}

bool ProductsManager::StartScanner()
{
    const juce::ScopedLock sl (*this);

    // Past its last look at the queue, a thread is ending: a new one takes what came since.
    if (! scannerTakesQueue)
    {
        CountScannerThread (+1);

        try
        {
            std::thread ([shared = scanner]
            {
                juce::Thread::setCurrentThreadName ("Product Scanner");

                // Detection is background work: on a busy machine it must not take the message
                // thread's turns on a core, least of all while the window paints its first list.
                olvane::platform::LowerThisThreadsPriority();
                RunScanner (shared);
            }).detach();

            scannerTakesQueue = true;
        }
        catch (const std::system_error&)
        {
            CountScannerThread (-1);
        }
    }

    return scannerTakesQueue;
}

void ProductsManager::CountScannerThread (int change)
{
    {
        const std::scoped_lock sl (scanner->gate.lock);
        scanner->gate.passes += change;
    }

    scanner->gate.changed.notify_all();

    const std::scoped_lock tl (scannerThreads().lock);
    scannerThreads().running += change;
}

bool ProductsManager::IsScanning() const
{
    return libraryPass != nullptr || scanner->gate.passes.load() > 0;
}

bool ProductsManager::WaitUntilScannerEnded (int milliseconds) const
{
    auto& gate = scanner->gate;
    std::unique_lock ul (gate.lock);
    auto ended = [&gate] { return gate.passes.load() == 0; };

    if (milliseconds < 0)
    {
        gate.changed.wait (ul, ended);
        return true;
    }

    return gate.changed.wait_for (ul, std::chrono::milliseconds (milliseconds), ended);
}

void ProductsManager::RunScannerPassHere()
{
    {
        const juce::ScopedLock sl (*this);
        CountScannerThread (+1);
    }

    RunScanner (scanner);
}

void ProductsManager::WaitUntilLeftScannersEnded()
{
    auto& threads = scannerThreads();

    {
        std::unique_lock ul (threads.lock);
        threads.ended.wait (ul, [&threads] { return threads.running == 0; });
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        LetGoOfLeftBehind();
}

bool ProductsManager::WaitForMessageThread (ScannerShared& shared, const std::shared_ptr<HandOverSignal>& signal, int waitMs)
{
    // JUCE's Linux loop handles every queued message, those posted meanwhile included, before it
    // reads input again: a pass that posted faster than the window handles its events would keep
    // the window deaf until the pass ends. Waiting until the window has handled what came so far
    // leaves the queue empty for a moment, and the loop reads input then.
    auto handled = signal->Begin();

    // Two hops: the first comes after the products' events, the second after what the manager
    // passed on to the window while handling them; the ring ends the wait once the loop has
    // looked at its input (HandOverSignal).
    if (! olvane::services::ExitGate::callAsync ([signal] { juce::MessageManager::callAsync ([signal] { signal->Ring(); }); }))
        return false;

    for (int waited = 0; waited < waitMs; waited += 10)
    {
        if (handled->wait (10))
            return true;

        if (shared.stop.load())
            return false;
    }

    // The message thread is busy elsewhere or waits for this pass: the rest goes unpaced.
    return false;
}
