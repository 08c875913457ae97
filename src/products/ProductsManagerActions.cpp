#include "products/ProductsManager.h"

#include <algorithm>
#include <vector>

namespace
{
void logActions (const juce::String& text)
{
    olvane::services::ExitGate::log (text);
}

juce::String nameAndID (VaskelProduct& product)
{
    return product.GetName() + "(" + product.GetProductID() + ")";
}

/** A copy taken under the list's lock, so that walking it calls into products without the lock. */
juce::Array<VaskelProduct*> snapshot (const ProductsManager::ProductList& list)
{
    const juce::ScopedLock sl (list.getLock());
    juce::Array<VaskelProduct*> copy;
    copy.addArray (list);
    return copy;
}
} // namespace

//==============================================================================
int ProductsManager::IndexIn (const ProductList& list, const juce::String& productID)
{
    auto products = snapshot (list);

    for (int i = 0; i < products.size(); ++i)
        if (products[i] != nullptr && products[i]->GetProductID() == productID)
            return i;

    return -1;
}

bool ProductsManager::Contains (const ProductList& list, const VaskelProduct* product)
{
    return list.contains (const_cast<VaskelProduct*> (product));
}

bool ProductsManager::AddProductToInstallById (const juce::String& productID)
{
    auto* product = FindProduct (productID);
    return product != nullptr && AddProductToInstall (product, -1);
}

void ProductsManager::AddOwnedProductsToInstall()
{
    bool added = false;

    for (auto* product : snapshot (mCurrentView))
    {
        mFailedProducts.removeAllInstancesOf (product);
        auto name = nameAndID (*product);

        // A product whose detection has not answered is queued as a click queues it: the answer
        // says whether it goes (TakeAnsweredDetection).
        if (! product->IsOwned() || ! product->IsBound (false) || product->HasUpdate() == Detected::no)
        {
            logActions ("ProductsManager::AddOwnedProductsToInstall() - skipping " + name + " (no update)");
        }
        else if (const auto stage = product->GetStage(); stage != CP_NORMAL && stage != CP_SCANNING)
        {
            // A scan is no work of the user's: a product it holds is queued as a click queues it,
            // and its install waits for the scan's end (VaskelProduct::StartActionThread).
            logActions ("ProductsManager::AddOwnedProductsToInstall: Product is already in the install list: " + name
                 + " - skipping since its already on the list.");
        }
        else
        {
            mInstallQueue.addIfNotAlreadyThere (product);
            added = true;
            product->SetNewStage (CP_WAITING_TO_DOWNLOAD);
            logActions ("ProductsManager::AddOwnedProductsToInstall() : Added " + name + ", its files are looked for.");
            CheckFilesOf (product);
        }
    }

    if (added)
        sendActionMessage ("PM_ACTION_QUEUE_CHANGED");

    CopyList (mInstallQueue, mInstallBatch);
}

void ProductsManager::AddProductToUninstall (const ProductRecord& record)
{
    if (auto* product = FindProduct (record.productID))
        QueueForUninstall (*product, "AddProductToUninstall");

    CopyList (mUninstallQueue, mUninstallBatch);
}

void ProductsManager::QueueForUninstall (VaskelProduct& product, const char* entry)
{
    // Taken from normal, or from a scan that began as the click came (the uninstall then follows
    // the scan): a click on a product that read normal is never dropped unsaid, one of "Uninstall
    // All" neither.
    if (int found = CP_NORMAL; ! product.TakeForAction (CP_WAITING_TO_UNINSTALL, found))
    {
        logActions (juce::String (entry) + ": skipping adding product + " + product.GetName() + " as it's stage is " + StageToString (found));

        // Already on its way out: the click is done. Busy with an install: the user is told.
        if (found != CP_WAITING_TO_UNINSTALL && found != CP_UNINSTALLING)
        {
            product.SetErrorMessage ("The uninstall of " + product.GetName()
                                     + " could not start: the product is still busy. Try again when it is done.");
            product.sendActionMessage ("Uninstall_Failed_" + product.GetProductID());
        }

        return;
    }

    mUninstallQueue.addIfNotAlreadyThere (&product);
}

