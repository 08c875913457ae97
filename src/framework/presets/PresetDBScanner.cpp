// The "Preset Scanner" thread: brings the collection trees in line with the preset folders.
#include "framework/presets/PresetDB.h"
#include "platform/LibraryThreads.h"

#include "framework/presets/PresetDiskWorker.h"
#include "framework/presets/PresetFiles.h"
#include "services/Events.h"

#include <vector>

using namespace olvane::presets;

namespace
{
// Preset files hold a module's whole state; deeper than this is no preset.
constexpr int presetFileDepth = 64;

void logUnreadable (const juce::File& file)
{
    juce::Logger::writeToLog ("PresetDB - could not read preset file " + file.getFullPathName());
}

/** The category node of that name, appended when missing. Call under the database lock. */
juce::ValueTree findOrAddCategory (juce::ValueTree& tree, const juce::Identifier& name)
{
    auto node = tree.getChildWithName (name);

    if (! node.isValid())
    {
        node = juce::ValueTree (name);
        tree.appendChild (node, nullptr);
    }

    return node;
}

bool sameNode (const juce::ValueTree& now, const juce::ValueTree& before)
{
    return now.isValid() == before.isValid() && (! now.isValid() || now.isEquivalentTo (before));
}
} // namespace

//==============================================================================
bool PresetDB::onDisk (std::function<void (const DiskHook&)> job) const
{
    DiskHook hook;

    {
        const juce::ScopedLock sl (lock);
        hook = diskHook;
    }

    if (hook == nullptr)
        hook = [] (const juce::File&) {};

    if (getCurrentThreadId() == getThreadId())
    {
        if (diskWorker == nullptr)
            diskWorker = std::make_unique<PresetDiskWorker> (scannerGraceMs.load());

        if (diskWorker->Run ([job = std::move (job), hook] { job (hook); }, [this] { return threadShouldExit(); }))
            return true;

        juce::Logger::writeToLog ("PresetDB - a disk call did not end within the grace period; the pass is abandoned");
        return false;
    }

    std::unique_ptr<PresetDiskWorker> worker;

    {
        const std::lock_guard<std::mutex> guard (diskWorkersLock);

        if (! idleDiskWorkers.empty())
        {
            worker = std::move (idleDiskWorkers.back());
            idleDiskWorkers.pop_back();
        }
    }

    if (worker == nullptr)
        worker = std::make_unique<PresetDiskWorker> (scannerGraceMs.load());

    // While a call given up on has not ended, its folder is stalled: a call that reaches it would
    // only wait out its own time-out (a save looks up every favourite), so it gives up at once.
    // Calls elsewhere (a folder the user moves the presets to) go on.
    bool refused = false;
    const auto finished = stalledFolders.RunWithin (*worker, std::move (job), hook,
                                                  { juce::File (GetUserPresetFolder()), FactoryFolder() },
                                                  diskTimeoutMs.load(), [this] { return ending.load(); }, &refused);

    // An abandoned worker has let its thread go: the next call starts a new one.
    {
        const std::lock_guard<std::mutex> guard (diskWorkersLock);
        idleDiskWorkers.push_back (std::move (worker));
    }

    if (refused)
        juce::Logger::writeToLog ("PresetDB - a disk call reached a folder where an earlier one has not ended; it gives up");
    else if (! finished)
        juce::Logger::writeToLog ("PresetDB - a disk call did not end in time and is abandoned");

    return finished;
}

void PresetDB::SetDiskHook (DiskHook hook)
{
    const juce::ScopedLock sl (lock);
    diskHook = std::move (hook);
}

juce::Array<juce::File> PresetDB::listOnDisk (const juce::File& folder, int whatToLookFor, const juce::String& pattern,
                                              bool* answered)
{
    auto found = std::make_shared<juce::Array<juce::File>>();

    const auto finished = onDisk ([folder, whatToLookFor, pattern, found] (const DiskHook& reach)
    {
        reach (folder);
        *found = folder.findChildFiles (whatToLookFor, false, pattern);
    });

    if (answered != nullptr)
        *answered = finished;

    if (! finished)
        return {};

    return *found;
}

