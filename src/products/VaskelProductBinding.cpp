#include "products/VaskelProduct.h"

#include "products/InstallSearch.h"
#include "products/SafePathComponent.h"
#include "services/UserDataFolder.h"
#include "services/ZTPrefs.h"

#include <vector>

using olvane::products::IsSafePathComponent;

namespace
{
const juce::String modularFileName ("Drovix Modular");
}

//==============================================================================
bool VaskelProduct::BindCatalogItems (bool detect)
{
    auto result = BindToCatalog (detect);
    NoteEventIDs();
    return result;
}

bool VaskelProduct::BindToCatalog (bool detect)
{
    return catalog != nullptr && BindToCatalog (detect, *catalog);
}

bool VaskelProduct::BindToCatalog (bool detect, const RecordFinder& records)
{
    // The two fields binding needs, not the whole record.
    juce::StringArray relatedIDs;
    juce::String id, ownName;

    {
        const juce::ScopedLock sl (dataLock);
        FoundPlugin = false;
        relatedIDs = productRecord.relatedProducts;
        ownName = productRecord.name;
        id = ProductID;
    }

    if (relatedIDs.isEmpty() || catalog == nullptr)
        return false;

    // Each look-up holds the catalog's lock (or runs under the hold of a start-up's load); the
    // product's data is changed afterwards in one go.
    // Sized once: a juce::Array of records starts at eight of them, a block large enough for
    // the allocator to tidy its whole heap at every product.
    std::vector<ProductRecord> related;
    related.reserve ((size_t) relatedIDs.size());

    for (auto& relatedID : relatedIDs)
    {
        ProductRecord found;

        if (records.FindProduct (relatedID, found) >= 0)
            related.push_back (std::move (found));
    }

    {
        const juce::ScopedLock sl (dataLock);
        auto oldCount = pluginRecords.size();
        int position = 0;
        bool installerFound = false;

        for (auto& record : related)
        {
            if (record.productType == "plugins")
            {
                // The name becomes the name of installed files and of the plug-in's own folder.
                if (! IsSafePathComponent (record.name))
                {
                    log ("VaskelProduct::BindCatalogItems() - skipping plugin " + record.productID + " of " + ownName
                         + ": its name " + record.name.quoted() + " cannot name a file or folder");
                    continue;
                }

                FoundPlugin = true;

                if (pluginRecords.isEmpty())
                    PluginFilenameWithoutExtension = record.name;

                if (oldCount == 0 || position >= pluginRecords.size())
                    pluginRecords.add (std::move (record));
                else
                    pluginRecords.set (position, std::move (record));

                ++position;
            }
            else if (record.productType == "software")
            {
                if (! installerFound && record.name.containsIgnoreCase ("windows"))
                {
                    installerRecord = std::move (record);
                    installerFound = true;
                }
            }
        }

        // A juce::Array keeps room for eight records (2.8 KB) once one is added: for thousands of
        // products that is memory the program touches for nothing.
        pluginRecords.minimiseStorageOverheads();

        if (! installerFound)
            return false;

        if (id != modularProductID && ! FoundPlugin)
        {
            log ("No plugin for " + ownName);
            return false;
        }

        if (id == modularProductID)
        {
            PluginFilenameWithoutExtension = modularFileName;
            log ("DXM does not have a plugin");

            if (pluginRecords.isEmpty())
                pluginRecords.add (productRecord);

            noPluginProduct = true;
        }

        if (! noPluginProduct && ! pluginRecords.isEmpty())
        {
            while (PluginFiles.size() < pluginRecords.size())            PluginFiles.add ({});
            while (downloadedPluginFiles.size() < pluginRecords.size())  downloadedPluginFiles.add ({});
            while (pluginFileDownloaded.size() < pluginRecords.size())   pluginFileDownloaded.add (false);
        }
    }

    if (detect)
        CheckInstallation();

    return true;
}