void ProductsManager::AddAllProductsToUninstall (bool onlyUnowned)
{
    for (auto& product : GetProducts())
        if (product->IsInstalled() == Detected::yes && ! (onlyUnowned && product->IsOwned()))
            QueueForUninstall (*product, "AddAllProductsToUninstall");

    CopyList (mUninstallQueue, mUninstallBatch);
}

void ProductsManager::AddAllProductsToUninstallFromCurrentView()
{
    for (auto* product : snapshot (mCurrentView))
        if (product->IsInstalled() == Detected::yes)
            QueueForUninstall (*product, "AddAllProductsToUninstallFromCurrentView");

    CopyList (mUninstallQueue, mUninstallBatch);
}

bool ProductsManager::RemoveProductFromQueues (VaskelProduct* product)
{
    if (product == nullptr)
        return false;

    auto stage = product->GetStage();

    if (stage == CP_INSTALLING || stage == CP_UNINSTALLING)
        return false;

    logActions ("Removing " + product->GetName() + " from any queue.");

    // Nor queued once its detection answers.
    installsAwaitingDetection.removeString (product->GetProductID());

    if (auto* queued = FindProduct (product->GetProductID()))
    {
        queued->SetNewStage (CP_NORMAL);

        if (queued == mCurrentInstall)
        {
            queued->StopAction();
            mCurrentInstall = nullptr;
        }

        if (queued == mCurrentDownload)
            mCurrentDownload = nullptr;

        if (queued->HasActiveDownloads())
            queued->CancelDownloads();

        mInstallQueue.removeAllInstancesOf (queued);
        sendActionMessage ("PM_ACTION_QUEUE_CHANGED");
    }

    CopyList (mInstallQueue, mInstallBatch);

    if (Contains (mUninstallQueue, product))
    {
        mUninstallQueue.removeAllInstancesOf (product);
        product->SetNewStage (CP_NORMAL);

        // Its uninstall had the slot but never began (it waited for a scan's end, or its thread's
        // look at the installed files is still held): the slot is free again, or the queue would
        // wait for an end that never comes. A thread that meets the cancel ends without a word.
        if (product == mCurrentUninstall)
            mCurrentUninstall = nullptr;
    }

    CopyList (mUninstallQueue, mUninstallBatch);

    product->SetNewStage (CP_NORMAL);
    DoNextAction_InstallOrUninstall();
    return true;
}

//==============================================================================
bool ProductsManager::InstallOptionsAnswered() const
{
    return mFirstInstallDialog == nullptr || GetSettingsCopy().ShowedFirstInstallOptionsDialog;
}

void ProductsManager::DriveActions()
{
    // Queued installs wait for the user's answer to the options dialog: whatever else drives the
    // queue meanwhile (the start's tidy ending, an uninstall ending) starts nothing.
    if (! mInstallQueue.isEmpty() && ! InstallOptionsAnswered())
        return;

    if (! mBusy && (! mInstallQueue.isEmpty() || ! mUninstallQueue.isEmpty()))
    {
        mBusy = true;
        sendActionMessage ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION");
        logActions (! mInstallQueue.isEmpty() ? "ProductsManager::DoNextAction_InstallOrUninstall() : Starting installing."
                                       : "ProductsManager::DoNextAction_InstallOrUninstall() : Starting uninstalling.");
    }

    DownloadNextProduct();

    if (mInstallQueue.isEmpty())
    {
        if (! mUninstallQueue.isEmpty() && mCurrentUninstall == nullptr)
            UninstallNextProduct();
    }
    else if (mCurrentInstall == nullptr)
    {
        InstallNextProduct();
    }

    // A download that waits for the start's tidy keeps the work going: the tidy's end drives it.
    if (mCurrentDownload == nullptr && mCurrentInstall == nullptr && mCurrentUninstall == nullptr && ! downloadWaitsForTidy
        && ! downloadWaitsForDetection)
    {
        mBusy = false;
        sendActionMessage ("PM_DONE_INSTALLING");
        logActions ("ProductsManager::DoNextAction_InstallOrUninstall() : Done installing and uninstalling.");
    }
}

