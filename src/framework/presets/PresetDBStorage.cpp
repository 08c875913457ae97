// The database's files: one ".presetdb" per collection and "Favorites-And-Recents.xml".
#include "framework/presets/PresetDB.h"

#include "framework/presets/PresetFiles.h"
#include "framework/presets/PresetWriteOrder.h"

#include <vector>

using namespace olvane::presets;

namespace
{
const char* const favouritesFileName = "Favorites-And-Recents.xml";

// "Collection" > "Collection_PresetTree" > category > preset, with room to spare.
constexpr int collectionFileDepth = 8;

// "Stuff" > "Favorites" / "RecentPresets" > entry.
constexpr int favouritesFileDepth = 4;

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

/** The file name of a location without its extension. */
juce::String fileTitle (const juce::String& location)
{
    return FileFromPath (location).getFileNameWithoutExtension();
}

bool isWritable (const PresetInfo& p)
{
    // resolve found the file a moment ago (or fell back to the stored location): a record with
    // a location that is no file has none left by the fallback.
    return p.location.isNotEmpty() && ! p.isDeletedFactoryPreset;
}

} // namespace

//==============================================================================
void PresetDB::Load()
{
    juce::Logger::writeToLog ("PresetDB::Load() enter");

    // A listing or a read given up on leaves files this database never saw: it must not write
    // over them (mayReplace), or the scanner's new trees would replace every stored collection.
    bool listed = false;
    const auto files = listOnDisk (juce::File (GetUserPresetFolder()), juce::File::findFiles, "*.presetdb", &listed);

    if (! listed)
    {
        juce::Logger::writeToLog ("PresetDB::Load() - the user preset folder did not answer in time; no stored collection file is written this time");
        const juce::ScopedLock sl (lock);
        collectionFilesUnlisted = true;
    }

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        bool answered = false;
        const auto read = readOnDisk (file, bytes, &answered);

        if (! answered)
        {
            juce::Logger::writeToLog ("PresetDB::Load() - " + file.getFullPathName() + " did not answer in time; it is not written this time");
            const juce::ScopedLock sl (lock);
            unreadCollectionFiles.addIfNotAlreadyThere (file.getFullPathName());
            continue;
        }

        auto root = read ? ReadValueTreeData (bytes.getData(), bytes.getSize(), collectionFileDepth) : juce::ValueTree();

        if (! root.isValid())
        {
            juce::Logger::writeToLog ("PresetDB::Load() - skipped unreadable collection file " + file.getFullPathName());
            continue;
        }

        PresetCollection record;
        record.dbFilePath = file.getFullPathName();
        record.id = root.getProperty ("Collection_ID").toString();
        record.name = root.getProperty ("Collection_Name").toString();
        record.folderName = juce::File::createLegalFileName (record.name);
        record.tree = root.getChildWithName ("Collection_PresetTree");
        record.isNew = false;

        if (! record.tree.isValid() || record.name.isEmpty() || ! IsSafeComponentName (record.folderName))
            continue;

        // The file's tree becomes the record's own, without the root it was read with.
        root.removeChild (record.tree, nullptr);

        PresetWriteOrder::Seen (file, PresetWriteOrder::Digest (bytes));

        const juce::ScopedLock sl (lock);
        collections.add (record);
    }

    LoadFavoritesAndRecents();
    AddCollection ("User Presets");

    juce::Logger::writeToLog ("PresetDB::Load() exit");
}

