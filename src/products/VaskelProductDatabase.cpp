#include "products/VaskelProduct.h"

#include "catalog/ProductIdComparator.h"

#include "products/InstallSearch.h"
#include "products/PluginFileList.h"
#include "services/CheckedNumber.h"
#include "store/PartialDownloadInfo.h"
#include "store/ZTInternet.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier databaseProductIdKey ("ProductID"), purchaseIdKey ("PurchaseProductID"),
    fileNameKey ("PluginFilenameWithoutExtension"), pluginFilesKey ("PluginFiles"),
    foundPluginKey ("FoundPlugin"), installerIdKey ("InstallerID"), installUnderWayKey ("InstallUnderWay"),
    installDownloadsKey ("InstallDownloads"), keptVersionKey ("InstalledVersion"), keptUpdateKey ("HasUpdate"),
    keptInstallTimeKey ("LastUpdated");

/** The longest version text a database entry may keep: a version record reads "major.minor.build". */
constexpr int maxKeptVersionLength = 64;

/** The latest install time an entry may keep (the year 3000, in milliseconds since 1970). */
constexpr juce::int64 maxKeptInstallTime = 32503680000000;

/** The program's own item, whose installers its self-update downloads. */
const juce::String selfUpdateItemID ("6647");

/** The plug-in downloads an install under way installs from, as their items' IDs and builds
    ("1001-5 1002-3"): what names each one's file in the cache. */
juce::String downloadNames (const juce::Array<ProductRecord>& plugins)
{
    juce::StringArray names;

    for (auto& plugin : plugins)
        if (olvane::catalog::IsSafePathId (plugin.productID))
            names.add (plugin.productID + "-" + juce::String (plugin.compatibleBuild));

    return names.joinIntoString (" ");
}
}

juce::Array<ProductRecord> VaskelProduct::MarkedDownloads (const juce::ValueTree& entry)
{
    juce::Array<ProductRecord> records;

    if (! (bool) entry[installUnderWayKey])
        return records;

    // From the user's file: an ID that cannot name a folder and a build that is not a plain
    // number name nothing, and a damaged list is not followed past the plug-ins a product has.
    constexpr int maxNames = 64;
    auto names = juce::StringArray::fromTokens (entry[installDownloadsKey].toString(), " ", {});

    for (int i = 0; i < juce::jmin (maxNames, names.size()); ++i)
    {
        auto id = names[i].upToLastOccurrenceOf ("-", false, false);
        auto build = names[i].fromLastOccurrenceOf ("-", false, false);

        if (! olvane::catalog::IsSafePathId (id) || build.isEmpty() || build.length() > 9 || ! build.containsOnly ("0123456789"))
            continue;

        ProductRecord record;
        record.productID = id;
        record.compatibleBuild = build.getIntValue();
        records.add (record);
    }

    return records;
}

juce::Array<ProductRecord> VaskelProduct::LeftDownloads (const juce::ValueTree& entry, const RecordFinder& records)
{
    auto marked = MarkedDownloads (entry);
    juce::Array<ProductRecord> left;
    ProductRecord own;

    if (records.FindProduct (entry[databaseProductIdKey].toString(), own) >= 0)
    {
        // The program's own installers stay for its update, whatever the store says of it.
        if (own.productID == selfUpdateItemID)
            return left;

        bool installerFound = false;

        for (auto& relatedID : own.relatedProducts)
        {
            ProductRecord item;

            if (! olvane::catalog::IsSafePathId (relatedID) || records.FindProduct (relatedID, item) < 0)
                continue;

            // As binding picks them: the plug-ins, and the first Windows installer.
            const bool installer = item.productType == "software" && ! installerFound && item.name.containsIgnoreCase ("windows");
            installerFound = installerFound || installer;

            if (item.productType != "plugins" && ! installer)
                continue;

            // A product the store hides is installed by nothing: every download of its own goes.
            // One dropped for another reason loses only what its mark names.
            if (own.bHideProduct)
                left.add (item);

            for (auto& download : marked)
                if (download.productID == item.productID && ! (own.bHideProduct && download.compatibleBuild == item.compatibleBuild))
                    left.add (download);
        }

        return left;
    }

    for (auto& download : marked)
    {
        ProductRecord item;

        if (records.FindProduct (download.productID, item) < 0 || item.productType == "plugins")
            left.add (download);
    }

    return left;
}

