/*
 * Holds the shared core of one product: its stage, its catalog records, what detection found, and
 * its ties to the owner, the catalog and the store client. A stage change goes through
 * ChangeStage, which may rebind the records and then posts a message to the listeners. The getters
 * copy what they need under a lock, and the cart, image and progress calls let that lock go before
 * they ask another object. The store client is counted by reference, so the constructor and
 * destructor mirror each other: reference then listeners going up, listeners then reference coming
 * down.
 */
#include "products/VaskelProduct.h"

#include "platform/StandaloneLauncher.h"
#include "products/SafePathComponent.h"
#include "store/ZTInternet.h"

// A null registry list is replaced by an empty one, so the pointer is never null afterwards.
// Whether the product listens to the store itself is settled once from the arguments, and later
// detaching the owner does not change it.
VaskelProduct::VaskelProduct (Catalog* catalogToUse, RegistryInfos registryInfos, ProductOwner* productOwner, ZTInternet* client)
    : juce::Thread ("install_thread"),
      catalog (catalogToUse),
      registryInstallInfos (registryInfos != nullptr ? std::move (registryInfos) : std::make_shared<RegistryInstallInfoList>()),
      storeClient (client),
      owner (productOwner),
      listensToStore (client != nullptr && productOwner == nullptr)
{
    if (storeClient != nullptr)
    {
        // Taken before the listeners below are registered, so the client is held for as long as
        // they are.
        ZTInternet::addReference();
        holdsStoreClient = true;
    }

    if (listensToStore)
    {
        storeClient->addActionListener (this);
        storeClient->GetCatalog().addActionListener (this);
    }
}

VaskelProduct::~VaskelProduct()
{
    // The thread uses this object's members, so it has to be gone before anything is taken down.
    EndInstallThread();

    if (listensToStore)
    {
        storeClient->GetCatalog().removeActionListener (this);
        storeClient->removeActionListener (this);
    }

    // Last, because the lines above still call the client. An owned product skips those lines, so
    // its owner may have given the reference back earlier.
    GiveBackStoreClient();
}

void VaskelProduct::GiveBackStoreClient()
{
    // The exchange lets one caller through: a second call finds false and releases nothing, which
    // keeps the count balanced.
    if (storeClient != nullptr && holdsStoreClient.exchange (false))
        ZTInternet::releaseReference();
}

void VaskelProduct::log (const juce::String& text)
{
    olvane::services::ExitGate::log (text);
}

void VaskelProduct::sendActionMessage (const juce::String& message) const
{
    // The qualified name reaches the base class; unqualified, the call would find this method
    // again and recurse.
    olvane::services::ExitGate::through ([&] { juce::ActionBroadcaster::sendActionMessage (message); });
}

juce::String VaskelProduct::CurrentName() const
{
    const juce::ScopedLock sl (dataLock);
    return productRecord.name;
}

//==============================================================================
void VaskelProduct::SetNewStage (int newStage)
{
    ChangeStage (newStage, true);
}

void VaskelProduct::ChangeStage (int newStage, bool logged)
{
    juce::String line;

    {
        // Held through the rebind and the message, so no other thread sees the new stage before
        // the records have followed it. The lock is recursive, so callers may already hold it.
        const juce::ScopedLock sl (*this);

        // Until detection has answered, nothing reads normal: a tile enables its buttons only once
        // what is installed is known.
        if (newStage == CP_NORMAL && detectionPending)
            newStage = CP_SCANNING;

        // An unchanged stage posts nothing. With a detection pending and the stage at CP_SCANNING,
        // a request for CP_NORMAL has just become CP_SCANNING and ends here.
        if (newStage == stage)
            return;

        // Built before the assignment below, while the previous stage can still be read.
        if (logged)
            line = "Product: " + CurrentName() + " -> SetNewStage:" + StageToString (newStage)
                 + " (previous stage was " + StageToString (stage) + ")";

        auto oldStage = stage;
        stage = newStage;

        // Leaving a scan rebinds the product to the catalog records the scan refreshed.
        if (oldStage == CP_SCANNING)
            UpdateCatItems();

        // JUCE delivers action messages later on the message thread, so no listener runs inside
        // this hold.
        sendActionMessage ("CP_StageChanged");
    }

    // Written once the product is let go: a log file that stalls holds no reader of the stage.
    if (line.isNotEmpty())
        log (line);
}

int VaskelProduct::GetStage() const
{
    const juce::ScopedLock sl (*this);
    return stage;
}

bool VaskelProduct::IsInstalling() const
{
    return GetStage() == CP_INSTALLING;
}

// Clears the flag even when the answer is false. A scan of generation 4 read while the owner is at
// 5 gives false and is used up, so only a later scan can give true.
bool VaskelProduct::TakeScanned()
{
    const juce::ScopedLock sl (*this);
    const auto wasScanned = IsScanned();
    scanned = false;
    return wasScanned;
}