bool VaskelProduct::SetRecord (const ProductRecord& libraryRecord, bool detect)
{
    {
        const juce::ScopedLock sl (dataLock);
        productRecord = libraryRecord;
        purchaseRecord = libraryRecord;
        ProductID = libraryRecord.productID;
    }

    auto result = BindCatalogItems (detect);

    const juce::ScopedLock sl (dataLock);
    bound = result;
    return result;
}

void VaskelProduct::SetLibraryRecord (const ProductRecord& libraryRecord)
{
    {
        const juce::ScopedLock sl (dataLock);
        productRecord = libraryRecord;

        if (ProductID != purchaseRecord.productID)
            purchaseRecord.bOwnedByUser = productRecord.bOwnedByUser;
        else
            purchaseRecord = productRecord;
    }

    NoteEventIDs();
}

void VaskelProduct::SetPurchaseRecord (const ProductRecord& record)
{
    const juce::ScopedLock sl (dataLock);
    purchaseRecord = record;
}

void VaskelProduct::UpdateCatItems()
{
    if (GetStage() == CP_SCANNING || catalog == nullptr)
        return;

    RefreshCatItems();
    NoteEventIDs();
}

void VaskelProduct::RefreshCatItems()
{
    // The catalog is asked with the data lock let go (see the lock order in the header); a fresh
    // record replaces the held one only while the same ID still names it.
    juce::String productID, installerID, name;
    juce::StringArray pluginIDs;

    {
        const juce::ScopedLock sl (dataLock);
        productID = ProductID;
        installerID = installerRecord.productID;
        name = productRecord.name;

        for (auto& item : pluginRecords)
            pluginIDs.add (item.productID);
    }

    ProductRecord product, installer;
    const auto foundProduct = catalog->FindProduct (productID, product) >= 0;
    const auto foundInstaller = installerID.isNotEmpty() && catalog->FindProduct (installerID, installer) >= 0;

    if (installerID.isEmpty())
        log ("VaskelProduct::UpdateCatItems() - " + name + " Installer product id is blank");

    juce::Array<ProductRecord> plugins;
    juce::Array<bool> foundPlugins;

    for (auto& id : pluginIDs)
    {
        ProductRecord fresh;
        foundPlugins.add (catalog->FindProduct (id, fresh) >= 0);
        plugins.add (std::move (fresh));
    }

    juce::Array<ProductRecord> refreshed;

    {
        const juce::ScopedLock sl (dataLock);

        if (foundProduct && ProductID == productID)
            productRecord = std::move (product);

        if (foundInstaller && installerRecord.productID == installerID)
            installerRecord = std::move (installer);

        for (int i = 0; i < juce::jmin (plugins.size(), pluginRecords.size()); ++i)
        {
            if (foundPlugins[i] && pluginRecords.getReference (i).productID == pluginIDs[i])
            {
                pluginRecords.set (i, plugins.getReference (i));
                refreshed.add (plugins.getReference (i));
            }
        }
    }

    for (auto& item : refreshed)
        StoreInPluginCatalogs (item, true);
}

void VaskelProduct::RefreshPluginServerBuilds()
{
    if (catalog == nullptr)
        return;

    struct Build
    {
        juce::String productID;
        int revisionNumberOnServer = 0, compatibleBuild = 0;
        bool found = false;
    };

    std::vector<Build> builds;

    {
        const juce::ScopedLock sl (dataLock);
        builds.reserve ((size_t) pluginRecords.size());

        for (auto& item : pluginRecords)
            builds.push_back ({ item.productID, item.revisionNumberOnServer, item.compatibleBuild });
    }

    for (auto& build : builds)
        build.found = catalog->GetServerBuild (build.productID, build.revisionNumberOnServer, build.compatibleBuild);

    const juce::ScopedLock sl (dataLock);

    for (int i = 0; i < juce::jmin ((int) builds.size(), pluginRecords.size()); ++i)
    {
        auto& item = pluginRecords.getReference (i);
        const auto& build = builds[(size_t) i];

        if (build.found && item.productID == build.productID)
        {
            item.revisionNumberOnServer = build.revisionNumberOnServer;
            item.compatibleBuild = build.compatibleBuild;
        }
    }
}