bool VaskelProduct::Save (juce::ValueTree& entry) const
{
    // What the window shows of the installed files, so that the next start shows it too until its
    // own detection answers (taken before the data lock: it asks the stage lock first).
    const auto shown = GetShownInstall();
    const juce::ScopedLock sl (dataLock);

    entry.setProperty (databaseProductIdKey, ProductID, nullptr);
    entry.setProperty (purchaseIdKey, purchaseRecord.productID, nullptr);

    if (bound)
    {
        entry.setProperty (fileNameKey, PluginFilenameWithoutExtension, nullptr);
        entry.setProperty (pluginFilesKey, olvane::products::JoinPluginFiles (PluginFiles), nullptr);
        entry.setProperty (foundPluginKey, FoundPlugin, nullptr);
        entry.setProperty (installerIdKey, installerRecord.productID, nullptr);

        if (installUnderWay.load())
        {
            // With the downloads it installs from, which a start that drops the product (gone
            // from the catalog) deletes.
            entry.setProperty (installUnderWayKey, true, nullptr);
            entry.setProperty (installDownloadsKey, downloadNames (pluginRecords), nullptr);
        }

        // Properties an older build does not know, which it passes over.
        if (shown.known)
        {
            entry.setProperty (keptVersionKey, shown.installed ? shown.versionText : juce::String(), nullptr);
            entry.setProperty (keptUpdateKey, shown.hasUpdate, nullptr);
            entry.setProperty (keptInstallTimeKey, shown.lastUpdated, nullptr);
        }
    }

    return true;
}

bool VaskelProduct::Load (const juce::ValueTree& entry)
{
    olvane::products::InstallSearch search;
    return Load (entry, search);
}

bool VaskelProduct::Load (const juce::ValueTree& entry, olvane::products::InstallSearch& search, bool downloadsFolderExists)
{
    if (catalog == nullptr || ! Load (entry, *catalog))
        return false;

    DetectLoaded (search);

    // A finish tidies the downloads on its own thread, before its copies.
    if (! FinishLoading() && downloadsFolderExists)
        DeletePartialPluginDownloads();

    StartInterruptedInstallFinish();
    return true;
}

void VaskelProduct::DetectLoaded (olvane::products::InstallSearch& search)
{
    juce::StringArray files;

    {
        const juce::ScopedLock sl (dataLock);

        if (! bound)
            return;

        files = PluginFiles;
    }

    for (auto& file : files)
        if (file.isNotEmpty())
            log ("VaskelProduct:Load - Plugin File: " + file + " exists=" + (juce::File (file).existsAsFile() ? "1" : "0"));

    CheckInstallation (search);
    eventIDsAtLoad = CollectEventIDs();
}

void VaskelProduct::GatherLoadedEventIDs()
{
    {
        const juce::ScopedLock sl (dataLock);

        if (! bound)
            return;
    }

    eventIDsAtLoad = CollectEventIDs();
}

bool VaskelProduct::FinishLoading()
{
    {
        const juce::ScopedLock sl (dataLock);

        if (! bound)
            return false;     // a product without its items has neither events nor plug-in downloads
    }

    // Unless the owner took them to route with other products'.
    if (! eventIDsAtLoad.isEmpty())
        RouteEventIDs (std::exchange (eventIDsAtLoad, {}));

    bool finishing = false;

    // Whether the installer got to its end is the product's detection's to find: until it has
    // answered, the product awaits it as any other does (what the last run found is shown and
    // kept), and its end starts the finish. The database keeps saying that an install is under
    // way until its copies are done.
    if (std::exchange (interruptedInstall, false))
    {
        installUnderWay = true;
        finishPending = true;
        finishing = true;
    }

    return finishing;
}