bool VaskelProduct::IsScanned() const
{
    const juce::ScopedLock sl (*this);
    // Without an owner there is no generation to compare, and the flag alone decides.
    return scanned && (owner.load() == nullptr || scannedGeneration == CurrentRescanGeneration());
}

juce::uint64 VaskelProduct::CurrentRescanGeneration() const
{
    const std::scoped_lock sl (ownerLock);
    // Read again under ownerLock, although IsScanned has just tested it: DetachFromOwner may have
    // cleared it in between, and the lock keeps the owner from detaching during the call.
    auto* productOwner = owner.load();
    return productOwner != nullptr ? productOwner->GetRescanGeneration() : 0;
}

//==============================================================================
juce::String VaskelProduct::GetName() const                  { return CurrentName(); }
// These getters return by value, and the copy is made before the lock is released.
juce::String VaskelProduct::GetProductID() const             { const juce::ScopedLock sl (dataLock); return ProductID; }
bool VaskelProduct::IsOwned() const                          { const juce::ScopedLock sl (dataLock); return productRecord.bOwnedByUser; }
bool VaskelProduct::IsNoPluginProduct() const                { const juce::ScopedLock sl (dataLock); return noPluginProduct; }
bool VaskelProduct::HasFoundPlugin() const                   { const juce::ScopedLock sl (dataLock); return FoundPlugin; }
ProductRecord VaskelProduct::GetProductRecord() const        { const juce::ScopedLock sl (dataLock); return productRecord; }

ProductSortKeys VaskelProduct::GetSortKeys() const
{
    const juce::ScopedLock sl (dataLock);
    return { productRecord.name, productRecord.priceInUSCents, productRecord.publishedDate, productRecord.bOwnedByUser };
}

VaskelProduct::ViewKeys VaskelProduct::GetViewKeys() const
{
    // The stage lock is needed for detectionPending and has to come before the data lock. Holding
    // both keeps the answers consistent: while detection is pending, installed reads pending and
    // the shown value comes from keptInstall.
    const juce::ScopedLock sl (*this);
    const juce::ScopedLock dl (dataLock);
    const auto installed = installedVersionText.isNotEmpty();
    return { productRecord.productID, productRecord.productType == "bundles", productRecord.bOwnedByUser, bound,
             detectionPending ? Detected::pending : DetectedFrom (installed),
             detectionPending ? keptInstall.installed : installed,
             productRecord.category == "Instruments", productRecord.category == "Effects" };
}

bool VaskelProduct::IsOnSaleUnowned() const
{
    const juce::ScopedLock sl (dataLock);
    return productRecord.bIsOnSale && ! productRecord.bOwnedByUser;
}

ProductRecord VaskelProduct::GetPurchaseRecord() const       { const juce::ScopedLock sl (dataLock); return purchaseRecord; }
ProductRecord VaskelProduct::GetInstallerRecord() const      { const juce::ScopedLock sl (dataLock); return installerRecord; }
juce::Array<ProductRecord> VaskelProduct::GetPluginRecords() const { const juce::ScopedLock sl (dataLock); return pluginRecords; }
int VaskelProduct::GetNumPluginRecords() const               { const juce::ScopedLock sl (dataLock); return pluginRecords.size(); }
juce::String VaskelProduct::GetPluginFilenameWithoutExtension() const { const juce::ScopedLock sl (dataLock); return PluginFilenameWithoutExtension; }
juce::String VaskelProduct::GetServerVersionText() const     { const juce::ScopedLock sl (dataLock); return installerRecord.release_build; }
juce::String VaskelProduct::GetErrorMessage() const          { const juce::ScopedLock sl (dataLock); return errorMessage; }
void VaskelProduct::SetErrorMessage (const juce::String& m)  { const juce::ScopedLock sl (dataLock); errorMessage = m; }

ProductRecord VaskelProduct::GetPluginRecord (int index) const
{
    const juce::ScopedLock sl (dataLock);
    // JUCE's array checks the index: one out of range gives a default record.
    return pluginRecords[index];
}

bool VaskelProduct::IsBound (bool refresh, bool detect)
{
    if (! refresh)
    {
        const juce::ScopedLock sl (dataLock);
        return bound;
    }

    // Called without the data lock, since binding asks the catalog, whose lock may not be taken
    // after it.
    auto result = BindCatalogItems (detect);

    const juce::ScopedLock sl (dataLock);
    bound = result;
    return result;
}

void VaskelProduct::DetachFromOwner()
{
    const std::scoped_lock sl (ownerLock);
    owner = nullptr;
}

void VaskelProduct::NoteEventIDs()
{
    RouteEventIDs (CollectEventIDs());
}

// The order is fixed (installer, image, then plug-ins) because RouteEventIDs compares the lists in
// order. Empty IDs are left out and duplicates appear once.
juce::StringArray VaskelProduct::CollectEventIDs() const
{
    juce::StringArray ids;
    const juce::ScopedLock sl (dataLock);

    for (auto* eventID : { &installerRecord.productID, &productRecord.imageID })
        if (eventID->isNotEmpty())
            ids.addIfNotAlreadyThere (*eventID);

    for (auto& plugin : pluginRecords)
        if (plugin.productID.isNotEmpty())
            ids.addIfNotAlreadyThere (plugin.productID);

    return ids;
}