//==============================================================================
void PresetDB::Save (bool saveCollections, bool saveRecentsAndFavs)
{
    juce::Logger::writeToLog ("PresetDB::Save : saveCollections = " + storageBoolText (saveCollections)
                              + " saveRecentsAndFavs = " + storageBoolText (saveRecentsAndFavs));

    // Snapshots are taken under the database lock and written after it, with no lock held over
    // the disk: each snapshot's ticket takes its turn with it, so a write slower than a later
    // snapshot's is dropped rather than landing over it (PresetWriteOrder).
    if (saveCollections)
    {
        // Only what changed since it was last read or written: rewriting and syncing every
        // collection for each recent preset costs the user a pause per load.
        struct Write { juce::File file; juce::MemoryBlock bytes; juce::uint64 digest = 0; bool onlyIfAbsent = false, done = false, skipped = false; };
        auto writes = std::make_shared<std::vector<Write>>();
        std::shared_ptr<PresetWriteOrder::Ticket> ticket;

        {
            const juce::ScopedLock sl (lock);
            ticket = std::make_shared<PresetWriteOrder::Ticket>();

            for (const auto& record : collections)
            {
                if (const auto file = FileFromPath (record.dbFilePath); file != juce::File())
                {
                    auto bytes = collectionFileBytes (record);
                    const auto digest = PresetWriteOrder::Digest (bytes);
                    writes->push_back ({ file, std::move (bytes), digest, ! mayReplace (record.dbFilePath) });
                }
            }
        }

        // On a disk thread: a stalled folder holds neither the caller nor the database's end.
        const auto finished = onDisk ([writes, ticket] (const DiskHook& reach)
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

                w.done = PresetWriteOrder::ReplaceInTurn (*ticket, w.file, w.bytes, reach, &w.skipped);
            }
        });

        // An abandoned job still owns the list: nothing of it is read here, and none of its
        // writes lands from now on, so it cannot replace a newer file later.
        if (! finished)
        {
            if (! PresetWriteOrder::Abandon (*ticket))
                juce::Logger::writeToLog ("PresetDB::Save() - a collection file was being replaced when its save was abandoned");
        }
        else
        {
            for (const auto& w : *writes)
                if (! w.done && ! w.skipped)
                    juce::Logger::writeToLog ("PresetDB::Save() - could not write " + w.file.getFullPathName());
        }
    }

    if (saveRecentsAndFavs)
    {
        juce::uint32 version = 0;
        std::shared_ptr<PresetWriteOrder::Ticket> ticket;
        const auto bytes = snapshotFavoritesAndRecents (version, ticket);
        const auto file = juce::File (GetUserPresetFolder()).getChildFile (favouritesFileName);
        bool unread = false;

        {
            const juce::ScopedLock sl (lock);
            unread = favouritesUnread;
        }

        if (unread)
        {
            // Lists that do not come from the file would write it empty.
            juce::Logger::writeToLog ("PresetDB::Save() - " + file.getFullPathName() + " was never read; it is kept as it is");
        }
        else if (writeOnDisk (file, bytes, ticket))
        {
            const juce::ScopedLock sl (lock);
            listsVersionOnDisk = juce::jmax (listsVersionOnDisk, version);
        }
        else
        {
            juce::Logger::writeToLog ("PresetDB::Save() - could not write " + file.getFullPathName());
        }
    }

    juce::Logger::writeToLog ("PresetDB::Save() exit");
}

bool PresetDB::writeOnDisk (const juce::File& file, const juce::MemoryBlock& bytes,
                            const std::shared_ptr<PresetWriteOrder::Ticket>& ticket)
{
    auto written = std::make_shared<bool> (false);
    auto shared = std::make_shared<juce::MemoryBlock> (bytes);

    if (onDisk ([ticket, written, shared, file] (const DiskHook& reach) { *written = PresetWriteOrder::ReplaceInTurn (*ticket, file, *shared, reach); }))
        return *written;

    PresetWriteOrder::Abandon (*ticket);
    return false;
}

bool PresetDB::mayReplace (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    return ! collectionFilesUnlisted && ! unreadCollectionFiles.contains (path);
}