bool PresetDB::readOnDisk (const juce::File& file, juce::MemoryBlock& data, bool* answered)
{
    FileReader reader;

    {
        const juce::ScopedLock sl (lock);
        reader = fileReader;
    }

    struct Read { juce::MemoryBlock bytes; bool ok = false, missing = false; };
    auto read = std::make_shared<Read>();

    const auto finished = onDisk ([reader, file, read] (const DiskHook& reach)
    {
        reach (file);
        read->ok = reader != nullptr ? reader (file, read->bytes) : ReadWholeFile (file, read->bytes);
        read->missing = ! read->ok && ! file.exists();
    });

    // A missing file is an answer (nothing to keep); a failed read is none.
    if (answered != nullptr)
        *answered = finished && (read->ok || read->missing);

    if (! finished || ! read->ok)
        return false;

    data.swapWith (read->bytes);
    return true;
}

void PresetDB::SetFileReader (FileReader reader)
{
    const juce::ScopedLock sl (lock);
    fileReader = std::move (reader);
}

void PresetDB::removeStaleImportFolders()
{
    // An import killed half way leaves its hidden folder behind; no import runs while the
    // scanner does.
    for (const auto& root : { juce::File (GetFactoryPresetFolder()), juce::File (GetUserPresetFolder()) })
        for (const auto& folder : listOnDisk (root, juce::File::findDirectories, "*"))
            if (IsImportStagingName (folder.getFileName()))
                deleteFolderOnDisk (folder);
}

void PresetDB::run()
{
    olvane::platform::markLibraryThread();
    juce::Logger::writeToLog ("Scanning presets from folder : " + GetUserPresetFolder());

    // A fresh disk thread per run: one abandoned in an earlier run is never waited for again.
    diskWorker.reset();

    takeUpStoredFolder();

    if (! staleImportsRemoved)
    {
        staleImportsRemoved = true;
        removeStaleImportFolders();
    }

    for (;;)
    {
        ScanPresets();

        while (takeRescanRequest())
            ScanPresets();

        // What a load could not read is read now that the folder may answer, merged with what
        // the trees and lists gained meanwhile, before the trees are saved.
        const auto collectionsRead = ! threadShouldExit() && readCollectionFiles (true);

        // Also after a stop request: the trees are saved as far as they got.
        Save (true, false);

        if (readFavouritesFile() || collectionsRead)
            announceChanges();

        // A request that came while saving is served now, not left for a start that may not come.
        const std::lock_guard<std::mutex> guard (scanStateLock);

        if (rescanRequested && ! threadShouldExit())
        {
            rescanRequested = false;
            continue;
        }

        scannerBusy = false;
        return;
    }
}

bool PresetDB::IsUserFolderAway() const
{
    const juce::ScopedLock sl (lock);
    return userFolderAway;
}

juce::uint32 PresetDB::GetScansDone() const
{
    const juce::ScopedLock sl (lock);
    return scansDone;
}

bool PresetDB::lookWhetherUserFolderThere (const juce::File& folder, juce::uint32 generation)
{
    auto there = std::make_shared<bool> (false);
    const auto isDefault = folder == juce::File (GetDefaultUserPresetFolder());

    const auto answered = onDisk ([folder, there, isDefault] (const DiskHook& reach)
    {
        reach (folder);
        *there = isDefault ? MarkPresetFolder (folder, true) : IsPresetFolderThere (folder);
    });

    const auto away = ! (answered && *there);

    if (answered && away)
        juce::Logger::writeToLog ("PresetDB - the user preset folder " + folder.getFullPathName()
                                  + " is not there (an empty folder in its place); nothing of it is read or written");

    const juce::ScopedLock sl (lock);

    if (generation != folderGeneration || ! answered)
        return ! away;

    if (userFolderAway && ! away)
    {
        // Back: whatever was looked at while it was away was not the folder; its files are read
        // as never read.
        juce::Logger::writeToLog ("PresetDB - the user preset folder " + folder.getFullPathName() + " is back");
        collectionFilesUnlisted = true;
        favouritesUnread = true;
    }

    userFolderAway = away;
    return ! away;
}