void ProductsManager::DownloadNextProduct()
{
    downloadWaitsForTidy = false;
    downloadWaitsForDetection = false;

    if (mCurrentDownload != nullptr)
        return;

    for (auto* product : snapshot (mInstallQueue))
    {
        if (Contains (mFailedProducts, product) || product->GetStage() != CP_WAITING_TO_DOWNLOAD)
            continue;

        // Whether it needs an install is known once its detection answered, which drives the
        // actions again.
        const auto update = product->HasUpdate();

        if (update == Detected::pending)
        {
            downloadWaitsForDetection = true;
            continue;
        }

        if (update == Detected::no)
            continue;

        // A download deletes and writes the files the start's tidy may be deleting: it waits for
        // the tidy's end, which drives the actions again.
        if (downloadsTidyPending.load())
        {
            downloadWaitsForTidy = true;
            return;
        }

        // The slot is the product's from now on; what it still has to fetch is looked for on the
        // download checks' thread, behind the files checks of the products queued before.
        mCurrentDownload = product;
        const auto attempt = ++downloadAttempt;
        VaskelProduct::Ptr held (product);

        LookAtDownloadsOf (product, [held, attempt] (ProductsManager& manager, const VaskelProduct::FileFacts& facts)
        {
            if (held.get() == manager.mCurrentDownload && attempt == manager.downloadAttempt)
                manager.TakeDownloadPlan (held.get(), attempt, held->PlanDownloads (facts));
        });

        return;
    }
}

void ProductsManager::TakeDownloadPlan (VaskelProduct* product, juce::uint64 attempt, const VaskelProduct::DownloadPlan& plan)
{
    // Stopped or removed meanwhile: the slot has moved on.
    if (product != mCurrentDownload || attempt != downloadAttempt)
        return;

    if (! plan.allThere)
        return product->DownloadFiles (plan);

    // Everything is downloaded already: as a product queued so goes, straight to installing.
    logActions ("ProductsManager::DownloadNextProduct() : Already downloaded all files " + nameAndID (*product));
    mCurrentDownload = nullptr;

    if (product->GetStage() == CP_WAITING_TO_DOWNLOAD)
        product->SetNewStage (CP_WAITING_TO_INSTALL);

    DoNextAction_InstallOrUninstall();
}

void ProductsManager::CheckFilesOf (VaskelProduct* product)
{
    const auto token = ++filesCheckCount;
    filesChecks[product] = token;
    VaskelProduct::Ptr held (product);

    LookAtDownloadsOf (product, [held, token] (ProductsManager& manager, const VaskelProduct::FileFacts& facts)
    {
        if (auto found = manager.filesChecks.find (held.get()); found != manager.filesChecks.end() && found->second == token)
            manager.TakeFilesCheck (held.get(), token, held->HasAllFiles (true, facts));
    });
}

void ProductsManager::LookAtDownloadsOf (VaskelProduct* product, LookAnswer answer)
{
    // The look holds only its paths and the state shared with this manager; the answer (which
    // holds the product) stays on the message thread until the look comes back.
    const auto number = ++lookCount;
    pendingLooks.emplace (number, std::move (answer));

    downloadChecks.post ([shared = tidyShared, number, paths = product->DownloadLookPaths()]
    {
        auto facts = VaskelProduct::LookAt (paths);

        // The owner lets go of it under the lock before it ends, so the message loop is there.
        const std::scoped_lock sl (shared->lock);

        if (shared->owner != nullptr)
        {
            juce::MessageManager::callAsync ([shared, number, facts = std::move (facts)]
            {
                if (auto* manager = shared->owner)
                    manager->TakeLook (number, facts);
            });
        }
    });
}

