// Saving what the store client downloaded: images, sounds and product files.
//
// Every file appears complete or not at all: the bytes go to a temporary file beside the target
// (or a fresh folder beside the product's downloads folder) that replaces the old one only once it
// is whole, so a failed write never leaves an empty image, half an installer or no plug-in data
// file behind.
#include "catalog/Catalog.h"

#include "catalog/ProductIdComparator.h"
#include "catalog/SafeFileName.h"
#include "catalog/StreamCopy.h"
#include "catalog/ZipUnpacker.h"
#include "platform/AtomicFile.h"
#include "services/Events.h"
#include "services/PictureCheck.h"

#include <mutex>

namespace
{
void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** Copies the rest of the stream; true when all of it arrived and was taken by the output
    (something, when the stream does not know its length). */
bool copyRest (juce::InputStream& in, juce::OutputStream& out)
{
    auto total = in.getTotalLength();
    auto expected = total >= 0 ? total - in.getPosition() : (juce::int64) -1;
    auto copied = olvane::catalog::CopyStream (in, out, -1);
    return expected >= 0 ? copied == expected : copied > 0;
}

bool writeStreamToFile (juce::InputStream& in, const juce::File& target)
{
    return olvane::platform::writeFileAtomically (target, [&] (juce::OutputStream& out) { return copyRest (in, out); });
}

const char* const stagedPluginFileName = "plugindatafile_update";

/** The preset database's hand-over point; a copy is taken under the lock and called after it, so
    a database withdrawing meanwhile never waits for a running import. */
struct PresetImporterSlot
{
    std::mutex lock;
    Catalog::PresetImporter importer;
};

PresetImporterSlot& presetImporterSlot()
{
    static PresetImporterSlot slot;
    return slot;
}
} // namespace

void Catalog::SetPresetImporter (PresetImporter importer)
{
    auto& slot = presetImporterSlot();
    const std::lock_guard<std::mutex> guard (slot.lock);
    slot.importer = std::move (importer);
}

//==============================================================================
bool Catalog::SaveSound (const juce::String& soundID, juce::InputStream& stream)
{
    auto folder = GetSoundsFolder();

    if (folder == juce::File() || ! olvane::catalog::IsSafePathId (soundID))
    {
        log ("Catalog::SaveSound() - cannot store sound " + soundID.quoted());
        return false;
    }

    auto file = folder.getChildFile (soundID + ".mp3");
    file.deleteFile();

    return olvane::platform::writeFileAtomically (file, [&] (juce::OutputStream& out)
    {
        return copyRest (stream, out) && out.getPosition() > 0;
    });
}

bool Catalog::SaveSoundData (const juce::String& soundID, const void* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    return SaveSound (soundID, stream);
}

bool Catalog::SaveImage (const juce::String& imageID, juce::InputStream& stream)
{
    using olvane::services::PictureCheck;
    auto folder = GetImagesFolder();

    if (folder == juce::File() || ! olvane::catalog::IsSafePathId (imageID))
    {
        log ("Catalog::SaveImage() - cannot store image " + imageID.quoted());
        return false;
    }

    auto file = folder.getChildFile (imageID + ".png");
    file.deleteFile();

    // Every place that shows a picture decodes it with JUCE, which trusts what it reads: only a
    // picture that passes the check is kept, so nothing damaged or oversized reaches a view.
    juce::MemoryBlock bytes;

    if (stream.readIntoMemoryBlock (bytes, PictureCheck::maxFileSize + 1) > (size_t) PictureCheck::maxFileSize)
    {
        log ("Catalog::SaveImage() - refusing image " + imageID.quoted() + ": the file is too large");
        return false;
    }

    PictureCheck::Result check;
    auto image = PictureCheck::decode (bytes.getData(), bytes.getSize(), olvane::services::PictureBound::largeView, check);

    if (! check.isOk())
    {
        log ("Catalog::SaveImage() - refusing image " + imageID.quoted() + ": " + check.problem);
        return false;
    }

    // The image cache reads a file by its content, so the ".png" name does not matter; a JPEG is
    // written again, as a JPEG, from its decoded pixels.
    return olvane::platform::writeFileAtomically (file, [&] (juce::OutputStream& out)
    {
        if (check.format == PictureCheck::Format::jpeg)
            return juce::JPEGImageFormat().writeImageToStream (image, out);

        return out.write (bytes.getData(), bytes.getSize());
    });
}

bool Catalog::SaveImageData (const juce::String& imageID, const void* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    return SaveImage (imageID, stream);
}

//==============================================================================
/*  The catalog lock is taken for the look-up and for storing the record back, not while the file
    is written: an installer takes seconds to copy, and the views look records up all the while. */
bool Catalog::WriteProductFile (ProductRecord record, juce::InputStream& stream, bool zipped, const juce::String& fileName)
{
    ProductRecord known;

    if (FindProduct (record.productID, known) < 0)
        return false;

    bool stored = false, staged = false;

    if (record.productType == "presets")
        stored = WritePresetPack (record, stream);
    else if (record.productType == "plugins")
        stored = WritePluginFile (record, stream, zipped, staged);
    else
        stored = WriteDownloadedProduct (record, stream, zipped, fileName);

    if (stored)
    {
        UpdateDownloadFields (record);

        if (record.productType == "plugins")
            sendActionMessage (staged ? Events::pluginUpdated : Events::pluginDownloaded);
        else if (record.productType == "software")
            sendActionMessage (Events::installerDownloaded);
    }

    Write();
    return stored;
}