void PresetDB::ScanPresets()
{
    juce::StringArray queued;
    juce::uint32 generation = 0;
    juce::File userFolder;

    {
        const juce::ScopedLock sl (lock);
        queued = foldersToScan;
        generation = folderGeneration;
        userFolder = juce::File (GetUserPresetFolder());
    }

    // An away folder is not scanned: its presets are not there to be seen, nor gone.
    const auto userThere = lookWhetherUserFolderThere (userFolder, generation);

    if (! queued.isEmpty())
    {
        for (int i = queued.size(); --i >= 0;)
        {
            if (threadShouldExit())
                break;

            const auto& entry = queued.getReference (i);

            // One of an away folder is dropped: the pass that finds the folder back scans it all.
            const auto away = ! userThere && FileFromPath (entry).isAChildOf (userFolder);
            const auto index = away ? -1 : FindOrAddCollectionFolder (LastPathComponent (entry.trimCharactersAtEnd ("/\\")));

            if (index >= 0)
            {
                // The copy shares the record's tree: the scan changes the record itself.
                PresetCollection copy;

                {
                    const juce::ScopedLock sl (lock);
                    copy = collections[index];
                }

                ScanCollectionFolder (FileFromPath (entry), copy, false);
            }

            if (! threadShouldExit())
            {
                const juce::ScopedLock sl (lock);
                foldersToScan.remove (foldersToScan.indexOf (entry));
            }
        }

        if (! threadShouldExit())
            announceChanges();

        return;
    }

    juce::StringArray seenNames;
    scanRoot (juce::File (GetFactoryPresetFolder()), true, seenNames);

    if (userThere)
        scanRoot (userFolder, false, seenNames);

    if (threadShouldExit())
        return;

    juce::StringArray vanishedFiles;

    {
        const juce::ScopedLock sl (lock);

        // A pass that began before a switch of the user preset folder saw the old one: what it
        // did not see may well be in the new one (the next pass looks).
        if (generation != folderGeneration)
            return;

        for (int i = collections.size(); --i >= 0;)
        {
            if (! userThere && FileFromPath (collections.getReference (i).dbFilePath).isAChildOf (userFolder))
                continue;

            if (! seenNames.contains (collections.getReference (i).name))
            {
                vanishedFiles.add (collections.getReference (i).dbFilePath);
                collections.remove (i);
            }
        }

        ++scansDone;
    }

    // In turn with the writes, so a deletion given up on never begins afterwards; a file the load
    // never read stays.
    juce::StringArray deletable;

    for (const auto& path : vanishedFiles)
        if (mayReplace (path))
            deletable.add (path);

    if (! deletable.isEmpty())
    {
        std::vector<bool> gone;
        deleteOnDisk (deletable, gone);
    }

    announceChanges();
}

void PresetDB::scanRoot (const juce::File& root, bool isFactory, juce::StringArray& seenNames)
{
    // Hidden folders are no collections (an import's staging folder among them).
    const auto subFolders = listOnDisk (root, juce::File::findDirectories | juce::File::ignoreHiddenFiles, "*");
    juce::Logger::writeToLog (isFactory ? "Scanning for FACTORY PRESETS" : "Scanning for USER PRESETS");

    for (const auto& subFolder : subFolders)
    {
        if (threadShouldExit())
            return;

        if (excludedFolderNames.contains (subFolder.getFileName()))
            continue;

        juce::Logger::writeToLog ("Scanning for db file = " + subFolder.getFullPathName());

        const auto index = FindOrAddCollectionFolder (subFolder.getFileName());

        if (index < 0)
            continue;

        PresetCollection copy;

        {
            const juce::ScopedLock sl (lock);
            copy = collections[index];
        }

        const auto folder = SafeChild (root, copy.folderName);
        auto exists = std::make_shared<bool> (false);

        if (folder == juce::File()
            || ! onDisk ([folder, exists] (const DiskHook& reach)
                         {
                             reach (folder);
                             *exists = folder.exists();
                         })
            || ! *exists)
            continue;

        seenNames.addIfNotAlreadyThere (copy.name);
        ScanCollectionFolder (folder, copy, isFactory);
    }
}