void ProductsManager::TakeLook (juce::uint64 number, const VaskelProduct::FileFacts& facts)
{
    auto found = pendingLooks.find (number);

    if (found == pendingLooks.end())
        return;

    auto answer = std::move (found->second);
    pendingLooks.erase (found);
    answer (*this, facts);
}

void ProductsManager::TakeFilesCheck (VaskelProduct* product, juce::uint64 token, bool allThere)
{
    auto found = filesChecks.find (product);

    if (found == filesChecks.end() || found->second != token)
        return;

    filesChecks.erase (found);

    // Only a product still waiting in the queue moves on, and only one that detection says needs
    // the install: until it has answered, the download slot decides once it has (DownloadNextProduct).
    // The slot's own look decides for the product that took it meanwhile.
    if (! allThere || product == mCurrentDownload || ! Contains (mInstallQueue, product)
        || product->GetStage() != CP_WAITING_TO_DOWNLOAD || product->HasUpdate() != Detected::yes)
        return;

    product->SetNewStage (CP_WAITING_TO_INSTALL);
    logActions ("ProductsManager::AddProductToInstall() : Already downloaded all files " + nameAndID (*product));

    if (mBusy)
        DoNextAction_InstallOrUninstall();
}

void ProductsManager::InstallNextProduct()
{
    for (auto* product : snapshot (mInstallQueue))
    {
        if (product->GetStage() != CP_WAITING_TO_INSTALL)
            continue;

        mCurrentInstall = product;
        logActions ("Installing next product " + product->GetName());
        product->StartInstall();
        return;
    }
}

void ProductsManager::UninstallNextProduct()
{
    auto queued = snapshot (mUninstallQueue);

    if (queued.isEmpty())
        return;

    mCurrentUninstall = queued.getFirst();
    mCurrentUninstall->StartUninstall();
}

bool ProductsManager::ShowFirstInstallOptionsIfNeeded()
{
    if (! GetSettingsCopy().ShowedFirstInstallOptionsDialog && ! mInstallQueue.isEmpty() && mFirstInstallDialog != nullptr)
    {
        mFirstInstallDialog->ShowFirstInstallOptions (*this);
        return true;
    }

    DoNextAction_InstallOrUninstall();
    return true;
}

void ProductsManager::StopAllActions()
{
    // What waits for its detection's answer is queued by nothing any more.
    installsAwaitingDetection.clear();
    mInstallQueue.clear();
    mUninstallQueue.clear();
    mFailedProducts.clear();
    mInstallBatch.clear();
    mBusy = false;
    downloadWaitsForTidy = false;
    downloadWaitsForDetection = false;

    if (auto* download = std::exchange (mCurrentDownload, nullptr))
        download->StopAction();

    if (auto* install = std::exchange (mCurrentInstall, nullptr))
        install->StopAction();

    // A running uninstaller is left to finish: stopping it half-way would leave a broken product.
    mCurrentUninstall = nullptr;

    for (auto& product : GetProducts())
        product->SetNewStage (CP_NORMAL);

    logActions ("ProductsManager::StopAllActions() : Stopped all actions.");
    sendActionMessage ("PM_DONE_INSTALLING");
}

//==============================================================================
int ProductsManager::GetInstallQueueSize() const
{
    return mInstallQueue.size();
}

bool ProductsManager::IsQueuedForInstall (const juce::String& productID) const
{
    return IsInstalling() && IndexIn (mInstallQueue, productID) >= 0;
}

bool ProductsManager::IsQueuedForUninstall (const juce::String& productID) const
{
    return IsUninstalling() && IndexIn (mUninstallQueue, productID) >= 0;
}

int ProductsManager::IndexInInstallQueue (const juce::String& productID) const
{
    return IndexIn (mInstallQueue, productID);
}

int ProductsManager::IndexInUninstallQueue (const juce::String& productID) const
{
    return IndexIn (mUninstallQueue, productID);
}