void VaskelProduct::RouteEventIDs (const juce::StringArray& ids)
{
    juce::String id;

    {
        const juce::ScopedLock sl (dataLock);

        // An unchanged list is not routed again, so a rebind that brings the same IDs costs the
        // owner nothing.
        if (ids == routedEventIDs)
            return;

        // Noted before the hand-over and also when there is no owner. The data lock ends with this
        // block, before the owner is called.
        routedEventIDs = ids;
        id = ProductID;
    }

    // Only the owner's routing lock is taken here, and it leads nowhere else: callers may hold
    // the stage lock.
    const std::scoped_lock sl (ownerLock);

    if (auto* o = owner.load())
        o->RouteProductEvents (id, ids);
}

//==============================================================================
bool VaskelProduct::IsInCart() const
{
    if (storeClient == nullptr)
        return false;

    auto purchaseID = GetPurchaseRecord().productID;
    auto cart = storeClient->GetCartProductIDs();   // a copy taken under the client's lock

    // A product without a purchase record has an empty ID and counts as not in the cart.
    return purchaseID.isNotEmpty() && cart.contains (purchaseID);
}

void VaskelProduct::AddToCart()
{
    if (storeClient == nullptr)
        return;

    // The record is copied and the data lock released before the client is called.
    storeClient->CartRequest (nullptr, 2, { GetPurchaseRecord().productID });

    if (auto* o = owner.load())
        o->NoteCartChangedByTile();
}

void VaskelProduct::RemoveFromCart()
{
    if (storeClient == nullptr)
        return;

    storeClient->CartRequest (nullptr, 3, { GetPurchaseRecord().productID });

    if (auto* o = owner.load())
        o->NoteCartChangedByTile();
}

bool VaskelProduct::GetProductImage (juce::Image& image)
{
    if (catalog == nullptr)
        return false;

    // The image ID comes from a copy, so the catalog is asked with the data lock let go.
    return catalog->GetProductImage (GetProductRecord().imageID, image, true, false);
}

// For 300 bytes at 50 percent and 100 bytes at 100 percent, done is 150 + 100 = 250 of 400, which
// gives 62.5; a plain average would say 75.
double VaskelProduct::CombineDownloadProgress (const juce::Array<ProductRecord>& records,
                                               const std::function<int (const juce::String&)>& percentOf)
{
    juce::int64 total = 0;
    double done = 0.0;

    for (auto& record : records)
    {
        total += record.download_size;
        // The percentage is widened to 64 bits first, so multiplying it by a size of several
        // gigabytes does not overflow.
        done += (double) ((juce::int64) percentOf (record.productID) * record.download_size) / 100.0;
    }

    // An empty list, or records without sizes, reads as 0 instead of dividing by zero.
    return total > 0 ? done * 100.0 / (double) total : 0.0;
}

double VaskelProduct::GetDownloadProgress() const
{
    juce::Array<ProductRecord> records;

    {
        const juce::ScopedLock sl (dataLock);
        // Copied so that the client is asked for each percentage without the data lock.
        records = downloadingRecords;
    }

    return CombineDownloadProgress (records, [this] (const juce::String& id)
    {
        return storeClient != nullptr ? storeClient->GetDownloadProgress (id) : 0;
    });
}

//==============================================================================
juce::StringArray VaskelProduct::GetStandaloneExecutables() const
{
    const juce::ScopedLock sl (dataLock);

    // The list has one entry here even when no application was found; RunStandalone refuses the
    // empty path.
    if (ProductID == modularProductID)
        return { installedExe };

    return standalonesThere;
}

int VaskelProduct::GetStandaloneExecutableCount() const
{
    return GetStandaloneExecutables().size();
}

bool VaskelProduct::StandaloneExeExists() const
{
    const juce::ScopedLock sl (dataLock);
    return installedExe.isNotEmpty() && filesThere.contains (installedExe);
}

bool VaskelProduct::RunStandalone (int index, std::function<void (bool started)> started) const
{
    auto executables = GetStandaloneExecutables();

    // The list is fetched anew for each call, so an index from an older menu is checked against
    // what is there now.
    if (! juce::isPositiveAndBelow (index, executables.size()) || executables[index].isEmpty())
        return false;

    // The program is handed its own folder, as the shell hands it the folder it was opened in.
    juce::Thread::launch ([program = juce::File (executables[index]), started = std::move (started)]
    {
        // The lambda holds the path and the callback but not this product, so the product may go
        // while the thread still waits for the disk.
        const auto ok = program.exists()
                        && olvane::platform::startDetachedProgram (program, { program.getParentDirectory().getFullPathName() });

        if (started != nullptr)
            olvane::services::ExitGate::callAsync ([started, ok] { started (ok); });
    });

    // Says only that the attempt was handed on; a program that is missing or does not start is
    // reported through the callback.
    return true;
}
