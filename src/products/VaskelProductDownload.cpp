/*
 * Works out which installer and plug-in files a product still lacks, asks the store client for
 * them, and follows its events until the download attempt succeeds or fails. DownloadLookPaths
 * names the files that matter, LookAt turns paths into a FileFacts snapshot, PlanDownloads decides
 * from that snapshot, and DownloadFiles carries out the plan. From then on actionListenerCallback
 * drives the attempt, which ends in FinishDownload, FailDownload or CancelDownloads. The product's
 * records and per-plug-in lists are shared state under dataLock; methods copy them out in short
 * locked blocks and call the catalog and store client after letting go of the lock.
 */
#include "products/VaskelProduct.h"

#include "store/PartialDownloadInfo.h"
#include "store/ZTInternet.h"

#include <sys/stat.h>

namespace
{
// The path list may be shorter than the plug-in list, so an index past its end counts as having no
// file, just like an empty entry. The answer comes from the snapshot: a path that was not looked
// at counts as missing.
bool namesUsableFile (const juce::StringArray& files, int index, const VaskelProduct::FileFacts& facts)
{
    if (! juce::isPositiveAndBelow (index, files.size()) || files[index].isEmpty())
        return false;

    return facts.isFile (juce::File (files[index]));
}

// Paths to look at and later lookups must both build their key here. Two spellings of one path
// would make an existing file read as missing.
std::string lookKey (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// A flag not yet in the list reads as false: with two flags, index 2 means not downloaded.
bool flagAt (const juce::Array<bool>& flags, int index)
{
    return juce::isPositiveAndBelow (index, flags.size()) && flags[index];
}

// The match is made anywhere in the message, so for a message holding two event names the order of
// the tests in actionListenerCallback decides.
bool startsWithEvent (const juce::String& message, const char* prefix)
{
    return message.contains (prefix);
}
} // namespace

//==============================================================================
void VaskelProduct::send (const juce::String& eventPrefix)
{
    sendActionMessage (eventPrefix + GetProductID());
}

juce::File VaskelProduct::InstallerCacheFile() const
{
    // Without a catalog the result is an empty File, which both InstallerIsReady overloads reject,
    // so callers need no check of their own.
    if (catalog == nullptr)
        return {};

    return catalog->GetUnfinishedDownloadFile (GetInstallerRecord(), false);
}

// Reads the disk at the moment of the call, for use right after a save. The size must match
// exactly: a longer file is refused as well as a shorter one.
bool VaskelProduct::InstallerIsReady (const juce::File& file) const
{
    juce::int64 expected;

    {
        const juce::ScopedLock sl (dataLock);
        expected = installerRecord.download_size;
    }

    return file != juce::File() && file.existsAsFile() && file.getSize() == expected;
}

// Same rule as the other overload, but answered from the snapshot without touching the disk, so a
// file that has grown since the look still shows its old size.
bool VaskelProduct::InstallerIsReady (const juce::File& file, const FileFacts& facts) const
{
    juce::int64 expected;

    {
        const juce::ScopedLock sl (dataLock);
        expected = installerRecord.download_size;
    }

    return file != juce::File() && facts.isFile (file) && facts.sizeOf (file) == expected;
}

bool VaskelProduct::FileFacts::isFile (const juce::File& file) const
{
    // Zero counts as present: an empty file is still a file, and only -1 means there is none.
    return sizeOf (file) >= 0;
}

// Gives -1 for an empty File, for a path that was not looked at, and for one where LookAt found no
// file. The caller cannot tell these cases apart.
long long VaskelProduct::FileFacts::sizeOf (const juce::File& file) const
{
    if (file == juce::File())
        return -1;

    auto found = files.find (lookKey (file));
    return found != files.end() ? found->second : -1;
}

// Uses none of the product's fields and takes no lock, so slow disk access here holds up nobody
// waiting for dataLock.
VaskelProduct::FileFacts VaskelProduct::LookAt (const std::vector<std::string>& paths)
{
    FileFacts facts;

    for (auto& path : paths)
    {
        struct stat info {};

        // stat follows links, so a link to a file is entered with the size of its target. Folders
        // and paths that cannot be read get no entry. A path listed twice just writes the same key
        // again.
        if (::stat (path.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode))
            facts.files[path] = (long long) info.st_size;
    }

    return facts;
}

// A file left out of this list reads as missing in the facts built from it, so a new file check in
// PlanDownloads or HasAllFiles needs its path added here too.
std::vector<std::string> VaskelProduct::DownloadLookPaths() const
{
    std::vector<std::string> paths;

    if (catalog == nullptr)
        return paths;

    ProductRecord installer;
    juce::Array<ProductRecord> plugins;
    juce::StringArray pluginFiles;

    {
        const juce::ScopedLock sl (dataLock);
        installer = installerRecord;
        plugins = pluginRecords;
        pluginFiles = PluginFiles;
    }

    // Each item as recorded and as the catalog has it now: the looks take the catalog's record
    // where the product's lacks its build.
    auto addItem = [this, &paths] (const ProductRecord& item)
    {
        if (auto file = catalog->GetUnfinishedDownloadFile (item, false); file != juce::File())
            paths.push_back (lookKey (file));

        ProductRecord current;

        // FindProduct gives a negative index when the product is unknown. When both records lead
        // to the same file the path is listed twice, which LookAt tolerates.
        if (item.productID.isNotEmpty() && catalog->FindProduct (item.productID, current) >= 0)
            if (auto file = catalog->GetUnfinishedDownloadFile (current, false); file != juce::File())
                paths.push_back (lookKey (file));
    };

    addItem (installer);

    for (auto& item : plugins)
        addItem (item);

    // juce::File expects an absolute path, so empty and relative entries are left out.
    for (auto& file : pluginFiles)
        if (juce::File::isAbsolutePath (file))
            paths.push_back (lookKey (juce::File (file)));

    return paths;
}

void VaskelProduct::DeleteCachedDownload (const ProductRecord& item) const
{
    if (catalog != nullptr)
        DeleteDownloadOf (*catalog, item);
}

void VaskelProduct::DeleteDownloadOf (Catalog& itemCatalog, const ProductRecord& item)
{
    // The program makes a real folder there: a link was planted, and what it names is not ours.
    if (auto folder = itemCatalog.GetDownloadsFolder (item.productID); folder.isSymbolicLink())
    {
        log ("VaskelProduct::DeleteDownloadOf - " + folder.getFullPathName() + " is a symbolic link: nothing in it is deleted");
        return;
    }

    olvane::store::PartialDownloadInfo::Delete (itemCatalog.GetUnfinishedDownloadFile (item, false));
    itemCatalog.DeleteProductUnfinishedDownloadFile (item);
}

// Needs a positive size and a product ID. With a download_size of 0, an empty file would pass as a
// whole one.
juce::File VaskelProduct::WholePluginDownload (const ProductRecord& item, const FileFacts& facts) const
{
    if (catalog == nullptr || item.download_size <= 0 || item.productID.isEmpty())
        return {};

    if (storeClient != nullptr && storeClient->IsDownloadingProduct (item.productID))
        return {};

    auto file = catalog->GetUnfinishedDownloadFile (item, false);
    // A missing file gives -1, which cannot equal the positive size checked above. For a size of
    // 500, a file of 480 gives an empty File.
    return facts.sizeOf (file) == item.download_size ? file : juce::File();
}

// Leaves the check of the file to the catalog instead of a snapshot, for callers that have no
// facts at hand.
juce::File VaskelProduct::WholePluginDownload (const ProductRecord& item) const
{
    if (catalog == nullptr || item.download_size <= 0 || item.productID.isEmpty())
        return {};

    // A file the store client is fetching (or about to fetch anew) may be cut at any moment.
    if (storeClient != nullptr && storeClient->IsDownloadingProduct (item.productID))
        return {};

    return catalog->GetWholeDownloadFile (item);
}

// Requests nothing from the store client, but is not free of side effects: it rewrites
// pluginFileDownloaded, and HasAllFiles may store paths and refreshed records on the way.
VaskelProduct::DownloadPlan VaskelProduct::PlanDownloads (const FileFacts& facts)
{
    DownloadPlan plan;

    if (HasAllFiles (true, facts))
    {
        plan.allThere = true;
        return plan;
    }

    // Copied only after HasAllFiles, which may have replaced the installer record or plug-in
    // records even when it returned false. Earlier copies could put stale records into the plan.
    juce::Array<ProductRecord> plugins;
    juce::StringArray pluginFiles;
    juce::Array<bool> downloaded;
    juce::String id;

    {
        const juce::ScopedLock sl (dataLock);
        plan.installer = installerRecord;
        plugins = pluginRecords;
        pluginFiles = PluginFiles;
        downloaded = pluginFileDownloaded;
        id = ProductID;
    }

    if (AppNeedsUpdate())
    {
        auto file = InstallerCacheFile();

        if (! InstallerIsReady (file, facts))
        {
            if (facts.isFile (file))
                log (file.getFullPathName() + " exists and it's file size is " + juce::String (facts.sizeOf (file)));

            plan.installerWanted = true;
        }
    }

    // The modular product is judged by its installer alone; HasAllFiles skips the plug-ins for it
    // in the same way.
    if (id != modularProductID)
    {
        for (int i = 0; i < plugins.size(); ++i)
        {
            auto& item = plugins.getReference (i);

            if (item.compatibleBuild == 0)
                log ("BUG!!!: Failed to get updated server build number for " + item.name
                     + ". Should have gotten user products right before this.");

            // One reason is enough. Revision 5 against build 7 is needed; revision 7 against build
            // 7 is not, provided its file exists and its flag is set.
            bool needed = item.revisionNumber < item.compatibleBuild || ! namesUsableFile (pluginFiles, i, facts) || ! flagAt (downloaded, i);

            // juce::Array::set appends when the index is past the end, so the list is padded first
            // to keep flag i with plug-in i.
            while (downloaded.size() <= i)
                downloaded.add (false);

            // A whole file of this build from an earlier attempt (one a kill cut short before its
            // install) is taken as it is: fetched again, it would only be replaced by the same bytes.
            if (needed)
            {
                if (auto whole = WholePluginDownload (item, facts); whole != juce::File())
                {
                    log ("VaskelProduct::DownloadFiles() - " + item.name + " is already downloaded: " + whole.getFullPathName());
                    downloaded.set (i, true);
                    needed = false;
                }
            }

            if (needed)
            {
                plan.pluginDownloads.add (item);
                // Stays false until the product_saved_ event for this plug-in, which keeps
                // HasAllFiles from reporting success too early.
                downloaded.set (i, false);
            }
        }
    }

    {
        // Must be stored before HasAllFiles runs again below, since that reads the member. If the
        // only plug-in was found whole, the first call failed on its flag; now the flag is true,
        // nothing is requested, and the second call can succeed.
        const juce::ScopedLock sl (dataLock);
        pluginFileDownloaded = downloaded;
    }

    // With nothing to ask for, the attempt ends at once: installed from what is there, which this
    // look also records, or failed.
    if (! plan.installerWanted && plan.pluginDownloads.isEmpty())
        plan.nothingLeft = HasAllFiles (true, facts);

    return plan;
}

// Trusts the plan for what is missing and does not look at plan.allThere, so that case is the
// caller's to handle.
void VaskelProduct::DownloadFiles (const DownloadPlan& plan)
{
    log ("VaskelProduct::DownloadFiles() for " + CurrentName());

    // Set before anything is requested: actionListenerCallback drops events while these flags say
    // the attempt is over, so an early event would be lost.
    downloadFailed = false;
    downloadsCancelled = false;
    downloadAttemptRunning = true;

    {
        const juce::ScopedLock sl (dataLock);
        downloadingRecords.clearQuick();
        errorMessage.clear();
    }

    send ("CP_Waiting_To_Download_");
    juce::Array<ProductRecord> requested;
    bool accepted = false;
    const auto& installer = plan.installer;

    if (plan.installerWanted)
    {
        log ("Downloading product " + installer.name + " desired size of file = " + juce::String (installer.download_size)
             + " ID=" + installer.productID);

        if (storeClient != nullptr && storeClient->DownloadProduct (installer))
        {
            requested.add (installer);
            accepted = true;
        }
    }

    juce::StringArray ids;

    for (auto& item : plan.pluginDownloads)
    {
        requested.add (item);
        ids.add (item.productID);
    }

    {
        // Plug-ins are entered before they are requested, the installer only once the store client
        // has accepted it.
        const juce::ScopedLock sl (dataLock);
        downloadingRecords.addArray (requested);
    }

    if (! ids.isEmpty() && storeClient != nullptr)
    {
        storeClient->PrepareModulesForDownload (ids, installer.apiLevel);
        // The call stands left of the || on purpose. The other way round, an accepted installer
        // would short-circuit it and the plug-ins would not be requested.
        accepted = storeClient->DownloadProducts (plan.pluginDownloads, installer.apiLevel) || accepted;
    }

    // An attempt that asked for nothing gets no store event: it ends here, or it would hold the
    // download slot for good.
    if (! accepted && ! HasActiveDownloads())
    {
        if (plan.nothingLeft)
            FinishDownload();
        else
            FailDownload ("Nothing could be requested for download for " + CurrentName() + ".");
    }
}

// Checks the installer if the app needs an update, then the plug-ins in order, and stops at the
// first one lacking. It also writes: a ready installer has its path stored and its record
// refreshed whatever recordPaths says, while that flag governs only the plug-in paths.
bool VaskelProduct::HasAllFiles (bool recordPaths, const FileFacts& facts)
{
    if (AppNeedsUpdate())
    {
        juce::String installerID;

        {
            const juce::ScopedLock sl (dataLock);
            installerID = installerRecord.productID;
        }

        if (storeClient != nullptr && storeClient->IsDownloadingProduct (installerID))
            return false;

        auto file = InstallerCacheFile();

        if (! InstallerIsReady (file, facts))
            return false;

        // The size was checked against the old record, so the catalog's newer one is taken over
        // only afterwards.
        ProductRecord refreshed;
        bool found = catalog != nullptr && catalog->FindProduct (installerID, refreshed) >= 0;

        const juce::ScopedLock sl (dataLock);
        installerFile = file.getFullPathName();

        if (found)
            installerRecord = refreshed;
    }

    juce::String id;
    juce::Array<ProductRecord> plugins;
    juce::StringArray pluginFiles;
    juce::Array<bool> downloaded;

    {
        const juce::ScopedLock sl (dataLock);
        id = ProductID;
        plugins = pluginRecords;
        pluginFiles = PluginFiles;
        downloaded = pluginFileDownloaded;
    }

    if (id == modularProductID)
        return true;

    for (int i = 0; i < plugins.size(); ++i)
    {
        if (! flagAt (downloaded, i))
            return false;

        auto item = plugins[i];

        // A plug-in that is current and has its file needs no new path. For the others the set
        // flag says a download is there, and its path is what gets recorded.
        if (item.revisionNumber < item.compatibleBuild || ! namesUsableFile (pluginFiles, i, facts))
        {
            // Build 0 means the record lacks its build number. If the catalog now says 12, its
            // record replaces ours; if it has none either, the plug-in cannot be judged and the
            // answer is no.
            if (item.compatibleBuild == 0 && catalog != nullptr)
            {
                ProductRecord found;

                if (catalog->FindProduct (item.productID, found) >= 0)
                {
                    if (found.compatibleBuild <= 0)
                        return false;

                    item = found;
                    const juce::ScopedLock sl (dataLock);

                    // The lock was released since the copy was taken, so the list may have become
                    // shorter.
                    if (i < pluginRecords.size())
                        pluginRecords.set (i, item);
                }
            }

            if (recordPaths && catalog != nullptr)
            {
                auto file = catalog->GetUnfinishedDownloadFile (item, false);

                if (facts.isFile (file))
                {
                    const juce::ScopedLock sl (dataLock);

                    while (downloadedPluginFiles.size() <= i)
                        downloadedPluginFiles.add ({});

                    downloadedPluginFiles.set (i, file.getFullPathName());
                }
            }
        }
    }

    return true;
}

// Counts fetches whoever started them, so DownloadFiles can keep an attempt open for a file that
// was already on its way.
bool VaskelProduct::HasActiveDownloads() const
{
    if (storeClient == nullptr)
        return false;

    juce::StringArray ids;

    {
        const juce::ScopedLock sl (dataLock);
        ids.add (installerRecord.productID);

        for (auto& plugin : pluginRecords)
            ids.add (plugin.productID);
    }

    for (auto& id : ids)
        if (id.isNotEmpty() && storeClient->IsDownloadingProduct (id))
            return true;

    return false;
}

void VaskelProduct::FinishDownload()
{
    // Cleared first, so that store events arriving from here on are ignored. The stage changes
    // before the message goes out, so a listener that asks for it finds the new one.
    downloadAttemptRunning = false;
    SetNewStage (CP_WAITING_TO_INSTALL);
    send ("CP_Downloaded_");
}

void VaskelProduct::CancelDownloads()
{
    // Both flags change before the store client is called, so events caused by the cancelling
    // itself cannot fail or finish the attempt.
    downloadsCancelled = true;
    downloadAttemptRunning = false;

    juce::StringArray ids;
    juce::String installerID;

    {
        const juce::ScopedLock sl (dataLock);
        installerID = installerRecord.productID;

        for (auto& plugin : pluginRecords)
            ids.add (plugin.productID);
    }

    if (storeClient != nullptr && installerID.isNotEmpty())
        storeClient->CancelDownloads (installerID);

    if (ProductRecord refreshed; catalog != nullptr && installerID.isNotEmpty() && catalog->FindProduct (installerID, refreshed) >= 0)
    {
        const juce::ScopedLock sl (dataLock);
        installerRecord = refreshed;
    }

    if (storeClient != nullptr)
        for (auto& id : ids)
            if (id.isNotEmpty())
                storeClient->CancelDownloads (id);

    SetNewStage (CP_NORMAL);
}

// Goes through CancelDownloads, so afterwards downloadsCancelled is set as well; only
// downloadFailed tells a failure from a plain cancel. The failure event goes out last, after the
// cancel requests and the return to CP_NORMAL.
void VaskelProduct::FailDownload (const juce::String& message)
{
    SetErrorMessage (message);
    log (message);
    downloadFailed = true;
    CancelDownloads();
    send ("CP_DownloadedFail_");
}

//==============================================================================
void VaskelProduct::actionListenerCallback (const juce::String& message)
{
    auto id = IntValueAsString (message);
    juce::String installerID, imageID;
    int pluginIndex = -1;
    ProductRecord plugin;

    {
        const juce::ScopedLock sl (dataLock);
        installerID = installerRecord.productID;
        imageID = productRecord.imageID;

        for (int i = 0; i < pluginRecords.size(); ++i)
        {
            // The first plug-in with the ID wins. Its record is copied so that the rest of the
            // callback can use it without the lock.
            if (pluginRecords.getReference (i).productID == id)
            {
                pluginIndex = i;
                plugin = pluginRecords[i];
                break;
            }
        }
    }

    // The empty test keeps a message without an ID from matching an installer record that has
    // none.
    const bool isInstaller = id.isNotEmpty() && id == installerID;

    // The store client also fetches files nobody asked this product for (the catalog's own
    // downloads of owned plug-ins after sign-in): only the product's own attempt listens.
    const bool attemptOver = ! downloadAttemptRunning || downloadFailed || downloadsCancelled;

    if (startsWithEvent (message, "product_saved_"))
    {
        // A file the store client was already fetching when the attempt began (the catalog's own
        // download of an owned plug-in, say) is saved without the attempt ever seeing it start:
        // it counts while the attempt still waits for its first start too, or the attempt would
        // wait for it for ever.
        auto current = GetStage();

        if (attemptOver || ! (current == CP_DOWNLOADING || current == CP_WAITING_TO_DOWNLOAD))
            return;

        if (isInstaller)
        {
            auto file = InstallerCacheFile();

            {
                const juce::ScopedLock sl (dataLock);
                installerFile = file.getFullPathName();
            }

            // Uses the overload that reads the disk, because a snapshot taken before the download
            // would not show the file just saved.
            if (! InstallerIsReady (file))
            {
                FailDownload ("Failed to download installer file. Cancelling all downloads for this product. Expected "
                              + juce::String (GetInstallerRecord().download_size) + " and we got "
                              + juce::String (file.existsAsFile() ? file.getSize() : 0));
                return;
            }
        }
        else if (pluginIndex >= 0)
        {
            auto file = catalog != nullptr ? catalog->GetUnfinishedDownloadFile (plugin, false) : juce::File();

            if (! file.existsAsFile())
            {
                // A file saved for someone else (the catalog's own download) whose item this
                // attempt asked for anew meanwhile: the new download deleted it to start over,
                // and its own event follows.
                if (storeClient != nullptr && storeClient->IsDownloadingProduct (plugin.productID))
                    return;

                FailDownload ("Failed to download plugin file (" + plugin.productID + "). Cancelling all downloads for this product.");
                return;
            }

            // Held to the end of this branch, so path and flag change together, and released
            // before HasAllFiles is called.
            const juce::ScopedLock sl (dataLock);

            // With one entry and index 3, three empty ones are added so that set replaces entry 3
            // instead of appending at the wrong place.
            while (downloadedPluginFiles.size() <= pluginIndex)
                downloadedPluginFiles.add ({});

            while (pluginFileDownloaded.size() <= pluginIndex)
                pluginFileDownloaded.add (false);

            downloadedPluginFiles.set (pluginIndex, file.getFullPathName());
            pluginFileDownloaded.set (pluginIndex, true);
        }
        else
        {
            return;
        }

        // Each accepted save asks again whether the set is complete. With an installer and two
        // plug-ins to fetch, the first two saves leave this false and the third finishes the
        // attempt.
        if (HasAllFiles (true))
            FinishDownload();
    }
    else if (startsWithEvent (message, "download_failed_file_"))
    {
        // The first failure ends the attempt for the whole product, so failures reported after it
        // are dropped here and the user gets one message.
        if (attemptOver)
            return;

        // A full disk is named only when the store client's own write found it full.
        auto diskFullNote = [this, &id] { return storeClient != nullptr ? storeClient->GetDownloadDiskFullNote (id) : juce::String(); };

        if (isInstaller)
            FailDownload ("Failed to download installer file." + diskFullNote() + " Cancelling all downloads for this product.");
        else if (pluginIndex >= 0)
            FailDownload ("Failed to download plugin file (" + plugin.productID + ")." + diskFullNote()
                          + " Cancelling all downloads for this product.");
    }
    else if (startsWithEvent (message, "download_started_file_"))
    {
        // Only the first start matters; once the stage is CP_DOWNLOADING, further files start
        // without another event.
        if (attemptOver || GetStage() == CP_DOWNLOADING)
            return;

        if (isInstaller || pluginIndex >= 0)
        {
            SetNewStage (CP_DOWNLOADING);

            // The stage is read back, so the event is sent only if the change took effect.
            if (GetStage() == CP_DOWNLOADING)
                send ("CP_Downloading_");
        }
    }
    else if (startsWithEvent (message, "downloaded_image_"))
    {
        // Does not depend on a running attempt, since images are fetched apart from it. This
        // message carries no product ID, unlike those from send.
        if (id.isNotEmpty() && id == imageID)
            sendActionMessage ("CP_ImageDownloaded");
    }
}
