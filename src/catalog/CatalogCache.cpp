// The catalog's folders: where the product folder and its cache lie, the partial downloads, the
// staged plug-in data file, start-up and the deletion of the cache.
#include "catalog/Catalog.h"
#include "platform/UserFiles.h"

#include "catalog/ProductIdComparator.h"
#include "catalog/SafeFileName.h"
#include "catalog/StreamCopy.h"
#include "services/UserDataFolder.h"

#include <cstdio>

namespace
{
void logCatalogCache (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** The user's own cache and plug-in folders are readable by the user alone, like the rest of the
    user's data folder; a plug-in folder shared at machine level stays open to every user. */
void createFolder (const juce::File& folder, bool shared = false)
{
    if (folder == juce::File())
        return;

    if (shared)
        folder.createDirectory();
    else
        olvane::platform::createPrivateFolder (folder);
}

const char* const cacheStagedPluginFileName = "plugindatafile_update";
} // namespace

//==============================================================================
void Catalog::SetProductName (const juce::String& name)
{
    // The name becomes one folder below the user data folder, never a path.
    if (olvane::catalog::SafeFileName (name) != name)
    {
        logCatalogCache ("Catalog::SetProductName() - refusing a product folder name that is not one folder name: " + name.quoted());
        return;
    }

    bool machineLevel;

    {
        const juce::ScopedLock sl (lock);
        productFolderName = name;
        machineLevel = settings.sharedDataAtMachineLevel;
    }

    auto cache = GetProductFolder ("Cache", false);
    auto plugin = GetProductFolder ("Plugin", machineLevel);

    {
        const juce::ScopedLock sl (lock);
        cacheFolder = cache;
        pluginFolder = plugin;
    }

    createFolder (GetImagesFolder());
    createFolder (GetSoundsFolder());
    createFolder (plugin, machineLevel);
}

juce::String Catalog::GetProductFolderName() const
{
    const juce::ScopedLock sl (lock);
    return productFolderName;
}

juce::File Catalog::GetProductFolder (const juce::String& subFolder, bool machineLevel) const
{
    auto name = GetProductFolderName();
    auto base = GetUserDataFolder (machineLevel, true);

    if (name.isEmpty() || base.isEmpty())
        return {};

    auto folder = juce::File (base).getChildFile (name);
    return subFolder.isEmpty() ? folder : folder.getChildFile (subFolder);
}

juce::File Catalog::GetSettingsFolder() const
{
    return GetProductFolder ("Settings", false);
}

juce::File Catalog::GetCacheFolder (const juce::String& subFolder) const
{
    auto folder = GetCacheFolder();

    if (folder == juce::File() || subFolder.isEmpty())
        return folder;

    return folder.getChildFile (subFolder);
}

juce::File Catalog::GetSoundsFolder() const
{
    return GetCacheFolder ("Sounds");
}

juce::File Catalog::GetDownloadsFolder (const juce::String& productID) const
{
    // The ID comes from the server and becomes a folder name.
    if (! olvane::catalog::IsSafePathId (productID))
        return {};

    auto downloads = GetCacheFolder ("Downloads");
    return downloads == juce::File() ? juce::File() : downloads.getChildFile (productID);
}

juce::File Catalog::GetUnfinishedDownloadFile (const ProductRecord& record, bool createFolder) const
{
    auto folder = GetDownloadsFolder (record.productID);

    if (folder == juce::File())
        return {};

    if (createFolder && ! folder.isDirectory())
        olvane::platform::createPrivateFolder (folder);

    return folder.getChildFile (record.productID + "-" + juce::String (record.compatibleBuild) + ".unfinished");
}

juce::File Catalog::GetWholeDownloadFile (const ProductRecord& record) const
{
    if (record.download_size <= 0)
        return {};

    auto file = GetUnfinishedDownloadFile (record, false);
    return file != juce::File() && file.existsAsFile() && file.getSize() == record.download_size ? file : juce::File();
}

bool Catalog::AppendToUnfinishedDownloadFile (const ProductRecord& record, juce::InputStream& stream, juce::int64 byteCount)
{
    auto file = GetUnfinishedDownloadFile (record, true);

    if (file == juce::File())
        return false;

    juce::FileOutputStream out (file, 16384);

    if (out.failedToOpen())
        return false;

    // A full disk shows as a write that falls short, often only at the final flush.
    return olvane::catalog::CopyStream (stream, out, byteCount) == byteCount && olvane::catalog::FlushWhole (out);
}

bool Catalog::DeleteProductUnfinishedDownloadFile (const ProductRecord& record)
{
    bool result = true;
    auto file = GetUnfinishedDownloadFile (record, false);

    if (file.exists())
    {
        result = file.deleteFile();

        if (result)
            logCatalogCache ("Catalog::DeleteProductUnfinishedDownloadFile() -> Deleted unfinished download file for " + record.name);
    }

    // Only an empty folder goes: deleteFile removes a folder only when nothing is left in it.
    auto folder = GetDownloadsFolder (record.productID);

    if (folder.isDirectory() && folder.findChildFiles (juce::File::findFiles, false, "*").isEmpty())
        folder.deleteFile();

    return result;
}

//==============================================================================
void Catalog::Initialise (CatalogReadAhead* readAhead)
{
    // The store client makes its catalog before the preferences are loaded from their file.
    TakeSettingsFromPreferences();

    auto name = GetProductFolderName();

    if (name.isNotEmpty())
    {
        SetProductName (name);
    }
    else
    {
        createFolder (GetImagesFolder());
        createFolder (GetSoundsFolder());
        createFolder (GetPluginFolder(), GetSettings().sharedDataAtMachineLevel);
    }

    ApplyPluginDataFileUpdate();

    // Asked before the lock: the catalog never calls the store client while holding it. How many
    // users hold the client does not matter: the products manager and its products hold it too,
    // and the program's cache must still be written when it goes. A later start-up by another
    // user never takes the write back.
    auto* link = storeLink.load();
    auto heldClient = link != nullptr && link->GetClientUserCount() > 0;

    const juce::ScopedLock sl (lock);

    if (heldClient)
        writeOnDestroy = true;

    ReadCatalog (readAhead);
}

void Catalog::ApplyPluginDataFileUpdate()
{
    auto folder = GetPluginFolder();

    if (folder == juce::File())
        return;

    auto staged = folder.getChildFile (cacheStagedPluginFileName);

    if (! staged.existsAsFile())
        return;

    logCatalogCache ("Update found - initiating plugin replacement.");

    if (staged.getSize() <= 0)
    {
        logCatalogCache ("Found update file of 0 kb.  Deleting and aborting the update.");
        staged.deleteFile();
        return;
    }

    // rename() replaces the old data file in one step, so there is never a moment without one.
    auto target = GetPluginDataFile();

    if (std::rename (staged.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        logCatalogCache ("Updated plugin successfully replaced!");
    else
        logCatalogCache ("Attempted to copy the update file and failed. Aborting the update.");
}

void Catalog::DeletePluginDataFileUpdate()
{
    auto folder = GetPluginFolder();

    if (folder != juce::File())
        folder.getChildFile (cacheStagedPluginFileName).deleteFile();
}

void Catalog::ResetPluginDataFile (bool download)
{
    auto dataFile = GetPluginDataFile();

    if (dataFile != juce::File())
        dataFile.deleteFile();

    auto current = GetSettings();

    // A build without ownership (a library that no longer lists the item) is not the user's to fetch.
    if (download && ! current.loadPluginLocally && IsPluginItemOwned())
        DownloadProductIfNeeded (current.pluginProductID, false);
}

void Catalog::DeletePluginFiles()
{
    logCatalogCache ("Deleting all plugin files!");

    auto folder = GetPluginFolder();

    if (folder != juce::File())
        folder.deleteRecursively();

    logCatalogCache ("Done deleting all plugin files!");
}

void Catalog::DeleteCache()
{
    const juce::ScopedLock sl (lock);
    libraryComplete = false;
    catalogComplete = false;
    storeViewComplete = false;

    logCatalogCache ("Catalog::DeleteCache()");

    if (cacheFolder != juce::File())
        cacheFolder.deleteRecursively();

    catalogUpdateDate = {};
    ratingsTimestamp = {};
    Write();
}