void VaskelProduct::StoreInPluginCatalogs (const ProductRecord& record, bool skipCatalog)
{
    // The catalogs live as long as the product: they are written with its data lock let go.
    juce::Array<ProductCatalog*> targets;

    {
        const juce::ScopedLock sl (dataLock);

        for (int i = 0; i < pluginCatalogs.size(); ++i)
            if (auto* pluginCatalog = pluginCatalogs[i];
                pluginCatalog != nullptr && (record.productType != "plugins" || record.productID == pluginRecords[i].productID))
                targets.add (pluginCatalog);
    }

    for (auto* pluginCatalog : targets)
        pluginCatalog->AddOrUpdateProduct (record);

    if (! targets.isEmpty() && ! skipCatalog && catalog != nullptr)
        catalog->AddOrUpdateProduct (record);
}

void VaskelProduct::SpreadRelatedItems (const ProductRecord& record)
{
    juce::StringArray path { record.productID };
    SpreadRelatedItems (record, path);
}

void VaskelProduct::SpreadRelatedItems (const ProductRecord& record, juce::StringArray& path)
{
    if (catalog == nullptr)
        return;

    for (auto& id : record.relatedProducts)
    {
        // An item that contains itself, directly or further down, would never end.
        if (path.contains (id))
            continue;

        ProductRecord found;

        if (catalog->FindProduct (id, found) < 0)
            continue;

        StoreInPluginCatalogs (found, false);

        if (! found.relatedProducts.isEmpty())
        {
            path.add (id);
            SpreadRelatedItems (found, path);
            path.removeString (id);
        }
    }
}

namespace
{
    /** A plug-in catalog's records, each with whether its file is on disk. */
    using PluginRecordsOnDisk = std::vector<std::pair<ProductRecord, bool>>;

    void readPluginRecords (Catalog& pluginCatalog, PluginRecordsOnDisk& records)
    {
        ProductRecord record;

        for (int i = 0; pluginCatalog.GetProductAt (i, record); ++i)
            records.emplace_back (record, record.filePath.isNotEmpty() && juce::File (record.filePath).exists());
    }

    /** A record the store's catalog lacks is added; one it has takes the plug-in catalog's file
        and build only when that file is on disk. */
    void mergePluginRecords (Catalog& catalog, const PluginRecordsOnDisk& records)
    {
        for (auto& [record, onDisk] : records)
        {
            ProductRecord existing;

            if (catalog.FindProduct (record.productID, existing) < 0)
            {
                catalog.AddOrUpdateProduct (record);
            }
            else if (onDisk)
            {
                existing.filePath = record.filePath;
                existing.revisionNumber = record.revisionNumber;
                catalog.AddOrUpdateProduct (existing);
            }
        }
    }
} // namespace

