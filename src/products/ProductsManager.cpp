#include "products/ProductsManager.h"

#include "products/InstallSearch.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"
#include "store/ZTInternet.h"

#include <algorithm>
#include <mutex>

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
    juce::Logger::writeToLog (text);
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
        fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (fd >= 0)
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { Ended(); });
       #endif
    }

    ~HandOverSignal()
    {
       #if JUCE_LINUX
        if (fd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (fd);
            ::close (fd);
        }
       #endif
    }

    /** Starts a hand-over (scanner): the event is signalled when it ends. */
    std::shared_ptr<juce::WaitableEvent> Begin()
    {
        const std::scoped_lock sl (lock);
        current = std::make_shared<juce::WaitableEvent>();
        return current;
    }

    /** Message thread, from the last message of the hand-over. */
    void Ring()
    {
       #if JUCE_LINUX
        const juce::uint64 one = 1;

        if (fd >= 0 && ::write (fd, &one, sizeof (one)) == (ssize_t) sizeof (one))
            return;
       #endif

        Ended();
    }

private:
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

    JUCE_DECLARE_NON_COPYABLE (HandOverSignal)
};

ProductsManager::ProductsManager (ZTInternet& storeClient)
    : juce::Thread ("Product Scanner"),
      handOverSignal (std::make_shared<HandOverSignal>()),
      client (storeClient),
      catalog (storeClient.GetCatalog()),
      quitRequest ([] { juce::JUCEApplicationBase::quit(); }),
      mRegistryInstallInfos (std::make_shared<RegistryInstallInfoList>())
{
    ZTInternet::addReference();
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

    // The pass looks for the request between products, so it ends within one product's scan.
    // It is never killed: a killed thread takes the program down with it.
    if (isThreadRunning())
    {
        signalThreadShouldExit();

        if (! waitForThreadToExit (10000))
        {
            log ("ProductsManager::~ProductsManager() - still waiting for the scanner pass");
            waitForThreadToExit (-1);
        }
    }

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

void ProductsManager::EnsureRegistryRead()
{
    std::call_once (registryRead, [this]
    {
        auto fresh = ReadMakerRegistryInstallPaths();
        const juce::ScopedLock sl (mRegistryInstallInfos->getLock());
        mRegistryInstallInfos->swapWith (fresh);
    });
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
    if (product->GetStage() == CP_WAITING_TO_DOWNLOAD && Contains (mInstallQueue, product) && ! product->HasUpdate())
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
    if (! product->HasUpdate() && ! product->IsDetectionPending())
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
void ProductsManager::run()
{
    log ("ProductsManager::run() - thread enter");

    olvane::products::InstallSearch search;
    bool paced = true;
    int sinceHandOver = 0;

    // A library update that comes during a pass queues its products and leaves them to this
    // thread: they make another pass.
    for (bool first = true;; first = false)
    {
        juce::Array<VaskelProduct*> pass, detections;

        {
            const juce::ScopedLock sl (*this);

            {
                const juce::ScopedLock queueLock (mScanQueue.getLock());
                pass.addArray (mScanQueue);
                mScanQueue.clear();
            }

            {
                const juce::ScopedLock queueLock (mDetectQueue.getLock());
                detections.addArray (mDetectQueue);
                mDetectQueue.clear();
            }

            // What was newly acquired is handed over with the products a library update queued.
            if (! pass.isEmpty() || (first && detections.isEmpty()))
                mNewlyAcquired.clear();

            scannerTakesQueue = ! pass.isEmpty() || ! detections.isEmpty();

            if (! scannerTakesQueue)
                break;
        }

        // The detections first: a product awaiting one shows "Scanning" until it answers, and a
        // product also queued for a scan is scanned once it reads normal again.
        for (auto* product : detections)
        {
            if (threadShouldExit())
            {
                {
                    const juce::ScopedLock sl (*this);
                    scannerTakesQueue = false;
                }

                log ("ProductsManager::run() - thread stopped before the end of the pass");
                return;
            }

            product->DetectIfPending (search);

            if (paced && ++sinceHandOver == scanEventsPerHandOver)
            {
                sinceHandOver = 0;
                paced = WaitForMessageThread();
            }
        }

        for (auto* product : pass)
        {
            if (threadShouldExit())
            {
                {
                    const juce::ScopedLock sl (*this);
                    scannerTakesQueue = false;
                }

                log ("ProductsManager::run() - thread stopped before the end of the pass");
                return;
            }

            // The products stay alive: the destructor stops this thread before it lets them go. A
            // product a click queued is left to its action, however close the click came.
            if (! product->ScanIfNormal (search))
                log ("Skipped scanning product " + product->GetName() + " as it was not in CP_NORMAL");

            if (paced && ++sinceHandOver == scanEventsPerHandOver)
            {
                sinceHandOver = 0;
                paced = WaitForMessageThread();
            }
        }
    }

    log ("ProductsManager::run() - thread exit");
    sendActionMessage ("PM_FINISHED_ALL_MY_PRODUCT_SCAN");
    scannerEnds.triggerAsyncUpdate();
}

bool ProductsManager::StartScanner()
{
    const juce::ScopedLock sl (*this);

    // Past its last look at the queue, the thread is ending and cannot be started yet: its end
    // (scannerEnds) starts the pass instead.
    if (! scannerTakesQueue)
        scannerTakesQueue = startThread();

    return scannerTakesQueue;
}

bool ProductsManager::WaitForMessageThread()
{
    // JUCE's Linux loop handles every queued message, those posted meanwhile included, before it
    // reads input again: a pass that posted faster than the window handles its events would keep
    // the window deaf until the pass ends. Waiting until the window has handled what came so far
    // leaves the queue empty for a moment, and the loop reads input then.
    auto signal = handOverSignal;
    auto handled = signal->Begin();

    // Two hops: the first comes after the products' events, the second after what the manager
    // passed on to the window while handling them; the ring ends the wait once the loop has
    // looked at its input (HandOverSignal).
    if (! juce::MessageManager::callAsync ([signal] { juce::MessageManager::callAsync ([signal] { signal->Ring(); }); }))
        return false;

    for (int waited = 0; waited < handOverWaitMs; waited += 10)
    {
        if (handled->wait (10))
            return true;

        if (threadShouldExit())
            return false;
    }

    // The message thread is busy elsewhere or waits for this pass: the rest goes unpaced.
    return false;
}