bool PresetDB::deleteOnDisk (const juce::StringArray& paths, std::vector<bool>& gone)
{
    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();
    auto files = std::make_shared<const juce::StringArray> (paths);
    auto deleted = std::make_shared<std::vector<std::atomic<bool>>> ((size_t) paths.size());

    const auto finished = onDisk ([ticket, files, deleted] (const DiskHook& reach)
    {
        for (int i = 0; i < files->size(); ++i)
        {
            const auto file = FileFromPath ((*files)[i]);

            if (file == juce::File())
                continue;

            reach (file);

            if (! file.existsAsFile())
                continue;

            // A deletion is a write: one given up on never begins, as a write never lands.
            if (! PresetWriteOrder::BeginLanding (*ticket, file))
                return;

            (*deleted)[(size_t) i] = file.deleteFile();
            PresetWriteOrder::EndLanding (*ticket, file);
        }
    });

    if (! finished && ! PresetWriteOrder::Abandon (*ticket))
        juce::Logger::writeToLog ("PresetDB - a preset file was being deleted when its edit was abandoned");

    gone.clear();

    for (const auto& d : *deleted)
        gone.push_back (d.load());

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
                                   const juce::String& category, const juce::String& name, PresetInfo& out)
{
    if (name.isEmpty())
        return false;

    const auto c = AddCollection (collection);
    const auto k = c >= 0 ? GetCategoryIndex (c, category, false) : -1;
    const auto p = k >= 0 ? GetPresetIndexByName (c, k, name) : -1;

    return p >= 0 && GetPresetInfo (c, k, p, out) && ! out.isDeletedFactoryPreset;
}

juce::MemoryBlock PresetDB::snapshotFavoritesAndRecents (juce::uint32& version, std::shared_ptr<PresetWriteOrder::Ticket>& ticket)
{
    juce::Array<PresetInfo> favourites;
    juce::Array<RecentPreset> recents;

    {
        const juce::ScopedLock sl (lock);
        ticket = std::make_shared<PresetWriteOrder::Ticket>();
        favourites = favoritePresets;
        recents = recentPresets;
        version = listsVersion;
    }

    // Every id looked up at once: one walk of the trees, one disk call.
    juce::StringArray ids;

    for (const auto& f : favourites)
        ids.add (f.presetID);

    for (const auto& r : recents)
        ids.add (r.presetID);

    std::vector<bool> found;
    const auto records = findPresetsByID (ids, found);
    size_t next = 0;

    // A stored entry is written under the id its preset has now; one that no longer resolves, or
    // whose preset cannot be written, is left out. Entries come in the order of ids.
    auto resolve = [&] (const auto& stored, PresetInfo& p) -> juce::String
    {
        const auto at = next++;

        if (found[at])
        {
            p = records[at];
            return isWritable (p) ? stored.presetID : juce::String();
        }

        if (stored.collection.isNotEmpty() && resolveStoredEntry (stored.collection, stored.category, stored.name, p))
            return p.presetID;

        return {};
    };

    auto describe = [] (juce::ValueTree& entry, const PresetInfo& p)
    {
        entry.setProperty ("name", fileTitle (p.location), nullptr);
        entry.setProperty ("category", p.category, nullptr);
        entry.setProperty ("collection", p.collection, nullptr);
        entry.setProperty ("location", p.location, nullptr);
    };

    juce::ValueTree root ("Stuff");

    if (! favourites.isEmpty())
    {
        juce::ValueTree list ("Favorites");

        for (int i = 0; i < favourites.size(); ++i)
        {
            const auto& f = favourites.getReference (i);
            PresetInfo p;
            const auto id = resolve (f, p);

            if (id.isEmpty())
                continue;

            juce::ValueTree entry ("f" + juce::String (i));
            entry.setProperty ("id", id, nullptr);
            describe (entry, p);
            list.appendChild (entry, nullptr);
        }

        root.appendChild (list, nullptr);
    }

    if (! recents.isEmpty())
    {
        juce::ValueTree list ("RecentPresets");

        for (int i = 0; i < recents.size(); ++i)
        {
            const auto& r = recents.getReference (i);
            PresetInfo p;
            const auto id = resolve (r, p);

            if (id.isEmpty())
                continue;

            juce::ValueTree entry ("r" + juce::String (i));
            entry.setProperty ("presetID", id, nullptr);
            entry.setProperty ("timeUsed", juce::Time (r.timeUsed).toISO8601 (false), nullptr);
            describe (entry, p);
            list.appendChild (entry, nullptr);
        }

        root.appendChild (list, nullptr);
    }

    juce::MemoryOutputStream out;

    if (auto xml = root.createXml())
        out << xml->toString();

    out.writeByte (0);
    return out.getMemoryBlock();
}