void VaskelProduct::OpenPluginCatalogs (olvane::products::InstallSearch* search)
{
    juce::Array<ProductRecord> plugins;
    bool needed;

    {
        const juce::ScopedLock sl (dataLock);
        plugins = pluginRecords;
        needed = bound && pluginCatalogs.isEmpty() && ! plugins.isEmpty();
    }

    // Within a pass's disk stretch only the product's own new catalogs and the disk are touched:
    // the store's catalog before and after it, and the preferences, which every catalog listens
    // to, when a catalog is made.
    const auto email = needed && catalog != nullptr ? catalog->GetEmail() : juce::String();

    // One slot per plug-in item, so that catalog i stays the catalog of plug-in i. A plug-in whose
    // name cannot be a folder gets no catalog: a catalog without its own folder would write into
    // the product's.
    juce::OwnedArray<ProductCatalog> opened;
    juce::StringArray folders;

    if (needed)
    {
        for (auto& plugin : plugins)
        {
            auto folder = GetPluginFolderName (plugin);

            if (folder.isEmpty())
                log ("VaskelProduct::OpenPluginCatalogs() - no catalog for plugin " + plugin.productID + ": its name "
                     + plugin.name.quoted() + " cannot name a folder");

            opened.add (folder.isEmpty() ? nullptr : new ProductCatalog());
            folders.add (folder);
        }
    }

    if (search != nullptr)
        search->EnterDiskStretch();

    // Reading a catalog looks for each of its records' files, which may lie below the system root.
    for (int i = 0; i < opened.size(); ++i)
    {
        if (auto* pluginCatalog = opened[i])
        {
            pluginCatalog->SetProductName (folders[i]);
            pluginCatalog->ReadCatalog();
            pluginCatalog->SetEmail (email);
        }
    }

    juce::Array<ProductCatalog*> catalogs;

    {
        const juce::ScopedLock sl (dataLock);

        if (needed && pluginCatalogs.isEmpty())
            pluginCatalogs.swapWith (opened);

        // The catalogs live as long as the product, so they are read without holding its lock.
        for (auto* pluginCatalog : pluginCatalogs)
            catalogs.add (pluginCatalog);
    }

    PluginRecordsOnDisk records;

    for (auto* pluginCatalog : catalogs)
        if (pluginCatalog != nullptr)
            readPluginRecords (*pluginCatalog, records);

    if (search != nullptr && search->LeaveDiskStretch())
    {
        // Catalogs another thread opened first are not let go by a left pass: a catalog's end
        // touches the preferences, which the quit may have freed.
        opened.clear (false);
        return;
    }

    if (catalog != nullptr)
        mergePluginRecords (*catalog, records);
}

void VaskelProduct::MergePluginCatalog (Catalog& pluginCatalog)
{
    PluginRecordsOnDisk records;
    readPluginRecords (pluginCatalog, records);

    if (catalog != nullptr)
        mergePluginRecords (*catalog, records);
}

void VaskelProduct::WriteCatalogs()
{
    juce::Array<ProductCatalog*> catalogs;

    {
        const juce::ScopedLock sl (dataLock);

        if (ProductID == modularProductID)
            return;

        for (auto* pluginCatalog : pluginCatalogs)
            catalogs.add (pluginCatalog);
    }

    for (auto* pluginCatalog : catalogs)
        if (pluginCatalog != nullptr)
            pluginCatalog->Write();

    // The main catalog follows its plug-in catalogs once, not once for each of them.
    if (catalog != nullptr && ! catalogs.isEmpty())
        catalog->Write();
}

int VaskelProduct::GetNumPluginCatalogs() const
{
    const juce::ScopedLock sl (dataLock);
    int count = 0;

    for (auto* pluginCatalog : pluginCatalogs)
        count += pluginCatalog != nullptr ? 1 : 0;

    return count;
}

juce::String VaskelProduct::GetPluginFolderName (const ProductRecord& pluginRecord)
{
    if (pluginRecord.productID == "4077")
        return "Quistra";

    return IsSafePathComponent (pluginRecord.name) ? pluginRecord.name : juce::String();
}

juce::File VaskelProduct::GetPluginDataFile (const ProductRecord& pluginRecord)
{
    auto machineLevel = ZTPrefs::GetUserCount() > 0 && ZTPrefs::IsSharedDataAtMachineLevel();
    auto base = juce::File (GetUserDataFolder (machineLevel, true));
    auto folder = olvane::products::ChildInside (base, GetPluginFolderName (pluginRecord));

    if (folder == juce::File())
        return {};

    return folder.getChildFile ("Plugin").getChildFile ("plugindatafile");
}

int VaskelProduct::IndexOfPluginItem (const juce::String& productID) const
{
    const juce::ScopedLock sl (dataLock);

    for (int i = 0; i < pluginRecords.size(); ++i)
        if (pluginRecords.getReference (i).productID == productID)
            return i;

    return -1;
}