bool Catalog::WritePresetPack (ProductRecord& record, juce::InputStream& stream)
{
    PresetImporter importer;

    {
        auto& slot = presetImporterSlot();
        const std::lock_guard<std::mutex> guard (slot.lock);
        importer = slot.importer;
    }

    if (! importer.importCollection || ! importer.factoryPresetFolder)
    {
        log ("Catalog::WriteProductFile() - no preset database to import " + record.name + " into");
        return false;
    }

    if (! importer.importCollection (stream, record.name, true))
        return false;

    record.filePath = importer.factoryPresetFolder() + record.name;
    record.revisionNumber = record.compatibleBuild;
    return true;
}

bool Catalog::WritePluginFile (ProductRecord& record, juce::InputStream& stream, bool zipped, bool& staged)
{
    auto dataFile = GetPluginDataFile();

    if (dataFile == juce::File())
    {
        log ("Failed to write module to : (no plug-in folder)");
        return false;
    }

    // While a build of the plug-in is in use its file stays; the new one waits beside it and takes
    // its place at the next start.
    auto target = dataFile;
    ProductRecord pluginItem;

    if (GetPluginItem (pluginItem).revisionNumber != 0 && dataFile.existsAsFile())
    {
        target = dataFile.getSiblingFile (stagedPluginFileName);
        staged = true;
    }

    if (! zipped)
    {
        if (! writeStreamToFile (stream, target))
        {
            log ("Failed to write module to : " + target.getFullPathName());
            return false;
        }
    }
    else
    {
        // The module is unpacked straight into the safe write of its target, so nothing of a
        // refused archive reaches the disk.
        olvane::catalog::ZipUnpacker zip (stream);
        auto opened = zip.Open();

        if (opened.wasOk() && zip.GetNumEntries() != 1)
        {
            log ("Bad zip file for product " + record.name);
            return false;
        }

        auto unpacked = opened;
        auto written = opened.wasOk() && olvane::platform::writeFileAtomically (target, [&] (juce::OutputStream& out)
        {
            unpacked = zip.UnpackEntry (0, out);
            return unpacked.wasOk();
        });

        if (! written)
        {
            log ("Failed to unzip module to : " + target.getFullPathName());

            if (unpacked.failed())
                log ("Catalog: refused archive: " + unpacked.getErrorMessage());

            return false;
        }
    }

    record.filePath = dataFile.getFullPathName();

    if (record.revisionNumber != record.compatibleBuild)
        record.acquiredDate = juce::Time::getCurrentTime();

    record.revisionNumber = record.compatibleBuild;
    return true;
}

bool Catalog::WriteDownloadedProduct (ProductRecord& record, juce::InputStream& stream, bool zipped, const juce::String& fileName)
{
    auto folder = GetDownloadsFolder (record.productID);

    if (folder == juce::File())
    {
        log ("Failed to write product to : (no downloads folder for " + record.productID.quoted() + ")");
        return false;
    }

    // The product's folder is replaced as a whole, but only once its new content is complete: a
    // failed save keeps what was there, the partial download it was reading included.
    auto fresh = folder.getSiblingFile (record.productID + ".saving");
    fresh.deleteRecursively();

    juce::String path;

    if (! zipped)
    {
        // The server names the file; only its last component is used, and never the partial
        // download's own name, which the caller deletes afterwards.
        auto name = olvane::catalog::SafeFileName (fileName);

        if (name.isEmpty() || name.endsWithIgnoreCase (".unfinished"))
            name = record.productID;

        bool written = false;

        if (fresh.createDirectory().wasOk())
        {
            juce::FileOutputStream out (fresh.getChildFile (name), 16384);
            written = ! out.failedToOpen() && copyRest (stream, out) && olvane::catalog::FlushWhole (out);
        }

        if (! written)
        {
            log ("Failed to write product to : " + folder.getChildFile (name).getFullPathName());
            fresh.deleteRecursively();
            return false;
        }

        path = folder.getChildFile (name).getFullPathName();
    }
    else
    {
        olvane::catalog::ZipUnpacker zip (stream);
        auto unzipped = zip.Open();

        if (unzipped.wasOk())
            unzipped = zip.UnpackAll (fresh);

        if (unzipped.failed())
        {
            log ("Failed to unzip product to : " + folder.getFullPathName());
            log ("Catalog: refused archive: " + unzipped.getErrorMessage());
            fresh.deleteRecursively();
            return false;
        }

        path = folder.getFullPathName();
    }

    folder.deleteRecursively();

    if (! fresh.moveFileTo (folder))
    {
        log ("Failed to write product to : " + path);
        fresh.deleteRecursively();
        return false;
    }

    log ("Wrote product file to " + path);
    record.filePath = path;
    record.revisionNumber = record.compatibleBuild;
    return true;
}

bool Catalog::SaveProductFromDownloadFile (const ProductRecord& record, bool zipped, const juce::String& fileName)
{
    auto file = GetUnfinishedDownloadFile (record, true);

    if (! file.existsAsFile() || file.getSize() <= 0)
    {
        log ("Catalog::SaveProductFromDownloadFile: Does not exist or is 0 KB " + file.getFullPathName());
        return false;
    }

    bool ok;

    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
        {
            log ("Catalog::SaveProductFromDownloadFile: Could not open file " + file.getFullPathName());
            return false;
        }

        ok = WriteProductFile (record, in, zipped, fileName);
    }

    if (ok)
        DeleteProductUnfinishedDownloadFile (record);

    return ok;
}
