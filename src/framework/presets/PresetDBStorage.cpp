// The database's files: one ".presetdb" per collection and "Favorites-And-Recents.xml".
#include "framework/presets/PresetDB.h"

#include "framework/presets/PresetFiles.h"
#include "framework/presets/PresetWriteOrder.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

using namespace olvane::presets;

namespace
{
// "Collection" > "Collection_PresetTree" > category > preset, with room to spare.
constexpr int collectionFileDepth = 8;

juce::String storageBoolText (bool b)   { return b ? "true" : "false"; }

/** The bytes of a collection file. The root is written by hand, exactly as
    juce::ValueTree::writeToStream would write it, so the shared tree is never re-parented. */
juce::MemoryBlock collectionFileBytes (const PresetCollection& record)
{
    juce::MemoryOutputStream out;
    out.writeString ("Collection");
    out.writeCompressedInt (2);
    out.writeString ("Collection_ID");
    juce::var (record.id).writeToStream (out);
    out.writeString ("Collection_Name");
    juce::var (record.name).writeToStream (out);
    out.writeCompressedInt (1);
    record.tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Brings into a tree the scanner built what only the collection file knows: a preset keeps the
    id it was stored with (a host's state or the favourites name it by that id), and a factory
    preset the user deleted stays deleted. renamed gets each id that changed. Call under the
    database lock. */
void mergeStoredMarks (juce::ValueTree live, const juce::ValueTree& stored, std::map<juce::String, juce::String>& renamed)
{
    for (const auto& storedCategory : stored)
    {
        const auto liveCategory = live.getChildWithName (storedCategory.getType());

        for (const auto& storedNode : storedCategory)
        {
            auto node = liveCategory.getChildWithName (storedNode.getType());

            if (! node.isValid())
                continue;

            const auto storedId = storedNode.getProperty ("id").toString();
            const auto liveId = node.getProperty ("id").toString();

            if (storedId.isNotEmpty() && storedId != liveId)
            {
                renamed[liveId] = storedId;
                node.setProperty ("id", storedId, nullptr);
            }

            if ((bool) storedNode.getProperty ("bFakeDeleted", false) && (bool) node.getProperty ("isfactorypreset", false))
                node.setProperty ("bFakeDeleted", true, nullptr);
        }
    }
}

/** A collection file's bytes as a record, checked as the load checks them; false when unusable.
    parsed says whether the bytes were a tree at all. */
bool collectionFromBytes (const juce::MemoryBlock& bytes, PresetCollection& record, bool& parsed)
{
    auto root = ReadValueTreeData (bytes.getData(), bytes.getSize(), collectionFileDepth);
    parsed = root.isValid();
    record.id = root.getProperty ("Collection_ID").toString();
    record.name = root.getProperty ("Collection_Name").toString();
    record.folderName = juce::File::createLegalFileName (record.name);
    record.tree = root.getChildWithName ("Collection_PresetTree");
    record.isNew = false;

    if (! (root.isValid() && record.tree.isValid() && record.name.isNotEmpty() && IsSafeComponentName (record.folderName)))
        return false;

    // The file's tree becomes the record's own, without the root it was read with.
    root.removeChild (record.tree, nullptr);
    return true;
}

juce::MemoryBlock collectionTreeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

bool isStoredDeletion (const juce::ValueTree& node)
{
    return (bool) node.getProperty ("bFakeDeleted", false);
}

/** Brings into target (our tree) what another copy changed in its file since base, the tree both
    started from (empty when unknown): its new presets come in, a preset it changed takes its
    values unless we changed it too, one it dropped goes unless we changed it; a deletion of a
    factory preset made on either side stays. Call under the database lock for a shared tree. */
void applyTheirCollectionChanges (juce::ValueTree target, const juce::ValueTree& base, const juce::ValueTree& theirs)
{
    for (const auto& theirCategory : theirs)
    {
        const auto baseCategory = base.getChildWithName (theirCategory.getType());
        auto category = target.getChildWithName (theirCategory.getType());

        for (const auto& theirNode : theirCategory)
        {
            const auto baseNode = baseCategory.getChildWithName (theirNode.getType());
            auto node = category.getChildWithName (theirNode.getType());

            if (! node.isValid())
            {
                // Ours dropped a preset they did not change: it stays dropped.
                if (baseNode.isValid())
                    continue;

                if (! category.isValid())
                {
                    category = juce::ValueTree (theirCategory.getType());
                    target.appendChild (category, nullptr);
                }

                category.appendChild (theirNode.createCopy(), nullptr);
                continue;
            }

            if (baseNode.isValid() && node.isEquivalentTo (baseNode))
                node.copyPropertiesFrom (theirNode, nullptr);
            else if (isStoredDeletion (theirNode) && ! (baseNode.isValid() && isStoredDeletion (baseNode))
                     && (bool) node.getProperty ("isfactorypreset", false))
                node.setProperty ("bFakeDeleted", true, nullptr);
        }
    }

    for (const auto& baseCategory : base)
    {
        auto category = target.getChildWithName (baseCategory.getType());
        const auto theirCategory = theirs.getChildWithName (baseCategory.getType());

        for (const auto& baseNode : baseCategory)
        {
            const auto node = category.getChildWithName (baseNode.getType());

            if (node.isValid() && ! theirCategory.getChildWithName (baseNode.getType()).isValid() && node.isEquivalentTo (baseNode))
                category.removeChild (node, nullptr);
        }
    }
}
} // namespace

//==============================================================================
void PresetDB::Load()
{
    juce::Logger::writeToLog ("PresetDB::Load() enter");
    readUserFolder();
    juce::Logger::writeToLog ("PresetDB::Load() exit");
}

void PresetDB::readUserFolder()
{
    // Nothing is written over the favourites file before it was read once.
    {
        const juce::ScopedLock sl (lock);
        loadedOnce = true;

        if (! favouritesOnDisk.known)
            favouritesUnread = true;
    }

    readCollectionFiles (false);
    LoadFavoritesAndRecents();
    AddCollection ("User Presets");
}

bool PresetDB::readCollectionFiles (bool onlyUnread)
{
    juce::uint32 generation = 0;
    juce::File folder;
    bool unlisted = false;
    juce::StringArray unread;

    {
        const juce::ScopedLock sl (lock);
        generation = folderGeneration;
        folder = juce::File (GetUserPresetFolder());
        unlisted = collectionFilesUnlisted;
        unread = unreadCollectionFiles;
    }

    if (onlyUnread && ! unlisted && unread.isEmpty())
        return false;

    juce::Array<juce::File> files;

    if (onlyUnread && ! unlisted)
    {
        for (const auto& path : unread)
            files.add (FileFromPath (path));
    }
    else
    {
        // A listing given up on leaves files this database never saw: it must not write over
        // them (mayReplace), or the scanner's new trees would replace every stored collection.
        // An away folder is not listed either: an empty folder in its place holds none of its files.
        bool listed = lookWhetherUserFolderThere (folder, generation);

        if (listed)
            files = listOnDisk (folder, juce::File::findFiles, "*.presetdb", &listed);

        if (! listed)
        {
            juce::Logger::writeToLog ("PresetDB::Load() - the user preset folder did not answer in time or is away; no stored collection file is written this time");
            const juce::ScopedLock sl (lock);

            if (generation == folderGeneration)
                collectionFilesUnlisted = true;

            return false;
        }
    }

    juce::StringArray stillUnread;
    bool merged = false;

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        bool answered = false;
        const auto read = readOnDisk (file, bytes, &answered);
        const auto path = file.getFullPathName();

        if (! answered)
        {
            juce::Logger::writeToLog ("PresetDB::Load() - " + path + " did not answer in time; it is not written this time");
            stillUnread.add (path);
            continue;
        }

        PresetCollection record;
        bool parsed = false;
        const auto usable = read && collectionFromBytes (bytes, record, parsed);
        record.dbFilePath = path;

        if (! parsed)
            juce::Logger::writeToLog ("PresetDB::Load() - skipped unreadable collection file " + path);

        if (usable)
            PresetWriteOrder::Seen (file, PresetWriteOrder::Digest (bytes));

        const juce::ScopedLock sl (lock);

        if (generation != folderGeneration)
            return merged;

        // Kept and unbarred in one step: nothing is written over the file before what it holds is
        // in the trees. A damaged file has nothing to keep.
        unreadCollectionFiles.removeString (path);

        if (! usable)
            continue;

        collectionsOnDisk[path] = { record.tree.createCopy(), PresetWriteOrder::Digest (bytes) };
        merged = true;

        if (const auto index = GetCollectionIndex (record.name); index >= 0)
        {
            // Built meanwhile by the scanner from the folders: the file adds what only it knows.
            auto& live = collections.getReference (index);
            std::map<juce::String, juce::String> renamed;
            mergeStoredMarks (live.tree, record.tree, renamed);
            live.id = record.id;
            live.dbFilePath = path;
            live.isNew = false;

            // The lists follow their presets to the stored ids.
            for (auto& f : favoritePresets)
                if (const auto to = renamed.find (f.presetID); to != renamed.end())
                    f.presetID = to->second;

            for (auto& r : recentPresets)
                if (const auto to = renamed.find (r.presetID); to != renamed.end())
                    r.presetID = to->second;
        }
        else
        {
            collections.add (record);
        }
    }

    const juce::ScopedLock sl (lock);

    if (generation == folderGeneration)
    {
        for (const auto& path : stillUnread)
            unreadCollectionFiles.addIfNotAlreadyThere (path);

        collectionFilesUnlisted = false;
    }

    return merged;
}

//==============================================================================
void PresetDB::Save (bool saveCollections, bool saveRecentsAndFavs)
{
    juce::Logger::writeToLog ("PresetDB::Save : saveCollections = " + storageBoolText (saveCollections)
                              + " saveRecentsAndFavs = " + storageBoolText (saveRecentsAndFavs));

    bool collectionsWait = false;

    // Snapshots are taken under the database lock and written after it, with no lock held over
    // the disk: each snapshot's ticket takes its turn with it, so a write slower than a later
    // snapshot's is dropped rather than landing over it (PresetWriteOrder).
    if (saveCollections)
    {
        // Only what changed since it was last read or written: rewriting and syncing every
        // collection for each recent preset costs the user a pause per load.
        // base is the tree as this database last read or wrote the file, which nobody changes
        // (a newer one replaces it); ours holds the record's names, its tree is in the bytes.
        struct Write
        {
            juce::File file;
            juce::MemoryBlock bytes;
            juce::uint64 digest = 0, baseDigest = 0;
            bool onlyIfAbsent = false, done = false, skipped = false, merged = false, lockBusy = false;
            PresetCollection ours;
            juce::ValueTree base;
            juce::MemoryBlock mergedBytes;
        };

        const auto treeOf = [] (const juce::MemoryBlock& bytes)
        {
            return ReadValueTreeData (bytes.getData(), bytes.getSize(), collectionFileDepth).getChildWithName ("Collection_PresetTree");
        };

        auto writes = std::make_shared<std::vector<Write>>();
        juce::StringArray changedPaths;   // what an abandoned job may have left unwritten
        std::shared_ptr<PresetWriteOrder::Ticket> ticket;
        juce::uint32 generation = 0;

        {
            const juce::ScopedLock sl (lock);
            ticket = std::make_shared<PresetWriteOrder::Ticket>();
            generation = folderGeneration;

            for (const auto& record : collections)
            {
                if (const auto file = FileFromPath (record.dbFilePath); file != juce::File())
                {
                    Write w;
                    w.file = file;
                    w.bytes = collectionFileBytes (record);
                    w.digest = PresetWriteOrder::Digest (w.bytes);
                    w.onlyIfAbsent = ! mayReplace (record.dbFilePath);
                    w.ours = record;
                    w.ours.tree = {};

                    if (const auto known = collectionsOnDisk.find (record.dbFilePath); known != collectionsOnDisk.end())
                    {
                        w.base = known->second.tree;
                        w.baseDigest = known->second.digest;
                    }

                    if (! w.onlyIfAbsent && w.digest != w.baseDigest)
                        changedPaths.add (record.dbFilePath);

                    writes->push_back (std::move (w));
                }
            }
        }

        // On a disk thread: a stalled folder holds neither the caller nor the database's end.
        const auto lockDeadline = FolderWriteLock::Clock::now() + std::chrono::milliseconds (lockWaitMs());
        const auto finished = onDisk ([writes, ticket, treeOf, lockDeadline,
                                       defaultFolder = juce::File (GetDefaultUserPresetFolder())] (const DiskHook& reach)
        {
            for (auto& w : *writes)
            {
                if (PresetWriteOrder::ClaimUnchanged (*ticket, w.file, w.digest))
                {
                    reach (w.file);

                    if (w.file.existsAsFile())
                    {
                        w.done = true;
                        continue;
                    }
                }

                // A file the load never read is kept whole; only a missing one is written.
                if (w.onlyIfAbsent)
                {
                    reach (w.file);

                    if (w.file.exists())
                    {
                        w.skipped = true;
                        continue;
                    }
                }

                // The folder's lock is taken before the write's turn and held until the file is
                // replaced; a file another copy wrote since this database read or wrote it gets
                // our changes merged into it, never our whole tree over it. One deadline for the
                // job's every lock: another copy's lock holds it no longer than that.
                const auto result = PresetWriteOrder::ReplaceInTurnLocked (*ticket, w.file, w.file.getParentDirectory(), lockDeadline,
                                                                           [&w, &treeOf]() -> const juce::MemoryBlock*
                {
                    juce::MemoryBlock disk;

                    if (! ReadWholeFile (w.file, disk) || PresetWriteOrder::Digest (disk) == w.baseDigest)
                        return &w.bytes;

                    const auto theirs = treeOf (disk);

                    if (! theirs.isValid())
                        return &w.bytes;

                    auto merged = w.ours;
                    merged.tree = treeOf (w.bytes);
                    applyTheirCollectionChanges (merged.tree, w.base, theirs);
                    w.mergedBytes = collectionFileBytes (merged);
                    w.merged = true;
                    return &w.mergedBytes;
                }, reach, &w.skipped, w.file.getParentDirectory() == defaultFolder);

                w.done = result == PresetWriteOrder::Locked::written;
                w.lockBusy = result == PresetWriteOrder::Locked::lockBusy;
            }
        });

        // An abandoned job still owns the list: nothing of it is read here, and none of its
        // writes lands from now on, so it cannot replace a newer file later.
        if (! finished)
        {
            if (! PresetWriteOrder::Abandon (*ticket))
                juce::Logger::writeToLog ("PresetDB::Save() - a collection file was being replaced when its save was abandoned");

            const juce::ScopedLock sl (lock);

            if (generation == folderGeneration)
                for (const auto& path : changedPaths)
                    collectionsLockedOut.addIfNotAlreadyThere (path);
        }
        else
        {
            // The trees now on disk, parsed off the lock: ours where it was written as it was, and
            // where it was merged, the merged one and ours (what the trees held at the snapshot).
            struct Landed { juce::String path; juce::ValueTree tree, ours; juce::uint64 digest = 0; };
            std::vector<Landed> landed;

            for (const auto& w : *writes)
            {
                if (w.lockBusy)
                {
                    juce::Logger::writeToLog ("PresetDB::Save() - " + w.file.getFullPathName() + " waits: another copy holds the folder's lock");
                    collectionsWait = true;
                }
                else if (! w.done && ! w.skipped)
                {
                    juce::Logger::writeToLog ("PresetDB::Save() - could not write " + w.file.getFullPathName());
                }

                if (w.merged)
                    landed.push_back ({ w.file.getFullPathName(), treeOf (w.mergedBytes), treeOf (w.bytes), PresetWriteOrder::Digest (w.mergedBytes) });
                else if (w.done && w.digest != w.baseDigest)
                    landed.push_back ({ w.file.getFullPathName(), treeOf (w.bytes), {}, w.digest });
            }

            const juce::ScopedLock sl (lock);

            if (generation == folderGeneration)
            {
                for (const auto& w : *writes)
                {
                    if (w.lockBusy)
                        collectionsLockedOut.addIfNotAlreadyThere (w.file.getFullPathName());
                    else if (w.done)
                        collectionsLockedOut.removeString (w.file.getFullPathName());
                }

                for (const auto& l : landed)
                {
                    collectionsOnDisk[l.path] = { l.tree, l.digest };

                    // What the other copy changed comes into the trees too, around the changes
                    // made since the snapshot.
                    if (l.ours.isValid())
                        for (auto& record : collections)
                            if (record.dbFilePath == l.path)
                                applyTheirCollectionChanges (record.tree, l.ours, l.tree);
                }
            }
        }
    }

    const auto favouritesWait = saveRecentsAndFavs && saveFavouritesFile();

    // A file another copy keeps locked is written once it lets go: the save is tried again on the
    // saving thread, each time with the lists and trees as they are then, until the lock is taken
    // or the database ends. Nothing else waits for it.
    if ((collectionsWait || favouritesWait) && mayRetryLockedWrite())
        saveSoon (collectionsWait, favouritesWait);

    juce::Logger::writeToLog ("PresetDB::Save() exit");
}

bool PresetDB::mayRetryLockedWrite()
{
    if (! ending)
        return true;

    const auto now = (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (
                         std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::lock_guard<std::mutex> guard (pendingSaveLock);

    // Briefly: what the lock still keeps out then waits for the next start (keepUnwrittenLists),
    // so the end need not wait long for a copy that keeps it.
    if (endingRetriesUntilMs == 0)
        endingRetriesUntilMs = now + juce::jmin (diskTimeoutMs.load() / 2, 500);

    return now < endingRetriesUntilMs;
}

int PresetDB::lockWaitMs() const
{
    return (ending ? scannerGraceMs.load() : diskTimeoutMs.load()) / 2;
}

bool PresetDB::mayReplace (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    return ! collectionFilesUnlisted && ! unreadCollectionFiles.contains (path);
}

bool PresetDB::deleteOnDisk (const juce::StringArray& paths, std::vector<bool>& gone,
                             std::shared_ptr<PresetWriteOrder::Ticket> turn, std::vector<bool>* kept)
{
    auto ticket = turn != nullptr ? std::move (turn) : std::make_shared<PresetWriteOrder::Ticket>();
    auto files = std::make_shared<const juce::StringArray> (paths);
    auto deleted = std::make_shared<std::vector<std::atomic<bool>>> ((size_t) paths.size());
    auto later = std::make_shared<std::vector<std::atomic<bool>>> ((size_t) paths.size());

    const auto lockDeadline = FolderWriteLock::Clock::now() + std::chrono::milliseconds (lockWaitMs());
    const auto finished = onDisk ([ticket, files, deleted, later, lockDeadline] (const DiskHook& reach)
    {
        for (int i = 0; i < files->size(); ++i)
        {
            const auto file = FileFromPath ((*files)[i]);

            if (file == juce::File())
                continue;

            reach (file);

            if (! file.existsAsFile())
                continue;

            // A user's deletion goes under the preset folder's lock, which every copy of the
            // program takes to write there, and only over what the user saw of the file: another's
            // change found there stays.
            std::optional<FolderWriteLock> held;

            if (ticket->seen != nullptr)
            {
                const auto presetFolder = file.getParentDirectory().getParentDirectory().getParentDirectory();
                reach (FolderWriteLock::lockFile (presetFolder));
                held.emplace (presetFolder, lockDeadline, [&ticket] { return PresetWriteOrder::IsAbandoned (*ticket); });

                if (held->busy())
                    return;

                std::optional<juce::uint64> holds;

                if (! PresetWriteOrder::ReadHolds (file, holds))
                    return;

                if (! holds.has_value())
                    continue;

                if (const auto verdict = ticket->seen->Decide (file, holds, ticket->Turn());
                    verdict != PresetWriteOrder::SeenFiles::Verdict::replace)
                {
                    if (verdict == PresetWriteOrder::SeenFiles::Verdict::others)
                        ticket->NoteLeftOthersChange();

                    (*later)[(size_t) i] = true;
                    continue;
                }
            }

            // A deletion is a write: one given up on never begins, as a write never lands, and
            // a file written in a later turn stays.
            bool overtaken = false;

            if (! PresetWriteOrder::BeginLanding (*ticket, file, &overtaken))
            {
                if (! overtaken)
                    return;

                (*later)[(size_t) i] = true;
                continue;
            }

            (*deleted)[(size_t) i] = file.deleteFile();
            PresetWriteOrder::EndLanding (*ticket, file);

            if ((*deleted)[(size_t) i] && ticket->seen != nullptr)
                ticket->seen->Left (file, std::nullopt, ticket->Turn());
        }
    });

    if (! finished && ! PresetWriteOrder::Abandon (*ticket))
        juce::Logger::writeToLog ("PresetDB - a preset file was being deleted when its edit was abandoned");

    gone.clear();

    for (const auto& d : *deleted)
        gone.push_back (d.load());

    if (kept != nullptr)
    {
        kept->clear();

        for (const auto& k : *later)
            kept->push_back (k.load());
    }

    return finished;
}

bool PresetDB::deleteFolderOnDisk (const juce::File& folder)
{
    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();

    const auto finished = onDisk ([ticket, folder] (const DiskHook& reach)
    {
        reach (folder);

        if (! PresetWriteOrder::BeginLanding (*ticket, folder))
            return;

        folder.deleteRecursively();
        PresetWriteOrder::EndLanding (*ticket, folder);
    });

    if (! finished && ! PresetWriteOrder::Abandon (*ticket))
        juce::Logger::writeToLog ("PresetDB - a folder was being deleted when its deletion was abandoned");

    return finished;
}

bool PresetDB::resolveStoredEntry (const juce::String& collection,
                                   const juce::String& category, const juce::String& name, PresetInfo& out, Wait wait)
{
    if (name.isEmpty())
        return false;

    // A look-up only: a collection named in a file but not in the trees holds none of its
    // presets, and is not made here (a folder switched meanwhile would get it as a collection
    // of its own, which its collection file could then no longer fill).
    const auto c = GetCollectionIndex (collection);
    const auto k = c >= 0 ? GetCategoryIndex (c, category, false) : -1;
    const auto p = k >= 0 ? GetPresetIndexByName (c, k, name) : -1;

    return p >= 0 && GetPresetInfo (c, k, p, out, wait) && ! out.isDeletedFactoryPreset;
}

//==============================================================================
void PresetDB::saveSoon (bool saveCollections, bool saveRecentsAndFavs)
{
    olvane::platform::SerialWorker* worker = nullptr;

    {
        const std::lock_guard<std::mutex> guard (pendingSaveLock);
        pendingCollections = pendingCollections || saveCollections;
        pendingFavourites = pendingFavourites || saveRecentsAndFavs;

        if (saveJobQueued)
            return;

        saveJobQueued = true;

        if (saver == nullptr)
            saver = std::make_unique<olvane::platform::SerialWorker> ("Preset Saver");

        worker = saver.get();
    }

    worker->post ([this]
    {
        for (;;)
        {
            bool collectionsNow = false, favouritesNow = false;
            std::vector<std::shared_ptr<FavouritesWrite>> writesNow;

            {
                const std::lock_guard<std::mutex> guard (pendingSaveLock);
                collectionsNow = std::exchange (pendingCollections, false);
                favouritesNow = std::exchange (pendingFavourites, false);
                writesNow.swap (pendingFavouriteWrites);

                if (! collectionsNow && ! favouritesNow && writesNow.empty())
                {
                    saveJobQueued = false;
                    pendingSaveDone.notify_all();
                    return;
                }
            }

            if (collectionsNow || favouritesNow)
                Save (collectionsNow, favouritesNow);

            // A snapshot of the folder still in use is taken again here, in turn with this
            // thread's other writes: one taken before them would take this database's own
            // writes since for another copy's. One of a folder no longer in use is written as
            // it is, to its own folder.
            for (auto& write : writesNow)
            {
                // None when the folder was switched meanwhile (or while it was taken).
                const auto fresh = prepareFavouritesWrite();
                bool sameFolder = false;

                {
                    const juce::ScopedLock sl (lock);
                    sameFolder = write->generation == folderGeneration;
                }

                if (sameFolder && fresh == nullptr)
                    continue;

                if (! writeFavourites (fresh != nullptr && fresh->generation == write->generation ? *fresh : *write)
                    || ! mayRetryLockedWrite())
                    continue;

                // The lock was held elsewhere: tried again.
                if (sameFolder)
                {
                    saveSoon (false, true);
                }
                else
                {
                    write->ticket = std::make_shared<PresetWriteOrder::Ticket>();
                    const std::lock_guard<std::mutex> guard (pendingSaveLock);
                    pendingFavouriteWrites.push_back (write);
                }
            }
        }
    });
}

void PresetDB::saveFavouritesSoon (std::shared_ptr<FavouritesWrite> write)
{
    if (write == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (pendingSaveLock);

        // A newer snapshot of the same folder's lists stands for an older one.
        pendingFavouriteWrites.erase (std::remove_if (pendingFavouriteWrites.begin(), pendingFavouriteWrites.end(),
                                                      [&write] (const auto& w) { return w->generation == write->generation; }),
                                      pendingFavouriteWrites.end());
        pendingFavouriteWrites.push_back (std::move (write));
    }

    // Starts the saving thread's job when none is queued; it takes the snapshot with it.
    saveSoon (false, false);
}

void PresetDB::WaitForPendingSaves()
{
    std::unique_lock<std::mutex> guard (pendingSaveLock);
    pendingSaveDone.wait (guard, [this] { return ! saveJobQueued; });
}

//==============================================================================
juce::Array<juce::ValueTree> PresetDB::unwrittenCollectionParts() const
{
    juce::Array<juce::ValueTree> parts;
    const juce::File folder (GetUserPresetFolder());

    for (const auto& record : collections)
    {
        const auto file = FileFromPath (record.dbFilePath);

        // Only what a save could not write (another copy's lock, a held folder). A file the load
        // never read is not the basis of anything; one outside the folder is none of its files.
        if (file == juce::File() || file.getParentDirectory() != folder || ! mayReplace (record.dbFilePath)
            || ! collectionsLockedOut.contains (record.dbFilePath))
            continue;

        const auto bytes = collectionFileBytes (record);
        const auto known = collectionsOnDisk.find (record.dbFilePath);

        if (known != collectionsOnDisk.end() && known->second.digest == PresetWriteOrder::Digest (bytes))
            continue;

        juce::ValueTree part ("Collection");
        part.setProperty ("file", file.getFileName(), nullptr);
        part.setProperty ("ours", bytes.toBase64Encoding(), nullptr);

        if (known != collectionsOnDisk.end() && known->second.tree.isValid())
            part.setProperty ("base", collectionTreeBytes (known->second.tree).toBase64Encoding(), nullptr);

        parts.add (part);
    }

    return parts;
}

bool PresetDB::readKeptCollection (const juce::ValueTree& part, juce::String& fileName, PresetCollection& ours, juce::ValueTree& base)
{
    fileName = part.getProperty ("file").toString();

    if (! IsSafeComponentName (fileName) || ! fileName.endsWithIgnoreCase (".presetdb"))
        return false;

    juce::MemoryBlock bytes;
    bool parsed = false;

    if (! bytes.fromBase64Encoding (part.getProperty ("ours").toString()) || ! collectionFromBytes (bytes, ours, parsed))
        return false;

    base = juce::ValueTree ("Collection_PresetTree");

    if (! part.hasProperty ("base"))
        return true;

    juce::MemoryBlock baseBytes;

    if (! baseBytes.fromBase64Encoding (part.getProperty ("base").toString()))
        return false;

    // The tree alone, one level less than a whole file.
    base = ReadValueTreeData (baseBytes.getData(), baseBytes.getSize(), collectionFileDepth - 1);
    return base.isValid();
}

juce::MemoryBlock PresetDB::mergeKeptCollection (const PresetCollection& ours, const juce::ValueTree& base, const juce::MemoryBlock& disk)
{
    auto merged = ours;
    merged.tree = ours.tree.createCopy();
    PresetCollection theirs;
    bool parsed = false;

    // As a write that finds the file changed by another copy: ours, with what it changed since base.
    if (! disk.isEmpty() && collectionFromBytes (disk, theirs, parsed))
        applyTheirCollectionChanges (merged.tree, base, theirs.tree);

    return collectionFileBytes (merged);
}

bool PresetDB::takeLandedCollection (const juce::String& path, const juce::MemoryBlock& bytes, juce::uint32 generation)
{
    PresetCollection landed;
    bool parsed = false;

    if (! collectionFromBytes (bytes, landed, parsed))
        return false;

    const juce::ScopedLock sl (lock);

    if (generation != folderGeneration)
        return false;

    const auto known = collectionsOnDisk.find (path);
    const auto base = known != collectionsOnDisk.end() && known->second.tree.isValid() ? known->second.tree
                                                                                       : juce::ValueTree ("Collection_PresetTree");
    bool changed = false;

    // What landed comes into the trees around what they changed since they last read or wrote it.
    for (auto& record : collections)
    {
        if (record.dbFilePath == path)
        {
            applyTheirCollectionChanges (record.tree, base, landed.tree);
            changed = true;
        }
    }

    collectionsOnDisk[path] = { landed.tree.createCopy(), PresetWriteOrder::Digest (bytes) };
    return changed;
}