//==============================================================================
void PresetDB::LoadFavoritesAndRecents()
{
    // The lists in memory win over the file when they hold a change the file does not have yet,
    // or one made while it was read: a favourite set during a scan pass is never lost.
    juce::uint32 versionAtRead = 0;

    {
        const juce::ScopedLock sl (lock);

        if (listsVersion != listsVersionOnDisk)
            return;

        versionAtRead = listsVersion;
    }

    juce::MemoryBlock data;
    bool answered = false;
    const auto read = readOnDisk (juce::File (GetUserPresetFolder()).getChildFile (favouritesFileName), data, &answered);

    {
        // Lists not read from the file are never written over it (a missing file is read as
        // empty lists); a later read that answers lifts that.
        const juce::ScopedLock sl (lock);
        favouritesUnread = ! answered;
    }

    if (! read)
        return;

    juce::Array<RecentPreset> recents;
    juce::Array<PresetInfo> favourites;

    const auto text = TextFromUTF8 (data);

    // A damaged or hostile file gives empty lists, as an unparsable one does.
    const auto root = IsShallowXml (text, favouritesFileDepth) ? juce::ValueTree::fromXml (text) : juce::ValueTree();

    // Every id looked up at once: one walk of the trees, one disk call.
    juce::StringArray ids;

    for (const auto& child : root.getChildWithName ("RecentPresets"))
        ids.add (child.getProperty ("presetID").toString());

    for (const auto& child : root.getChildWithName ("Favorites"))
        ids.add (child.getProperty ("id").toString());

    std::vector<bool> found;
    const auto records = findPresetsByID (ids, found);
    size_t next = 0;

    for (const auto& child : root.getChildWithName ("RecentPresets"))
    {
        const auto at = next++;
        const auto id = child.getProperty ("presetID").toString();
        const auto timeText = child.getProperty ("timeUsed").toString();

        if (id.isEmpty() || timeText.isEmpty())
            continue;

        const auto timeUsed = juce::Time::fromISO8601 (timeText).toMilliseconds();
        PresetInfo p;

        if (found[at])
        {
            p = records[at];

            if (! p.isDeletedFactoryPreset)
                recents.add ({ id, timeUsed, p.collection, p.category, fileTitle (p.location) });
        }
        else
        {
            const auto name = child.getProperty ("name").toString();
            const auto category = child.getProperty ("category").toString();
            const auto collection = child.getProperty ("collection").toString();

            if (resolveStoredEntry (collection, category, name, p))
                recents.add ({ p.presetID, timeUsed, collection, category, name });
        }
    }

    for (const auto& child : root.getChildWithName ("Favorites"))
    {
        const auto at = next++;
        PresetInfo p;

        if (found[at])
        {
            p = records[at];

            if (! p.isDeletedFactoryPreset)
                favourites.add (p);
        }
        else if (resolveStoredEntry (child.getProperty ("collection").toString(), child.getProperty ("category").toString(),
                                     child.getProperty ("name").toString(), p))
        {
            favourites.add (p);
        }
    }

    std::sort (favourites.begin(), favourites.end(), [] (const PresetInfo& a, const PresetInfo& b)
               { return a.name.compareNatural (b.name) < 0; });

    const juce::ScopedLock sl (lock);

    if (listsVersion != versionAtRead)
        return;

    recentPresets.swapWith (recents);
    favoritePresets.swapWith (favourites);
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

            {
                const std::lock_guard<std::mutex> guard (pendingSaveLock);
                collectionsNow = std::exchange (pendingCollections, false);
                favouritesNow = std::exchange (pendingFavourites, false);

                if (! collectionsNow && ! favouritesNow)
                {
                    saveJobQueued = false;
                    pendingSaveDone.notify_all();
                    return;
                }
            }

            Save (collectionsNow, favouritesNow);
        }
    });
}

void PresetDB::WaitForPendingSaves()
{
    std::unique_lock<std::mutex> guard (pendingSaveLock);
    pendingSaveDone.wait (guard, [this] { return ! saveJobQueued; });
}
