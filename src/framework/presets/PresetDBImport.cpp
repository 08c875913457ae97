// Collections that arrive as zip archives: dropped on the plug-in window or downloaded as a pack.
#include "framework/presets/PresetDB.h"

#include "catalog/ZipUnpacker.h"
#include "framework/presets/PresetFiles.h"
#include "platform/UserFiles.h"

#include <chrono>
#include <condition_variable>

using namespace olvane::presets;

namespace
{
juce::String importBoolText (bool b)   { return b ? "true" : "false"; }

void importLog (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** The limits every import opens an archive with. An empty pack is a collection without
    presets: its factory folder is emptied. */
olvane::catalog::ZipUnpacker::Limits importZipLimits()
{
    olvane::catalog::ZipUnpacker::Limits limits;
    limits.allowEmpty = true;
    return limits;
}

/** The entry names of an archive as the import reads them (ZipUnpacker, its limits), with "\"
    read as "/"; none when the unpacker refuses it. */
juce::StringArray importZipEntryNames (juce::InputStream& in)
{
    olvane::catalog::ZipUnpacker zip (in, importZipLimits());

    if (zip.Open().failed())
        return {};

    juce::StringArray names;

    for (int i = 0; i < zip.GetNumEntries(); ++i)
        names.add (zip.GetEntry (i).name);

    return names;
}

/** The same for a dropped archive's path; none when it names no regular file. */
juce::StringArray importZipEntryNames (const juce::String& zipPath)
{
    const auto file = FileFromPath (zipPath);

    // A pipe or a device given as an archive would hold the caller on its open.
    if (! olvane::platform::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    return in.openedOk() ? importZipEntryNames (in) : juce::StringArray();
}

// A download thread waits this long for the message thread to take its pack up; a message thread
// that is this busy may itself be waiting for the download thread.
constexpr auto handOffPickUpLimit = std::chrono::seconds (20);

/** Gathers what an entry unpacks to and hands it on in pieces, so that the archive is read on
    the calling thread and the disk thread gets copies of its bytes. */
class ImportPieceStream : public juce::OutputStream
{
public:
    /** Takes a piece; last: no more follow. False: the piece did not reach the disk. */
    using Land = std::function<bool (const juce::MemoryBlock& piece, bool last)>;

    explicit ImportPieceStream (Land l) : land (std::move (l)) {}

    bool write (const void* data, size_t bytes) override
    {
        if (failed)
            return false;

        pending.append (data, bytes);
        position += (juce::int64) bytes;
        return pending.getSize() < pieceBytes || send (false);
    }

    /** Sends what is left (an empty entry too); false when any piece failed. */
    bool finish()   { return ! failed && send (true); }

    void flush() override {}
    juce::int64 getPosition() override          { return position; }
    bool setPosition (juce::int64) override     { return false; }

private:
    static constexpr size_t pieceBytes = 1 << 20;

    bool send (bool last)
    {
        failed = ! land (pending, last);
        pending.reset();
        return ! failed;
    }

    Land land;
    juce::MemoryBlock pending;
    juce::int64 position = 0;
    bool failed = false;
};

/** One pack on its way from a download thread to the message thread. The waiter may give up only
    while the import has not started; the import then never touches the archive. */
struct ImportHandOff
{
    enum class State { waiting, running, done, abandoned };

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::waiting;
    bool result = false;
};
} // namespace

namespace presetdbimport
{
/** Answers a hand-over that was still waiting; false when it had begun, ended or was given up. */
bool endHandOff (ImportHandOff& handOff, bool result)
{
    const std::lock_guard<std::mutex> guard (handOff.mutex);

    if (handOff.state != ImportHandOff::State::waiting)
        return false;

    handOff.result = result;
    handOff.state = ImportHandOff::State::done;
    handOff.changed.notify_all();
    return true;
}
} // namespace presetdbimport

//==============================================================================
int PresetDB::zipEntryDepth (const juce::String& entryName) const
{
    return zipEntryDepthBelow (juce::File (GetUserPresetFolder()), entryName);
}

int PresetDB::zipEntryDepthBelow (const juce::File& userFolder, const juce::String& entryName)
{
    // Both separators count, as they do where the archives are made.
    const auto path = userFolder.getChildFile (entryName.replaceCharacter ('\\', '/'));
    const auto grandParent = path.getParentDirectory().getParentDirectory();

    if (grandParent == userFolder)
        return 2;

    return grandParent.getParentDirectory() == userFolder ? 3 : 0;
}

bool PresetDB::ZipHasCollectionFolder (const olvane::catalog::ZipUnpacker& zip) const
{
    for (int i = 0; i < zip.GetNumEntries(); ++i)
        if (const auto& name = zip.GetEntry (i).name; name.contains (presetFileExtension))
            return zipEntryDepth (name) == 3;

    return false;
}

PresetDB::ZipContents PresetDB::zipContents (const juce::StringArray& entryNames, const juce::String& zipFileName,
                                             const juce::File& userFolder, const juce::String& extensionName)
{
    const auto extension = "." + extensionName;
    ZipContents contents;

    for (const auto& name : entryNames)
    {
        if (! name.contains (extension))
            continue;

        // The first preset entry decides the layout; the name comes from the first that fits one.
        const auto depth = zipEntryDepthBelow (userFolder, name);
        const bool fits = depth == 2 || depth == 3;

        if (contents.presetCount++ == 0)
        {
            contents.accepted = fits;

            if (! fits)
                contents.error = "Zip file has incorrect folder structure for presets! Ensure that the category folders are at the "
                                 "top level of the zip file. Presets should be in the category folders.";
        }

        if (fits && contents.collectionName.isEmpty())
            contents.collectionName = depth == 2 ? juce::File::createFileWithoutCheckingPath ("/" + zipFileName).getFileNameWithoutExtension()
                                                 : userFolder.getChildFile (name).getParentDirectory().getParentDirectory()
                                                       .getFileNameWithoutExtension();
    }

    if (! contents.accepted && contents.error.isEmpty())
        contents.error = "Could not find any presets in the imported zip file with file extension '" + extensionName + "'.";

    return contents;
}

PresetDB::ZipContents PresetDB::ReadZipContents (const juce::MemoryBlock& archive, const juce::String& zipFileName,
                                                 const juce::File& userFolder, const juce::String& extensionName)
{
    juce::MemoryInputStream in (archive, false);
    return zipContents (importZipEntryNames (in), zipFileName, userFolder, extensionName);
}

bool PresetDB::ValidatePresetZip (const juce::String& zipPath, juce::String& error, int& presetCount) const
{
    const auto contents = zipContents (importZipEntryNames (zipPath), FileFromPath (zipPath).getFileName(),
                                       juce::File (GetUserPresetFolder()), presetExtensionName);
    error = contents.error;
    presetCount = contents.presetCount;
    return contents.accepted;
}

juce::String PresetDB::GetZipCollectionName (const juce::String& zipPath) const
{
    return zipContents (importZipEntryNames (zipPath), FileFromPath (zipPath).getFileName(),
                        juce::File (GetUserPresetFolder()), presetExtensionName).collectionName;
}

//==============================================================================
bool PresetDB::ImportCollection (const juce::File& zipFile, const juce::String& name, bool isFactory)
{
    juce::FileInputStream in (zipFile);

    if (! in.openedOk())
    {
        importLog ("PresetDB::ImportCollection - cannot open " + zipFile.getFullPathName());
        return false;
    }

    return ImportCollection (in, name, isFactory);
}

PresetDB::UserFolderTaken PresetDB::takeUserFolder() const
{
    const juce::ScopedLock sl (lock);
    return { GetUserPresetFolder(), folderGeneration };
}

bool PresetDB::ImportCollection (juce::InputStream& archive, const juce::String& name, bool isFactory)
{
    ImportAnswer answer;
    return importCollection (archive, name, isFactory, takeUserFolder(), answer);
}

bool PresetDB::importCollection (juce::InputStream& archive, const juce::String& name, bool isFactory,
                                 const UserFolderTaken& userFolder, ImportAnswer& answer)
{
    importLog ("PresetDB::ImportCollection - enter ( " + name + " ) ");

    if (ending)
    {
        importLog ("PresetDB::ImportCollection - the database ends; nothing imported");
        return false;
    }

    // Everything that can refuse the import does so before a folder changes.
    olvane::catalog::ZipUnpacker zip (archive, importZipLimits());

    if (const auto opened = zip.Open(); opened.failed())
    {
        importLog ("PresetDB::ImportCollection - refused archive, nothing imported: " + opened.getErrorMessage());
        return false;
    }

    // An empty name would make the destination the whole preset root.
    const auto folderName = juce::File::createLegalFileName (name);

    if (! IsSafeComponentName (folderName))
    {
        importLog ("PresetDB::ImportCollection - refused collection name " + name.quoted());
        return false;
    }

    const auto hasCollectionFolder = ZipHasCollectionFolder (zip);

    // A user import takes preset files only, each below the collection's folder at its category.
    juce::Array<std::pair<int, juce::String>> presets;

    if (! isFactory)
    {
        for (int i = 0; i < zip.GetNumEntries(); ++i)
        {
            const auto& entry = zip.GetEntry (i);
            const auto fileName = entry.path[entry.path.size() - 1];
            const auto dot = fileName.lastIndexOfChar ('.');

            if (entry.isFolder || dot < 0 || fileName.substring (dot) != presetFileExtension)
                continue;

            const auto relative = hasCollectionFolder ? (entry.path.size() >= 2 ? entry.path[entry.path.size() - 2] + "/" : juce::String())
                                                            + fileName
                                                      : entry.path.joinIntoString ("/");
            presets.add ({ i, relative });
        }

        if (presets.isEmpty())
        {
            importLog ("PresetDB::ImportCollection - no preset file with the extension " + presetFileExtension + " in the archive");
            return false;
        }
    }

    if (! stopRunningScanner())
    {
        importLog ("PresetDB::ImportCollection - the scanner did not stop, nothing imported");
        return false;
    }

    const auto ok = isFactory ? importFactoryCollection (zip, name, folderName)
                              : importUserPresets (zip, name, folderName, hasCollectionFolder, presets, userFolder, answer);

    if (! ok)
        importLog ("PresetDB::ImportCollection  - failed to unzip - but restarting thread");

    answer.imported = ok;
    startScannerIfStarted();
    return ok;
}

std::optional<bool> PresetDB::importStepOnDisk (const std::shared_ptr<PresetWriteOrder::Ticket>& ticket, const juce::File& gate,
                                                std::function<bool()> step)
{
    auto done = std::make_shared<std::optional<bool>>();

    const auto finished = onDisk ([ticket, gate, step = std::move (step), done] (const DiskHook& reach)
    {
        reach (gate);

        // A step of an import given up on never begins.
        if (! PresetWriteOrder::BeginLanding (*ticket, gate))
            return;

        *done = step();
        PresetWriteOrder::EndLanding (*ticket, gate);
    });

    if (finished && done->has_value())
        return *done;

    if (! PresetWriteOrder::Abandon (*ticket))
        importLog ("PresetDB::ImportCollection - a step was under way when the import was abandoned: " + gate.getFullPathName());

    return std::nullopt;
}

juce::Result PresetDB::unpackEntryOnDisk (olvane::catalog::ZipUnpacker& zip, int index, const juce::File& target,
                                          const std::shared_ptr<PresetWriteOrder::Ticket>& ticket)
{
    bool first = true;
    const auto expected = zip.GetEntry (index).size;

    ImportPieceStream out ([&] (const juce::MemoryBlock& piece, bool last)
    {
        auto bytes = std::make_shared<const juce::MemoryBlock> (piece);
        const auto replace = std::exchange (first, false);

        return importStepOnDisk (ticket, target, [target, bytes, replace, last, expected]
        {
            // An earlier entry of the same name is replaced, not appended to.
            if (replace && ((target.exists() && ! target.deleteFile()) || ! target.getParentDirectory().createDirectory().wasOk()))
                return false;

            {
                // Closed without a flush: JUCE's flush syncs the file to the disk, which for a
                // thousand presets takes seconds.
                juce::FileOutputStream file (target);

                if (file.failedToOpen() || ! file.write (bytes->getData(), bytes->getSize()))
                    return false;
            }

            return ! last || target.getSize() == expected;
        }).value_or (false);
    });

    auto unpacked = zip.UnpackEntry (index, out);

    if (unpacked.wasOk() && ! out.finish())
        unpacked = juce::Result::fail ("could not write all of " + target.getFullPathName());

    return unpacked;
}

bool PresetDB::importUserPresets (olvane::catalog::ZipUnpacker& zip, const juce::String& name, const juce::String& folderName,
                                  bool hasCollectionFolder, const juce::Array<std::pair<int, juce::String>>& presets,
                                  const UserFolderTaken& userFolder, ImportAnswer& answer)
{
    importLog ("PresetDB::ImportCollection zip contains collection = " + importBoolText (hasCollectionFolder));

    // Every preset is unpacked into a hidden folder first and moved into place only when all
    // of them came out whole: a damaged archive adds nothing, and no preset is half replaced.
    // Each disk step is bounded; one given up on ends the import, and no later one begins.
    // Everything goes to the folder in use when the import was asked for, whatever the user
    // chooses meanwhile.
    const juce::File root (userFolder.folder);
    const auto destination = root.getChildFile (folderName);
    const auto staging = root.getChildFile (ImportStagingName (folderName));
    answer.folder = destination;
    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();

    bool ok = importStepOnDisk (ticket, staging, [staging] { staging.deleteRecursively(); return true; }).has_value();

    for (const auto& [index, relative] : presets)
    {
        if (ok && ending)
        {
            importLog ("PresetDB::ImportCollection - the database ends; the import stops, nothing imported");
            ok = false;
        }

        if (! ok)
            break;

        const auto target = staging.getChildFile (relative);
        const auto unpacked = target.isAChildOf (staging) ? unpackEntryOnDisk (zip, index, target, ticket)
                                                          : juce::Result::fail ("cannot create " + target.getParentDirectory().getFullPathName());

        if (unpacked.failed())
        {
            importLog ("PresetDB::ImportCollection - could not unpack " + relative + ": " + unpacked.getErrorMessage());
            ok = false;
        }
    }

    if (ok)
    {
        auto relatives = std::make_shared<juce::StringArray>();

        for (const auto& preset : presets)
            relatives->add (preset.second);

        const auto moved = importStepOnDisk (ticket, destination, [destination, staging, relatives]
        {
            destination.createDirectory();

            for (const auto& relative : *relatives)
            {
                const auto target = destination.getChildFile (relative);

                if (! target.getParentDirectory().createDirectory().wasOk() || ! staging.getChildFile (relative).replaceFileIn (target))
                    return false;
            }

            return true;
        });

        ok = moved.value_or (false);

        // The collection is listed once its folder holds what was moved, even in part, unless
        // the user switched folders meanwhile: the lists are the new folder's then, and it holds
        // none of it. A switch away and back to the same folder leaves the import in the folder
        // in use: its lists were read again meanwhile, so a scan of the collection's folder lists
        // it. Compared and listed in one step, so no switch comes in between; the move made the
        // folder.
        {
            const juce::ScopedLock sl (lock);
            answer.folderLeft = GetUserPresetFolder() != userFolder.folder;

            if (moved.has_value() && ! answer.folderLeft)
            {
                if (userFolder.generation == folderGeneration)
                    addCollection (name, true, false);

                QueueFolderToScan (destination.getFullPathName());
            }
        }

        importLog (ok ? "PresetDB::ImportCollection - Extracted to folder : " + destination.getFullPathName()
                      : "PresetDB::ImportCollection - could not move the presets to " + destination.getFullPathName());

        if (moved.has_value() && answer.folderLeft)
            importLog ("PresetDB::ImportCollection - the user preset folder changed during the import; " + name.quoted()
                       + " stays in " + root.getFullPathName() + " and is not listed");
    }

    importStepOnDisk (ticket, staging, [staging] { return staging.deleteRecursively(); });
    return ok;
}

bool PresetDB::importFactoryCollection (olvane::catalog::ZipUnpacker& zip, const juce::String& name, const juce::String& folderName)
{
    // Unpacked beside the collection's folder first: a damaged pack leaves the installed one
    // and its tree as they were. The hidden name keeps it out of every scan.
    const juce::File factoryFolder (GetFactoryPresetFolder());
    const auto destination = factoryFolder.getChildFile (folderName);
    const auto staging = factoryFolder.getChildFile (ImportStagingName (folderName));
    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();

    auto unpacked = importStepOnDisk (ticket, staging, [staging] { staging.deleteRecursively(); return staging.createDirectory().wasOk(); })
                        .value_or (false)
                        ? juce::Result::ok()
                        : juce::Result::fail ("cannot create " + staging.getFullPathName());

    for (int i = 0; i < zip.GetNumEntries() && unpacked.wasOk(); ++i)
    {
        if (ending)
        {
            unpacked = juce::Result::fail ("the database ends");
            break;
        }

        const auto& entry = zip.GetEntry (i);
        auto target = staging;

        for (const auto& piece : entry.path)
            target = target.getChildFile (piece);

        // The names were checked when the archive was opened; this guards the join itself.
        if (! target.isAChildOf (staging))
            unpacked = juce::Result::fail ("the entry " + entry.name.quoted() + " lies outside " + staging.getFullPathName());
        else if (! entry.isFolder)
            unpacked = unpackEntryOnDisk (zip, i, target, ticket);
        else if (! importStepOnDisk (ticket, target, [target] { return target.createDirectory().wasOk(); }).value_or (false))
            unpacked = juce::Result::fail ("cannot create " + target.getFullPathName());
    }

    bool ok = unpacked.wasOk();
    // The collection's tree as it was, put back when the folder's replacement was given up on
    // (the scanner is stopped: only this thread changes it meanwhile).
    const auto collection = ok ? FindOrAddCollectionFolder (name) : -1;
    const auto before = GetCollectionSnapshot (collection).tree;
    if (! ok)
    {
        importLog ("PresetDB::ImportCollection [factory] - could not unpack: " + unpacked.getErrorMessage());
    }
    // Nodes the disk could not check leave the installed collection as it is.
    else if (! RemoveFactoryPresetsFromCollection (name))
    {
        importLog ("PresetDB::ImportCollection [factory] - the collection's presets could not be checked, nothing replaced");
        ok = false;
    }
    else
    {
        const auto moved = importStepOnDisk (ticket, destination, [destination, staging]
        {
            destination.deleteRecursively();
            return staging.moveFileTo (destination);
        });

        if (! moved.value_or (false))
        {
            // The pass the import asks for lists the collection's folder again, whatever it holds.
            importLog ("PresetDB::ImportCollection [factory] - could not move the collection to " + destination.getFullPathName());
            ok = false;

            if (! moved.has_value() && before.isValid())
            {
                const juce::ScopedLock sl (lock);

                if (juce::isPositiveAndBelow (collection, collections.size()))
                    collections.getReference (collection).tree.copyPropertiesAndChildrenFrom (before, nullptr);
            }
        }
        else if (zip.GetNumEntries() == 0)
        {
            importLog ("PresetDB::ImportCollection [factory] - Collection is empty, not extracting to " + destination.getFullPathName());
        }
        else
        {
            importLog ("PresetDB::ImportCollection [factory] - Extracted to folder " + destination.getFullPathName());
        }
    }

    importStepOnDisk (ticket, staging, [staging] { return staging.deleteRecursively(); });
    return ok;
}

//==============================================================================
void PresetDB::StartImport (std::shared_ptr<const juce::MemoryBlock> archive, const juce::String& name, bool isFactory,
                            std::function<void (const ImportAnswer&)> then)
{
    importLog ("PresetDB::ImportCollection - " + name + " is imported on the editor thread");

    // The folder is the one in use when the user asked, not when the editor thread gets to it.
    StartEdit ([archive = std::move (archive), name, isFactory, userFolder = takeUserFolder(), then = std::move (then)] (PresetDB& db) mutable
    {
        ImportAnswer answer;

        if (archive != nullptr)
        {
            juce::MemoryInputStream in (*archive, false);
            db.importCollection (in, name, isFactory, userFolder, answer);
        }

        // The caller's answer: it looks up whatever it needs again, as the database may be gone.
        juce::MessageManager::callAsync ([then = std::move (then), answer]
        {
            if (then != nullptr)
                then (answer);
        });
    });
}

//==============================================================================
bool PresetDB::ImportOnEditorThread (juce::InputStream& archive, const juce::String& name, bool isFactory)
{
    // Looked up where it runs: the last preset manager deletes the database on this thread too.
    const auto importHere = [&archive, &name, isFactory]
    {
        auto* db = GetInstance();

        if (db == nullptr)
        {
            importLog ("PresetDB::ImportCollection - the preset database went before " + name + " could be imported");
            return false;
        }

        return db->ImportCollection (archive, name, isFactory);
    };

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
        return importHere();

    importLog ("PresetDB::ImportCollection - handing " + name + " to the message thread");
    auto handOff = std::make_shared<ImportHandOff>();

    // The message thread only hands the import on to the editor thread: it waits neither for the
    // scanner nor for the disk. The archive is this thread's, which waits until the import ended
    // once it began; an import not begun when this thread gives up never touches it.
    const auto posted = juce::MessageManager::callAsync ([handOff, &archive, name, isFactory]
    {
        {
            const std::lock_guard<std::mutex> guard (handOff->mutex);

            if (handOff->state != ImportHandOff::State::waiting)
                return;
        }

        auto* db = GetInstance();

        if (db == nullptr)
        {
            importLog ("PresetDB::ImportCollection - the preset database went before " + name + " could be imported");
            presetdbimport::endHandOff (*handOff, false);
            return;
        }

        // Dropped unbegun at the database's end, the edit answers false as it goes.
        auto dropped = std::shared_ptr<void> (nullptr, [handOff, name] (void*)
        {
            if (presetdbimport::endHandOff (*handOff, false))
                importLog ("PresetDB::ImportCollection - the preset database ended before " + name + " could be imported");
        });

        db->StartEdit ([handOff, dropped, &archive, name, isFactory] (PresetDB& editing)
        {
            {
                const std::lock_guard<std::mutex> guard (handOff->mutex);

                if (handOff->state != ImportHandOff::State::waiting)
                    return;

                handOff->state = ImportHandOff::State::running;
            }

            const auto result = editing.ImportCollection (archive, name, isFactory);

            const std::lock_guard<std::mutex> guard (handOff->mutex);
            handOff->result = result;
            handOff->state = ImportHandOff::State::done;
            handOff->changed.notify_all();
        });
    });

    if (! posted)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + handOffPickUpLimit;
    std::unique_lock<std::mutex> guard (handOff->mutex);

    while (handOff->state != ImportHandOff::State::done)
    {
        if (handOff->state == ImportHandOff::State::waiting
            && (juce::Thread::currentThreadShouldExit() || std::chrono::steady_clock::now() > deadline))
        {
            handOff->state = ImportHandOff::State::abandoned;
            importLog ("PresetDB::ImportCollection - the import of " + name + " did not begin in time, not imported");
            return false;
        }

        handOff->changed.wait_for (guard, std::chrono::milliseconds (50));
    }

    return handOff->result;
}