juce::StringArray VaskelProduct::TakeEventIDsForOwner()
{
    const juce::ScopedLock sl (dataLock);

    if (! bound)
        return {};

    routedEventIDs = eventIDsAtLoad;
    return std::exchange (eventIDsAtLoad, {});
}

std::optional<VaskelProduct::DownloadName> VaskelProduct::DownloadNameOf (const ProductRecord& item, long long keepWhole)
{
    // The ID comes from the server and becomes a folder name (as Catalog::GetDownloadsFolder).
    if (! olvane::catalog::IsSafePathId (item.productID))
        return std::nullopt;

    return DownloadName { item.productID.toStdString(), item.compatibleBuild, keepWhole };
}

VaskelProduct::DownloadToTidy VaskelProduct::DownloadToTidyIn (const std::string& downloadsFolder, const DownloadName& name)
{
    // A safe ID holds no separator: a child's path is the parent's, a slash and the name.
    auto folder = downloadsFolder;

    if (folder.empty() || folder.back() != '/')
        folder += '/';

    folder += name.productID;
    auto file = folder + "/" + name.productID + "-" + std::to_string (name.build) + ".unfinished";
    auto resume = file + ".resume";
    return DownloadToTidy { std::move (folder), std::move (file), std::move (resume), name.keepWhole };
}

std::optional<VaskelProduct::DownloadToTidy> VaskelProduct::DownloadToTidyOf (const Catalog& itemCatalog, const ProductRecord& item, long long keepWhole)
{
    auto downloads = itemCatalog.GetCacheFolder ("Downloads");
    auto name = DownloadNameOf (item, keepWhole);

    if (downloads == juce::File() || ! name.has_value())
        return std::nullopt;

    return DownloadToTidyIn (downloads.getFullPathName().toStdString(), *name);
}

std::vector<VaskelProduct::DownloadName> VaskelProduct::PartialDownloadNames() const
{
    std::vector<DownloadName> names;
    std::vector<juce::String> ids;

    {
        const juce::ScopedLock sl (dataLock);
        names.reserve ((size_t) pluginRecords.size());

        // Plug-in files are never resumed: a part is of no use. A whole one, which a program ended
        // before its install (a kill, a crash) leaves, is kept for the next install.
        for (auto& plugin : pluginRecords)
        {
            const long long keepWhole = plugin.download_size > 0 && plugin.productID.isNotEmpty() ? (long long) plugin.download_size : -1;

            if (auto name = DownloadNameOf (plugin, keepWhole))
            {
                names.push_back (std::move (*name));
                ids.push_back (plugin.productID);
            }
        }
    }

    // A file the store client is fetching is its own: the catalog's download of an owned plug-in
    // may be writing it while the start's tidy runs. (Asked outside the product's lock.)
    if (storeClient != nullptr)
        for (auto i = names.size(); i-- > 0;)
            if (storeClient->IsDownloadingProduct (ids[i]))
                names.erase (names.begin() + (std::ptrdiff_t) i);

    return names;
}

std::vector<VaskelProduct::DownloadToTidy> VaskelProduct::PartialDownloadsToTidy() const
{
    std::vector<DownloadToTidy> tidy;
    auto downloads = catalog != nullptr ? catalog->GetCacheFolder ("Downloads") : juce::File();

    if (downloads == juce::File())
        return tidy;

    const auto folder = downloads.getFullPathName().toStdString();

    for (auto& name : PartialDownloadNames())
        tidy.push_back (DownloadToTidyIn (folder, name));

    return tidy;
}

bool VaskelProduct::TidyDownload (const DownloadToTidy& download)
{
    struct stat info {};

    // The program makes a real folder there: a link was planted, and what it names is not ours.
    if (::lstat (download.folder.c_str(), &info) != 0)
        return true;

    if (S_ISLNK (info.st_mode))
        return false;

    if (download.keepWhole >= 0 && ::stat (download.file.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode)
        && (long long) info.st_size == download.keepWhole)
        return true;

    ::unlink (download.resume.c_str());
    ::unlink (download.file.c_str());

    // Only an empty folder goes.
    ::rmdir (download.folder.c_str());
    return true;
}