void PresetDB::ScanCollectionFolder (const juce::File& folder, PresetCollection& collection, bool isFactory)
{
    for (const auto& categoryFolder : listOnDisk (folder, juce::File::findDirectories, "*"))
    {
        if (threadShouldExit())
            break;

        scanCategory (categoryFolder, collection.tree, isFactory);
    }

    RemoveMissingUserPresets (collection.tree);
}

PresetDB::ScanAction PresetDB::decide (const juce::ValueTree& node, juce::int64 fileTime, bool isFactory) const
{
    if (! node.isValid())
        return ScanAction::add;

    if (isFactory && (bool) node.getProperty ("bFakeDeleted", false))
        return ScanAction::keep;

    // A user file takes the place of the factory preset it edits.
    if (! isFactory && (bool) node.getProperty ("isfactorypreset", false))
        return IsFactoryPresetLocation (node.getProperty ("location").toString()) ? ScanAction::replace
                                                                                  : ScanAction::keep;

    const auto seen = juce::Time::fromISO8601 (node.getProperty ("file_date").toString()).toMilliseconds();
    return seen < fileTime ? ScanAction::replace : ScanAction::keep;
}

void PresetDB::scanCategory (const juce::File& categoryFolder, const juce::ValueTree& collectionTree, bool isFactory)
{
    const juce::Identifier categoryName (categoryFolder.getFileName());
    auto tree = collectionTree;

    {
        const juce::ScopedLock sl (lock);
        findOrAddCategory (tree, categoryName);
    }

    // The listing and the times in one disk call.
    using Listing = juce::Array<std::pair<juce::File, juce::int64>>;
    auto listing = std::make_shared<Listing>();

    if (! onDisk ([categoryFolder, listing, pattern = "*" + presetFileExtension] (const DiskHook& reach)
                  {
                      reach (categoryFolder);

                      for (const auto& f : categoryFolder.findChildFiles (juce::File::findFiles, false, pattern))
                          listing->add ({ f, f.getLastModificationTime().toMilliseconds() });
                  }))
        return;

    juce::Logger::writeToLog ("Scan folder " + categoryName.toString() + " " + juce::String (listing->size())
                              + " preset(s) found");

    for (const auto& [file, fileTime] : *listing)
    {
        if (threadShouldExit())
            return;

        const auto nodeTitle = file.getFileNameWithoutExtension();

        if (nodeTitle.isEmpty())
        {
            logUnreadable (file);
            continue;
        }

        const juce::Identifier nodeName (nodeTitle);
        juce::ValueTree before;

        {
            const juce::ScopedLock sl (lock);
            before = findOrAddCategory (tree, categoryName).getChildWithName (nodeName).createCopy();
        }

        if (decide (before, fileTime, isFactory) == ScanAction::keep)
        {
            // The collection file may have been written while the folder was reached under
            // another path (a moved or restored home, a link): the node is the file found here,
            // and it keeps the path it was found under, not one that may lead nowhere now.
            if (const auto found = file.getFullPathName();
                (bool) before.getProperty ("isfactorypreset", false) == isFactory && before.getProperty ("location").toString() != found)
            {
                const juce::ScopedLock sl (lock);
                auto current = findOrAddCategory (tree, categoryName).getChildWithName (nodeName);

                if (sameNode (current, before))
                    current.setProperty ("location", found, nullptr);
            }

            continue;
        }

        // The file is read off the lock: a slow disk stalls the scanner, never the user interface.
        // Only a regular file of a preset's size: a pipe or a device named like a preset is
        // damaged, never waited for.
        juce::MemoryBlock bytes;
        const auto content = readOnDisk (file, bytes) ? ReadValueTreeData (bytes.getData(), bytes.getSize(), presetFileDepth)
                                                      : juce::ValueTree();

        if (! content.isValid())
        {
            if (! threadShouldExit())
                logUnreadable (file);

            continue;
        }

        const juce::ScopedLock sl (lock);
        auto category = findOrAddCategory (tree, categoryName);
        auto old = category.getChildWithName (nodeName);

        // Changed by an edit while the file was read: the next pass looks at it again.
        if (! sameNode (old, before))
            continue;

        // The properties in the order the collection files have always held them.
        juce::ValueTree node (nodeName);
        node.setProperty ("presetType", (int) content.getProperty ("presetType", 0), nullptr);
        node.setProperty ("optionalKeywords", content.getProperty ("optionalKeywords").toString(), nullptr);
        node.setProperty ("id", old.isValid() ? old.getProperty ("id").toString() : juce::Uuid().toString(), nullptr);
        node.setProperty ("preset_File_Version", (int) content.getProperty ("preset_File_Version", 0), nullptr);
        node.setProperty ("displayName", content.hasProperty ("presetName") ? content.getProperty ("presetName").toString()
                                                                             : nodeTitle, nullptr);
        node.setProperty ("isfactorypreset", isFactory, nullptr);
        node.setProperty ("location", file.getFullPathName(), nullptr);
        node.setProperty ("file_date", StoredFileDate (juce::Time (fileTime)), nullptr);

        // A replacing node keeps the id and goes last, as a re-read file does.
        category.removeChild (old, nullptr);
        category.appendChild (node, nullptr);
    }
}

