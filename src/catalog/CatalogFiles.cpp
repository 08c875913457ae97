// The file side of Catalog: the cache file "Catalog.db", cached images, and the checks that
// decide which owned items need their files downloaded.
#include "catalog/Catalog.h"

#include "catalog/CatalogCacheFormat.h"
#include "catalog/ProductIdComparator.h"
#include "platform/AtomicFile.h"
#include "services/Events.h"
#include "services/ImageStore.h"

#include <sys/stat.h>
#include <utility>

namespace
{
void logCatalogFiles (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

bool pathExists (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

bool ownerMayWrite (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

/** Clears a read-only mark for the file's owner alone; juce::File::setReadOnly (false) would let
    every user write it, and the file names files that a validation deletes. */
void letOwnerWrite (const juce::File& file)
{
    struct stat info {};
    auto path = file.getFullPathName().toRawUTF8();

    if (::stat (path, &info) == 0)
        ::chmod (path, info.st_mode | S_IWUSR);
}

/** The part of a path after its last separator; stored paths may come from either system. */
juce::String leafOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

} // namespace

//==============================================================================
bool Catalog::Write()
{
    juce::File file;
    juce::MemoryBlock bytes;
    juce::uint64 snapshot = 0;

    {
        const juce::ScopedLock sl (lock);
        file = GetCatalogFile();
        logCatalogFiles ("Catalog::Write() " + file.getFullPathName() + " - Enter ");

        if (file == juce::File())
        {
            logCatalogFiles ("Catalog::Write() - no cache folder set, nothing written");
            return false;
        }

        juce::MemoryOutputStream out (bytes, false);
        olvane::catalog::WriteCatalogFile (out, catalogUpdateDate, email, NumRecords(),
                                           [this] (int i) -> const ProductRecord& { return RecordAt (i); });
        snapshot = ++snapshotsTaken;
    }

    // The disk is slow next to the look-ups that wait for the catalog lock, so the bytes go to disk
    // after it is released. Writes take turns, and one whose snapshot is older than the one already
    // on disk is dropped rather than put back over it.
    const juce::ScopedLock fl (fileLock);

    if (snapshot < lastSnapshotWritten)
        return true;

    // The file also holds what only this computer knows (partial downloads, builds on disk, file
    // paths, dates), so the old file stays until the new one is complete.
    auto written = olvane::platform::writeFileAtomically (file, [&] (juce::OutputStream& out)
    {
        return out.write (bytes.getData(), bytes.getSize());
    });

    if (written)
        lastSnapshotWritten = snapshot;
    else
        logCatalogFiles ("Catalog::Write() - could not write " + file.getFullPathName() + "; the previous file is kept");

    return written;
}

bool Catalog::ReadCatalog (CatalogReadAhead* readAhead)
{
    const juce::ScopedLock sl (lock);
    Clear();

    auto file = GetCatalogFile();
    logCatalogFiles ("Catalog::ReadCatalog() " + file.getFullPathName() + " - Enter ");

    if (ReadRecordsFrom (file, readAhead))
        sendActionMessage (Events::catalogReady);

    sendActionMessage (Events::catalogReadFromDisk);
    categories.sortNatural();
    loaded = true;
    logCatalogFiles ("Catalog::ReadCatalog() - Exit ");
    return ! records.empty();
}

bool Catalog::ReadRecordsFrom (const juce::File& file, CatalogReadAhead* readAhead)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    if (! ownerMayWrite (file))
        letOwnerWrite (file);

    if (! ownerMayWrite (file))
    {
        logCatalogFiles ("Catalog is read only...skipping.");
        return false;
    }

    if (file.getSize() > CatalogReadAhead::maxFileBytes)
    {
        logCatalogFiles ("Catalog::ReadCatalog() - the file is too large to be a catalog; ignoring it");
        return false;
    }

    auto content = readAhead != nullptr ? readAhead->TakeIfCurrent (file) : std::nullopt;

    if (! content)
    {
        // The records are read straight from the file's bytes, mapped rather than copied into the
        // heap, so reading costs little more memory than the records themselves. The file is only
        // ever replaced by renaming a new one over it, which leaves this mapping's bytes as they are.
        juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
        juce::MemoryBlock copied;
        auto* bytes = mapped.getData();
        auto size = mapped.getSize();

        if (bytes == nullptr)
        {
            if (! file.loadFileAsData (copied))
                return false;

            bytes = copied.getData();
            size = copied.getSize();
        }

        content = CatalogReadAhead::Parse (bytes, size);
    }

    if (! content)
    {
        logCatalogFiles ("Catalog::ReadCatalog() - the file is damaged; ignoring it");
        return false;
    }

    std::vector<Slot> read;
    read.reserve (content->records.size());

    for (auto& record : content->records)
        read.push_back (MakeSlot (std::move (record)));

    catalogUpdateDate = content->updateDate;
    email = content->email;

    std::erase_if (read, [] (const Slot& slot)
    {
        int value = 0;

        if (ProductIdComparator::TryValueOf (slot.record->productID, value))
            return false;

        logCatalogFiles ("Catalog::ReadCatalog() - skipping product ID that does not fit in 32 bits: " + slot.record->productID);
        return true;
    });

    for (auto& slot : read)
    {
        auto& record = *slot.record;

        if (record.filePath.isNotEmpty() && ! pathExists (record.filePath))
            record.filePath = {};

        NoteNames (record);
    }

    // A stable sort: the same order as inserting each record after any with an equal ID.
    std::stable_sort (read.begin(), read.end(), [] (const Slot& a, const Slot& b) { return a.id < b.id; });

    records = std::move (read);
    return true;
}

//==============================================================================
bool Catalog::IsPluginOrPreset (const ProductRecord& record)
{
    return record.productType == "plugins" || record.productType == "presets";
}

bool Catalog::NeedsToDownload (const ProductRecord& r, bool skipVersionCheck, bool logReasons) const
{
    if (! IsPluginOrPreset (r) || r.compatibleBuild < 1)
        return false;

    if (! skipVersionCheck && r.revisionNumber != r.compatibleBuild)
    {
        if (logReasons)
            logCatalogFiles ("Catalog::NeedsToDownload() -> " + r.name + " needs to download for version reasons. Compat version on server = "
                 + juce::String (r.compatibleBuild) + " cur revision = " + juce::String (r.revisionNumber)
                 + " latest server version = " + juce::String (r.revisionNumberOnServer));

        return true;
    }

    if (r.filePath.isEmpty() || ! pathExists (r.filePath))
    {
        if (logReasons)
            logCatalogFiles ("Catalog::NeedsToDownload() -> " + r.name + " as file does not exist!");

        return true;
    }

    if (GetSettings().sharedDataAtMachineLevel && r.productType == "plugins")
    {
        auto folder = GetPluginFolder();
        auto leaf = leafOf (r.filePath);

        if (folder == juce::File() || leaf.isEmpty() || ! folder.getChildFile (leaf).exists())
        {
            // Always logged: a per-user copy that hides a missing machine-wide one is worth knowing.
            logCatalogFiles ("Catalog::NeedsToDownload() -> " + r.name + " as there was not a machine level version of the plugin data file!");
            return true;
        }
    }

    return false;
}

int Catalog::CountProductsNeedingDownload (bool countAll) const
{
    juce::Array<ProductRecord> owned;
    auto filter = CatalogFilter::OwnedItems();
    GetProducts (owned, &filter);

    int count = 0;

    for (auto& record : owned)
        if (NeedsToDownload (record, false, false) && (countAll || pathExists (record.filePath)))
            ++count;

    return count;
}

void Catalog::HoldOwnDownloads()
{
    ownDownloadsHeld = true;
}

void Catalog::ReleaseOwnDownloads()
{
    ownDownloadsHeld = false;

    if (auto held = std::exchange (heldDownloadsMissingFilesOnly, std::nullopt))
        DownloadNeededProducts (*held);
}

void Catalog::DownloadNeededProducts (bool missingFilesOnly)
{
    auto* link = storeLink.load();

    if (link == nullptr)
        return;

    if (ownDownloadsHeld)
    {
        // All needed files outrank only the missing ones.
        heldDownloadsMissingFilesOnly = missingFilesOnly && heldDownloadsMissingFilesOnly.value_or (true);
        return;
    }

    juce::Array<ProductRecord> owned, plugins, others;
    auto filter = CatalogFilter::OwnedItems();
    GetProducts (owned, &filter);

    // The product manager installs from the downloads it keeps and never stores them here, so
    // the catalog keeps reading them as not downloaded. One already whole is not fetched again:
    // a new download would first delete the file a product may be about to install from.
    const auto keepsDownloads = link->IsProductManagerMode();

    for (auto& record : owned)
    {
        if (NeedsToDownload (record, missingFilesOnly, true)
            && ! (keepsDownloads && GetWholeDownloadFile (record) != juce::File()))
            (record.productType == "plugins" ? plugins : others).add (record);

        juce::Image placeholder;
        GetProductImage (record.placeholder_id, placeholder, true, true);
    }

    if (! others.isEmpty())
        link->DownloadProducts (others, 0);

    if (! plugins.isEmpty() && ! GetSettings().loadPluginLocally)
    {
        ProductIdComparator comparator;
        plugins.sort (comparator, true);

        juce::StringArray ids;

        for (auto& record : plugins)
            ids.add (record.productID);

        link->PrepareModulesForDownload (ids, 0);
        link->DownloadProducts (plugins, 0);
    }
}

void Catalog::DownloadProductIfNeeded (const juce::String& productID, bool force)
{
    ProductRecord record;

    if (FindProduct (productID, record) < 0)
        return;

    if (force || NeedsToDownload (record, false, false))
        if (auto* link = storeLink.load())
            link->DownloadProduct (record);
}

ProductRecord& Catalog::FindSettingsItem (const juce::String& productID, ProductRecord& out) const
{
    out = {};
    FindProduct (productID, out);
    return out;
}

ProductRecord& Catalog::GetPluginItem (ProductRecord& out) const       { return FindSettingsItem (GetSettings().pluginProductID, out); }
ProductRecord& Catalog::GetSoftwareItem (ProductRecord& out) const     { return FindSettingsItem (GetSettings().softwareProductID, out); }
ProductRecord& Catalog::GetOwnProductItem (ProductRecord& out) const   { return FindSettingsItem (GetSettings().ownProductID, out); }

bool Catalog::IsPluginItemOwned() const
{
    ProductRecord plugin;
    return GetPluginItem (plugin).bOwnedByUser;
}

bool Catalog::GetProductImage (const juce::String& imageID, juce::Image& out, bool requestWhenMissing, bool onlyTest,
                               const olvane::services::PictureBound& bound)
{
    using olvane::services::PictureCheck;
    namespace ImageStore = olvane::services::ImageStore;

    if (imageID.isEmpty())
        return false;

    // The ID comes from the server and becomes a file name.
    if (! olvane::catalog::IsSafePathId (imageID))
    {
        logCatalogFiles ("Catalog::GetProductImage() - skipping image ID that cannot name a file: " + imageID.quoted());
        return false;
    }

    auto folder = GetImagesFolder();

    if (folder == juce::File())
        return false;

    auto file = folder.getChildFile (imageID + ".png");

    if (file.existsAsFile())
    {
        if (onlyTest)
            return true;

        // Keyed as juce::ImageCache::getFromFile keys a file, so a file replaced by a new download is read again.
        auto key = (file.getFullPathName() + "_" + juce::String (file.getLastModificationTime().toMilliseconds())).hashCode64();
        out = ImageStore::Find (key);

        if (out.isValid() && out.getWidth() <= bound.maxWidth && out.getHeight() <= bound.maxHeight)
            return true;

        juce::MemoryBlock bytes;
        PictureCheck::Result check;

        if (file.getSize() <= PictureCheck::maxFileSize && file.loadFileAsData (bytes))
            out = PictureCheck::decode (bytes.getData(), bytes.getSize(), bound, check);
        else
            check.problem = "the file cannot be read or is too large";

        if (check.isOk())
        {
            ImageStore::Add (out, key);
            return true;
        }

        out = {};

        if (check.tooLarge)
        {
            logCatalogFiles ("Catalog::GetProductImage() - not showing image " + imageID.quoted() + ": " + check.problem);
            return false;
        }

        logCatalogFiles ("Catalog::GetProductImage() - deleting damaged image " + imageID.quoted() + ": " + check.problem);
        file.deleteFile();
    }

    if (requestWhenMissing)
        if (auto* link = storeLink.load())
            link->DownloadImage (imageID);

    return false;
}