void VaskelProduct::DeletePartialPluginDownloads()
{
    for (auto& download : PartialDownloadsToTidy())
        if (! TidyDownload (download))
            log ("VaskelProduct::DeletePartialPluginDownloads - " + juce::String (download.folder) + " is a symbolic link: nothing in it is deleted");
}

bool VaskelProduct::Load (const juce::ValueTree& entry, const RecordFinder& records)
{
    if (catalog == nullptr)
        return false;

    auto id = entry[databaseProductIdKey].toString();
    auto purchaseID = entry[purchaseIdKey].toString();

    if (purchaseID.isEmpty())
        purchaseID = id;

    ProductRecord library, purchase;

    if (records.FindProduct (id, library) < 0 || library.bHideProduct)
        return false;

    // Most products were bought as themselves: one look-up serves both records.
    if (purchaseID == id)
        purchase = library;
    else if (records.FindProduct (purchaseID, purchase) < 0)
        return false;

    {
        const juce::ScopedLock sl (dataLock);
        ProductID = id;
        productRecord = std::move (library);
        purchaseRecord = std::move (purchase);
    }

    // Detection runs once, at the end, when the stored paths and files are back in place.
    auto isBound = BindToCatalog (false, records);

    {
        const juce::ScopedLock sl (dataLock);
        bound = isBound;
    }

    if (! isBound)
        return true;

    auto fileName = entry[fileNameKey].toString();

    if (fileName.isEmpty() && id == modularProductID)
        fileName = "Drovix Modular";

    auto files = olvane::products::SplitPluginFiles (entry[pluginFilesKey].toString());

    // Every path the product keeps is a full path; anything else in a damaged file names nothing.
    for (auto& file : files)
        if (! juce::File::isAbsolutePath (file))
            file = {};

    interruptedInstall = (bool) entry[installUnderWayKey];
    auto installerID = entry[installerIdKey].toString();

    // What the last run's detection answered, shown until this run's answers. An entry written
    // before the database kept it says nothing, and a damaged one is not believed.
    ShownInstall kept;

    if (const auto* version = entry.getPropertyPointer (keptVersionKey); version != nullptr && version->isString()
        && version->toString().length() <= maxKeptVersionLength)
    {
        kept.known = kept.lastKnown = true;
        kept.versionText = version->toString();
        kept.installed = kept.versionText.isNotEmpty();
        kept.hasUpdate = (bool) entry[keptUpdateKey];
        const auto time = olvane::services::TruncatedIfItFits<juce::int64> ((double) entry[keptInstallTimeKey]).value_or (0);
        kept.lastUpdated = olvane::services::FiniteInRangeOr (time, (juce::int64) 0, maxKeptInstallTime, (juce::int64) 0);
    }

    if (installerID.isEmpty())
    {
        log ("VaskelProduct::Load() - installer ProductID is blank - so we will rescan this!");
        return false;
    }

    // Binding has just fetched the installer it chose; the stored one is looked up only when it
    // is another.
    ProductRecord installer;
    bool haveInstaller = false;

    {
        const juce::ScopedLock sl (dataLock);
        haveInstaller = installerRecord.productID.isNotEmpty() && installerRecord.productID == installerID;
    }

    auto takeInstaller = ! haveInstaller && records.FindProduct (installerID, installer) >= 0;

    {
        const juce::ScopedLock sl (dataLock);
        PluginFilenameWithoutExtension = fileName;
        FoundPlugin = (bool) entry[foundPluginKey];

        for (int i = 0; i < files.size(); ++i)
        {
            if (i < PluginFiles.size())
                PluginFiles.set (i, files[i]);
            else
                PluginFiles.add (files[i]);
        }

        if (takeInstaller)
            installerRecord = std::move (installer);

        keptInstall = kept;

        while (PluginFiles.size() < pluginRecords.size())            PluginFiles.add ({});
        while (downloadedPluginFiles.size() < pluginRecords.size())  downloadedPluginFiles.add ({});
        while (pluginFileDownloaded.size() < pluginRecords.size())   pluginFileDownloaded.add (false);
    }

    return true;
}