void PresetDB::RemoveMissingUserPresets (juce::ValueTree& collectionTree)
{
    struct Entry { juce::ValueTree node; juce::String location; };
    juce::Array<Entry> entries;
    juce::File userFolder;
    std::vector<bool> gone;

    editOffLock ([&]
    {
        if (userPresetFolder.isEmpty())
            userPresetFolder = GetDefaultUserPresetFolder();

        userFolder = juce::File (userPresetFolder);

        for (const auto& category : collectionTree)
            for (const auto& node : category)
                if (! (bool) node.getProperty ("isfactorypreset", false))
                    entries.add ({ node, node.getProperty ("location").toString() });

        return true;
    },
    [&]
    {
        // The look-ups on the disk thread, which owns copies of the locations and the answers.
        // An abandoned pass removes nothing.
        auto locations = std::make_shared<juce::StringArray>();
        auto answers = std::make_shared<std::vector<bool>> (entries.size(), false);

        for (const auto& e : entries)
            locations->add (e.location);

        const auto finished = onDisk ([locations, answers, userFolder] (const DiskHook& reach)
        {
            for (int i = 0; i < locations->size(); ++i)
            {
                const auto& location = locations->getReference (i);
                const auto file = FileFromPath (location);
                reach (file);
                (*answers)[(size_t) i] = ! (IsFactoryPresetLocation (location)
                                            || (file.isAChildOf (userFolder) && file.exists()));
            }
        });

        if (finished)
            gone = *answers;

        return finished;
    },
    [&]
    {
        // A node whose location changed meanwhile stays.
        for (int i = 0; i < (int) gone.size(); ++i)
        {
            auto& e = entries.getReference (i);

            if (gone[(size_t) i] && e.node.getParent().isValid() && e.node.getProperty ("location").toString() == e.location)
                e.node.getParent().removeChild (e.node, nullptr);
        }

        for (int k = collectionTree.getNumChildren(); --k >= 0;)
            if (collectionTree.getChild (k).getNumChildren() == 0)
                collectionTree.removeChild (k, nullptr);
    });
}

juce::String PresetDB::ReadPresetDisplayName (const juce::File& file)
{
    const auto content = ReadValueTreeFile (file, presetFileDepth);

    if (content.isValid() && content.hasProperty ("presetName"))
        return content.getProperty ("presetName").toString();

    return file.getFileNameWithoutExtension();
}