double ProductsManager::GetOverallProgress() const
{
    if (! IsInstalling())
    {
        auto batch = snapshot (mUninstallBatch);

        if (batch.isEmpty())
            return 100.0;

        auto done = std::count_if (batch.begin(), batch.end(), [this] (auto* p) { return ! Contains (mUninstallQueue, p); });
        return 100.0 * (double) done / (double) batch.size();
    }

    auto batch = snapshot (mInstallBatch);

    // Work that was never batched (queued before the batch was taken) has nothing to measure.
    if (batch.isEmpty())
        return 100.0;

    double sum = 0.0;

    for (auto* product : batch)
    {
        auto stage = product->GetStage();

        if (stage == CP_DOWNLOADING)
            sum += product->GetDownloadProgress() * 0.9;
        else if (stage == CP_WAITING_TO_INSTALL || stage == CP_INSTALLING)
            sum += 90.0;
        else
            sum += Contains (mInstallQueue, product) ? 0.0 : 100.0;
    }

    return sum / (double) batch.size();
}

namespace
{
/** The products a bulk count looks at. The store views hold only what the user does not own, and
    the bulk button queues from the current view: counting the whole library there would offer work
    the click cannot do. */
juce::Array<VaskelProduct*> countedProducts (const ProductsManager& manager, int view)
{
    if (view == 7 || view == 8)
        return view == manager.GetView() ? manager.GetCurrentView() : juce::Array<VaskelProduct*>();

    juce::Array<VaskelProduct*> all;

    for (auto& product : manager.GetProducts())
        all.add (product);

    return all;
}

/** Whether a product with these keys belongs to the library view: the Instruments and Effects
    views take their category alone. */
bool inView (const VaskelProduct::ViewKeys& keys, int view)
{
    return view == 3 ? keys.instrument : (view == 4 ? keys.effect : true);
}

/** The install queue as a sorted copy: the counts ask it about every product, and a bulk install
    may have queued thousands. */
class CountingInstallQueue
{
public:
    explicit CountingInstallQueue (const ProductsManager::ProductList& queue)
    {
        {
            const juce::ScopedLock sl (queue.getLock());
            products.assign (queue.begin(), queue.end());
        }

        std::sort (products.begin(), products.end());
    }

    bool contains (const VaskelProduct* product) const
    {
        return std::binary_search (products.begin(), products.end(), product);
    }

private:
    std::vector<const VaskelProduct*> products;
};
} // namespace

ProductsManager::BulkCounts ProductsManager::CountBulkProducts (int view) const
{
    const CountingInstallQueue queued (mInstallQueue);
    BulkCounts counts;

    for (auto* product : countedProducts (*this, view))
    {
        const auto keys = product->GetViewKeys();

        if (! keys.owned || queued.contains (product) || ! inView (keys, view))
            continue;

        if (keys.installed == Detected::pending)
        {
            if (keys.bound)
                ++counts.awaiting;
        }
        else if (keys.installed == Detected::no)
        {
            if (view != 5 && keys.bound)
                ++counts.installable;
        }
        else if (product->HasUpdate() == Detected::yes)
        {
            ++counts.updatable;
        }
    }

    return counts;
}

int ProductsManager::CountUpdatableProducts (int view) const
{
    return CountBulkProducts (view).updatable;
}

int ProductsManager::CountInstallableProducts (int view) const
{
    return CountBulkProducts (view).installable;
}

int ProductsManager::CountInstalledUnownedProducts() const
{
    int count = 0;

    for (auto& product : GetProducts())
        if (product->IsInstalled() == Detected::yes && ! product->IsOwned())
            ++count;

    return count;
}

int ProductsManager::CountInstalledProducts (bool onlyCurrentView) const
{
    int count = 0;

    for (auto& product : GetProducts())
        if (product->IsInstalled() == Detected::yes && (! onlyCurrentView || Contains (mCurrentView, product)))
            ++count;

    return count;
}
