// "Favorites-And-Recents.xml": read into the lists merged with the user's changes since, and
// written merged with what another copy of the database wrote there since.
#include "framework/presets/PresetDB.h"

#include "framework/presets/PresetFiles.h"
#include "framework/presets/PresetWriteOrder.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

using namespace olvane::presets;

namespace
{
const char* const listsFileName = "Favorites-And-Recents.xml";

// "Stuff" > "Favorites" / "RecentPresets" > entry.
constexpr int listsFileDepth = 4;
constexpr int listsFileMaxRecents = 20;

/** One list of the file: its node, the property holding an entry's id, its entries' tag. */
struct ListsFileList { const char* node; const char* key; const char* tag; };
const ListsFileList listsFileLists[] { { "Favorites", "id", "f" }, { "RecentPresets", "presetID", "r" } };

/** The file name of a location without its extension. */
juce::String listsEntryTitle (const juce::String& location)
{
    return FileFromPath (location).getFileNameWithoutExtension();
}

bool isListedWritable (const PresetInfo& p)
{
    // resolve found the file a moment ago (or fell back to the stored location): a record with
    // a location that is no file has none left by the fallback.
    return p.location.isNotEmpty() && ! p.isDeletedFactoryPreset;
}

/** The file's tree: a damaged or hostile file gives an empty one, as an unparsable one does. */
juce::ValueTree parseListsFile (const juce::MemoryBlock& bytes)
{
    const auto text = TextFromUTF8 (bytes);
    return IsShallowXml (text, listsFileDepth) ? juce::ValueTree::fromXml (text) : juce::ValueTree();
}

juce::MemoryBlock listsFileBytes (const juce::ValueTree& root)
{
    juce::MemoryOutputStream out;

    if (auto xml = root.createXml())
        out << xml->toString();

    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::int64 listsEntryTime (const juce::ValueTree& entry)
{
    return juce::Time::fromISO8601 (entry.getProperty ("timeUsed").toString()).toMilliseconds();
}

/** Ours with what another copy wrote since base (the stored ids of each list as this database
    last read or wrote them): the entries it added come in, the ones it removed go, and ours stay
    for the rest. Entries are rebuilt from their known text properties only. */
juce::ValueTree mergeListsFiles (const juce::ValueTree& ours, const juce::ValueTree& disk,
                                 const juce::StringArray& baseFavourites, const juce::StringArray& baseRecents)
{
    juce::ValueTree merged ("Stuff");

    for (const auto& list : listsFileLists)
    {
        const auto& base = juce::String (list.node) == "Favorites" ? baseFavourites : baseRecents;
        const auto oursList = ours.getChildWithName (list.node);
        const auto diskList = disk.getChildWithName (list.node);
        juce::StringArray onDisk, listed;
        std::vector<juce::ValueTree> entries;

        for (const auto& d : diskList)
            onDisk.add (d.getProperty (list.key).toString());

        for (const auto& o : oursList)
        {
            const auto id = o.getProperty (list.key).toString();
            listed.add (id);

            if (! (base.contains (id) && ! onDisk.contains (id)))
                entries.push_back (o);
        }

        const auto isRecents = juce::String (list.node) == "RecentPresets";

        for (const auto& d : diskList)
        {
            const auto id = d.getProperty (list.key).toString();

            // A preset both copies played keeps the later time, whichever copy played it then.
            if (isRecents && listed.contains (id))
                for (auto& e : entries)
                    if (e.getProperty (list.key).toString() == id && listsEntryTime (d) > listsEntryTime (e))
                        e.setProperty ("timeUsed", juce::Time (listsEntryTime (d)).toISO8601 (false), nullptr);

            if (id.isEmpty() || base.contains (id) || listed.contains (id))
                continue;

            listed.add (id);
            juce::ValueTree entry ("entry");

            for (const auto* property : { list.key, "timeUsed", "name", "category", "collection", "location" })
                if (d.hasProperty (property))
                    entry.setProperty (property, d.getProperty (property).toString(), nullptr);

            entries.push_back (entry);
        }

        if (isRecents)
        {
            std::stable_sort (entries.begin(), entries.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b)
                              { return listsEntryTime (a) > listsEntryTime (b); });

            if (entries.size() > (size_t) listsFileMaxRecents)
                entries.resize ((size_t) listsFileMaxRecents);
        }

        if (entries.empty())
            continue;

        juce::ValueTree node (list.node);

        for (size_t i = 0; i < entries.size(); ++i)
        {
            juce::ValueTree entry (list.tag + juce::String ((int) i));
            entry.copyPropertiesFrom (entries[i], nullptr);
            node.appendChild (entry, nullptr);
        }

        merged.appendChild (node, nullptr);
    }

    return merged;
}

// Lists an end could not write, kept for the next start: "KeptLists" > "Stuff" > list > entry; or
// a collection file's bytes and base, "KeptLists" > "Collection".
constexpr int keptListsDepth = listsFileDepth + 1;
constexpr juce::int64 keptListsMaxBytes = 4 * 1024 * 1024;
constexpr int keptListsMostPerRead = 16;
constexpr int keptListsWriteBoundMs = 1500;   // the end's own bound for keeping them
constexpr int keptListsLockWaitMs = 100;      // a lock held elsewhere: tried again at the next read

/** A kept record's tree, or an invalid one for bytes that are no such record. */
juce::ValueTree parseKeptLists (const juce::MemoryBlock& bytes)
{
    const auto text = TextFromUTF8 (bytes);
    const auto record = IsShallowXml (text, keptListsDepth) ? juce::ValueTree::fromXml (text) : juce::ValueTree();
    return record.hasType ("KeptLists") && (record.getChildWithName ("Stuff").isValid() || record.getChildWithName ("Collection").isValid())
               ? record : juce::ValueTree();
}

juce::StringArray keptListsIds (const juce::ValueTree& record, const char* property)
{
    return juce::StringArray::fromLines (record.getProperty (property).toString());
}

template <typename Entry>
juce::StringArray idsOf (const juce::Array<Entry>& entries)
{
    juce::StringArray ids;

    for (const auto& e : entries)
        ids.add (e.presetID);

    return ids;
}
} // namespace

//==============================================================================
juce::MemoryBlock PresetDB::favouritesFileBytes (const juce::Array<PresetInfo>& favourites, const juce::Array<RecentPreset>& recents,
                                                 juce::StringArray& storedFavourites, juce::StringArray& storedRecents, Wait wait)
{
    // Every id looked up at once: one walk of the trees, one disk call.
    juce::StringArray ids;

    for (const auto& f : favourites)
        ids.add (f.presetID);

    for (const auto& r : recents)
        ids.add (r.presetID);

    std::vector<bool> found;
    const auto records = findPresetsByID (ids, found, nullptr, wait);
    size_t next = 0;

    // A stored entry is written under the id its preset has now; one that no longer resolves, or
    // whose preset cannot be written, is left out. Entries come in the order of ids.
    auto resolve = [&] (const auto& stored, PresetInfo& p) -> juce::String
    {
        const auto at = next++;

        if (found[at])
        {
            p = records[at];
            return isListedWritable (p) ? stored.presetID : juce::String();
        }

        if (stored.collection.isNotEmpty() && resolveStoredEntry (stored.collection, stored.category, stored.name, p, wait))
            return p.presetID;

        return {};
    };

    auto describe = [] (juce::ValueTree& entry, const PresetInfo& p)
    {
        entry.setProperty ("name", listsEntryTitle (p.location), nullptr);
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
            PresetInfo p;
            const auto id = resolve (favourites.getReference (i), p);

            if (id.isEmpty())
                continue;

            juce::ValueTree entry ("f" + juce::String (i));
            entry.setProperty ("id", id, nullptr);
            describe (entry, p);
            list.appendChild (entry, nullptr);
            storedFavourites.add (id);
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
            storedRecents.add (id);
        }

        root.appendChild (list, nullptr);
    }

    return listsFileBytes (root);
}

std::shared_ptr<PresetDB::FavouritesWrite> PresetDB::prepareFavouritesWrite (Wait wait)
{
    auto w = std::make_shared<FavouritesWrite>();
    juce::Array<PresetInfo> favourites;
    juce::Array<RecentPreset> recents;
    bool unread = false;
    auto base = std::make_shared<ListsOnDisk>();

    // The lists, the folder they belong to and its bar in one locked step: a switch of folders
    // comes wholly before or after.
    {
        const juce::ScopedLock sl (lock);
        w->ticket = std::make_shared<PresetWriteOrder::Ticket>();
        favourites = favoritePresets;
        recents = recentPresets;
        w->generation = folderGeneration;
        w->folder = juce::File (GetUserPresetFolder());
        unread = favouritesUnread;
        *base = favouritesOnDisk;
    }

    if (unread)
    {
        // Lists that do not come from the file would write it empty.
        juce::Logger::writeToLog ("PresetDB::Save() - " + w->folder.getChildFile (listsFileName).getFullPathName()
                                  + " was never read; it is kept as it is");
        return {};
    }

    w->base = base;
    w->ours = std::make_shared<const juce::MemoryBlock> (favouritesFileBytes (favourites, recents, w->written.storedFavourites,
                                                                              w->written.storedRecents, wait));
    w->written.favourites = idsOf (favourites);
    w->written.recents = idsOf (recents);
    w->written.known = true;

    // The entries were looked up in the trees of the lists' folder: after a switch they may have
    // met the new folder's and been left out.
    const juce::ScopedLock sl (lock);
    return w->generation == folderGeneration ? w : nullptr;
}

bool PresetDB::saveFavouritesFile()
{
    const auto w = prepareFavouritesWrite();
    return w != nullptr && writeFavourites (*w);
}

bool PresetDB::writeFavourites (const FavouritesWrite& w)
{
    const auto file = w.folder.getChildFile (listsFileName);

    // Counted before the file can change: a read of it that overlaps the write is dropped (its
    // bytes may be those of this write, which the lists do not know as written yet).
    bool counted = false;

    {
        const juce::ScopedLock sl (lock);

        if (w.generation == folderGeneration)
        {
            ++favouritesWrites;
            ++favouritesWritesUnderWay[w.generation];
            counted = true;
        }
    }

    const auto writeEnded = [this, counted, generation = w.generation] (void*)
    {
        if (counted)
        {
            const juce::ScopedLock sl (lock);

            if (--favouritesWritesUnderWay[generation] == 0)
                favouritesWritesUnderWay.erase (generation);
        }
    };

    const std::unique_ptr<void, decltype (writeEnded)> endsWrite (this, writeEnded);

    struct Outcome { juce::MemoryBlock merged; PresetWriteOrder::Locked result = PresetWriteOrder::Locked::notWritten; bool wasMerged = false; };
    auto outcome = std::make_shared<Outcome>();
    const auto lockDeadline = FolderWriteLock::Clock::now() + std::chrono::milliseconds (lockWaitMs());

    const auto finished = onDisk ([ticket = w.ticket, file, folder = w.folder, ours = w.ours, base = w.base, outcome, lockDeadline,
                                   isDefault = w.folder == juce::File (GetDefaultUserPresetFolder())]
                                  (const DiskHook& reach)
    {
        // The folder's lock is taken before the write's turn and held until the file is
        // replaced: another copy's write lands wholly before the read or after the write.
        outcome->result = PresetWriteOrder::ReplaceInTurnLocked (*ticket, file, folder, lockDeadline, [&]() -> const juce::MemoryBlock*
        {
            juce::MemoryBlock disk;

            // Written by another copy since this database read or wrote it: merged, never replaced.
            if (base->known && ReadWholeFile (file, disk) && PresetWriteOrder::Digest (disk) != base->digest)
            {
                outcome->merged = listsFileBytes (mergeListsFiles (parseListsFile (*ours), parseListsFile (disk),
                                                                   base->storedFavourites, base->storedRecents));
                outcome->wasMerged = true;
                return &outcome->merged;
            }

            return ours.get();
        }, reach, nullptr, isDefault);
    });

    if (! finished)
    {
        PresetWriteOrder::Abandon (*w.ticket);
        juce::Logger::writeToLog ("PresetDB::Save() - could not write " + file.getFullPathName());
        return false;
    }

    if (outcome->result == PresetWriteOrder::Locked::lockBusy)
    {
        juce::Logger::writeToLog ("PresetDB::Save() - " + file.getFullPathName() + " waits: another copy holds the folder's lock");
        return true;
    }

    if (outcome->result != PresetWriteOrder::Locked::written)
    {
        juce::Logger::writeToLog ("PresetDB::Save() - could not write " + file.getFullPathName());
        return false;
    }

    auto written = w.written;

    // What another copy added comes into the lists too, with the changes made since the snapshot.
    if (outcome->wasMerged)
    {
        mergeFavouritesFile (&outcome->merged, w.generation, &written);
        return false;
    }

    written.digest = PresetWriteOrder::Digest (*w.ours);
    const juce::ScopedLock sl (lock);

    if (w.generation == folderGeneration)
        favouritesOnDisk = written;

    return false;
}

//==============================================================================
void PresetDB::LoadFavoritesAndRecents()
{
    readFavouritesFile();
}

bool PresetDB::readFavouritesFile()
{
    // The scanner first merges into the file what an earlier end could not write there.
    const auto landed = getCurrentThreadId() == getThreadId() && landKeptLists();

    juce::uint32 generation = 0, writes = 0;
    bool writing = false;
    juce::File file;

    {
        const juce::ScopedLock sl (lock);
        generation = folderGeneration;
        writes = favouritesWrites;
        writing = favouritesWritesUnderWay.count (folderGeneration) != 0;
        file = juce::File (GetUserPresetFolder()).getChildFile (listsFileName);
    }

    // The write under way merges the file with the lists itself.
    if (writing)
        return landed;

    juce::MemoryBlock data;
    bool answered = false;
    const auto read = readOnDisk (file, data, &answered);

    // A read that did not answer changes nothing: a file never read stays barred (a missing file
    // is an answer: empty lists).
    if (! answered)
    {
        juce::Logger::writeToLog ("PresetDB - " + file.getFullPathName() + " did not answer in time; it is read again later");
        return landed;
    }

    return mergeFavouritesFile (read ? &data : nullptr, generation, nullptr, writes) || landed;
}

bool PresetDB::mergeFavouritesFile (const juce::MemoryBlock* bytes, juce::uint32 generation, const ListsOnDisk* base,
                                    juce::uint32 writesBeforeRead)
{
    const auto root = bytes != nullptr ? parseListsFile (*bytes) : juce::ValueTree();
    juce::Array<RecentPreset> recents;
    juce::Array<PresetInfo> favourites;
    ListsOnDisk file;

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
            {
                recents.add ({ id, timeUsed, p.collection, p.category, listsEntryTitle (p.location) });
                file.storedRecents.add (id);
            }
        }
        else
        {
            const auto name = child.getProperty ("name").toString();
            const auto category = child.getProperty ("category").toString();
            const auto collection = child.getProperty ("collection").toString();

            if (resolveStoredEntry (collection, category, name, p))
            {
                recents.add ({ p.presetID, timeUsed, collection, category, name });
                file.storedRecents.add (id);
            }
        }
    }

    for (const auto& child : root.getChildWithName ("Favorites"))
    {
        const auto at = next++;
        PresetInfo p;

        if (found[at] ? ! records[at].isDeletedFactoryPreset
                      : resolveStoredEntry (child.getProperty ("collection").toString(), child.getProperty ("category").toString(),
                                            child.getProperty ("name").toString(), p))
        {
            if (found[at])
                p = records[at];

            favourites.add (p);
            file.storedFavourites.add (child.getProperty ("id").toString());
        }
    }

    file.favourites = idsOf (favourites);
    file.recents = idsOf (recents);
    file.digest = PresetWriteOrder::Digest (bytes != nullptr ? *bytes : juce::MemoryBlock());
    file.known = true;

    const juce::ScopedLock sl (lock);

    // Read for a folder no longer in use: its lists are not these.
    if (generation != folderGeneration)
        return false;

    // Written by this database since the read began: what was read may predate that write, and
    // the write already merged whatever another copy had put there.
    if (base == nullptr && writesBeforeRead != favouritesWrites)
        return false;

    // What the lists held when they were last in step with the file: an entry since added in
    // memory stays, one since removed stays away, and the file gives the rest.
    const auto before = base != nullptr ? *base : favouritesOnDisk;
    const auto inMemory = idsOf (favoritePresets);
    juce::Array<PresetInfo> keptFavourites;
    juce::StringArray kept;

    for (const auto& f : favourites)
        if (! (before.favourites.contains (f.presetID) && ! inMemory.contains (f.presetID)) && ! kept.contains (f.presetID))
        {
            keptFavourites.add (f);
            kept.add (f.presetID);
        }

    for (const auto& f : favoritePresets)
        if (! before.favourites.contains (f.presetID) && ! kept.contains (f.presetID))
        {
            keptFavourites.add (f);
            kept.add (f.presetID);
        }

    std::sort (keptFavourites.begin(), keptFavourites.end(), [] (const PresetInfo& a, const PresetInfo& b)
               { return a.name.compareNatural (b.name) < 0; });

    const auto usedInMemory = idsOf (recentPresets);
    std::vector<RecentPreset> keptRecents;

    const auto keepRecent = [&keptRecents] (const RecentPreset& r)
    {
        for (auto& k : keptRecents)
        {
            if (k.presetID == r.presetID)
            {
                k.timeUsed = std::max (k.timeUsed, r.timeUsed);
                return;
            }
        }

        keptRecents.push_back (r);
    };

    // A memory entry the file no longer has was dropped by another copy, unless it is new here.
    const auto inFile = idsOf (recents);

    for (const auto& r : recentPresets)
        if (! before.recents.contains (r.presetID) || inFile.contains (r.presetID))
            keepRecent (r);

    for (const auto& r : recents)
        if (! (before.recents.contains (r.presetID) && ! usedInMemory.contains (r.presetID)))
            keepRecent (r);

    std::stable_sort (keptRecents.begin(), keptRecents.end(), [] (const RecentPreset& a, const RecentPreset& b)
                      { return a.timeUsed > b.timeUsed; });

    if (keptRecents.size() > (size_t) listsFileMaxRecents)
        keptRecents.resize ((size_t) listsFileMaxRecents);

    recentPresets.clearQuick();

    for (const auto& r : keptRecents)
        recentPresets.add (r);

    const auto changed = idsOf (keptFavourites) != inMemory || idsOf (recentPresets) != usedInMemory;
    favoritePresets.swapWith (keptFavourites);
    favouritesOnDisk = file;
    favouritesUnread = false;
    return changed;
}

//==============================================================================
void PresetDB::keepUnwrittenLists()
{
    juce::Array<PresetInfo> favourites;
    juce::Array<RecentPreset> recents;
    juce::Array<juce::ValueTree> collectionParts;
    ListsOnDisk base;
    juce::File folder;
    bool listsDiffer = false;

    {
        const juce::ScopedLock sl (lock);
        base = favouritesUnread ? ListsOnDisk() : favouritesOnDisk;

        // In step with the file as last read or written: nothing waits. A file never read holds
        // whatever it holds; only what the user did meanwhile is kept.
        listsDiffer = base.known ? (idsOf (favoritePresets) != base.favourites || idsOf (recentPresets) != base.recents)
                                 : (! favoritePresets.isEmpty() || ! recentPresets.isEmpty());
        collectionParts = unwrittenCollectionParts();

        if (! listsDiffer && collectionParts.isEmpty())
            return;

        favourites = favoritePresets;
        recents = recentPresets;
        folder = juce::File (GetUserPresetFolder());
    }

    const auto file = folder.getChildFile (listsFileName);
    const auto taken = juce::String (juce::Time::currentTimeMillis());

    // One record per file to merge, so each lands or waits on its own.
    const auto newRecord = [&]
    {
        juce::ValueTree record ("KeptLists");
        record.setProperty ("folder", folder.getFullPathName(), nullptr);
        record.setProperty ("taken", taken, nullptr);
        return record;
    };

    struct Kept { juce::String what, they, text; };
    std::vector<Kept> records;

    if (listsDiffer)
    {
        // Looked up in the trees as a write would; the disk calls are bounded as the end's are.
        juce::StringArray storedFavourites, storedRecents;
        auto record = newRecord();
        record.setProperty ("baseKnown", base.known, nullptr);
        record.setProperty ("baseFavourites", base.storedFavourites.joinIntoString ("\n"), nullptr);
        record.setProperty ("baseRecents", base.storedRecents.joinIntoString ("\n"), nullptr);
        record.appendChild (parseListsFile (favouritesFileBytes (favourites, recents, storedFavourites, storedRecents)), nullptr);

        records.push_back ({ "the favourites and recents were not written to " + file.getFullPathName(), "they are",
                             record.getChildWithName ("Stuff").isValid() ? record.toXmlString() : juce::String() });
    }

    for (const auto& part : collectionParts)
    {
        auto record = newRecord();
        record.appendChild (part, nullptr);
        records.push_back ({ folder.getChildFile (part.getProperty ("file").toString()).getFullPathName() + " was not written",
                             "its changes are", record.toXmlString() });
    }

    const auto kept = unsavedChangesFolder;
    auto texts = std::make_shared<std::vector<juce::String>>();
    auto written = std::make_shared<std::vector<std::atomic<bool>>> (records.size());

    for (const auto& r : records)
        texts->push_back (r.text);

    // Beside the preferences, not in the folder that may be held; on a thread of its own with a
    // bound of its own: the database's disk calls have only the grace period by now.
    bool finished = false;

    if (kept != juce::File() && ! records.empty())
    {
        PresetDiskWorker worker (0);
        std::shared_ptr<std::atomic<bool>> ended;
        finished = worker.RunWithin ([kept, texts, written]
        {
            if (kept.createDirectory().wasOk())
                for (size_t i = 0; i < texts->size(); ++i)
                    (*written)[i] = (*texts)[i].isNotEmpty()
                                    && olvane::platform::writeFileAtomically (kept.getChildFile (juce::Uuid().toString() + ".lists"), (*texts)[i]);
        }, keptListsWriteBoundMs, [] { return false; }, ended);
    }

    for (size_t i = 0; i < records.size(); ++i)
    {
        if (finished && (*written)[i].load())
            juce::Logger::writeToLog ("PresetDB - " + records[i].what + " when the database ended; " + records[i].they
                                      + " kept and merged into it at the next start");
        else
            juce::Logger::writeToLog ("PresetDB - " + records[i].what + " when the database ended, and could not be kept; "
                                      + records[i].they + " not saved");
    }
}

bool PresetDB::landKeptLists()
{
    juce::uint32 generation = 0;
    juce::File folder;

    {
        const juce::ScopedLock sl (lock);

        if (unsavedChangesFolder == juce::File() || (keptListsLanded && keptListsGeneration == folderGeneration))
            return false;

        generation = folderGeneration;
        folder = juce::File (GetUserPresetFolder());
    }

    struct Landing
    {
        juce::StringArray damaged, damagedCollections, elsewhere;
        int merged = 0;
        bool waits = false;
        std::vector<std::pair<juce::File, juce::MemoryBlock>> collections;   // the collection files written
    };

    auto landing = std::make_shared<Landing>();
    const auto lockDeadline = FolderWriteLock::Clock::now() + std::chrono::milliseconds (keptListsLockWaitMs);

    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();

    const auto finished = onDisk ([landing, ticket, kept = unsavedChangesFolder, folder, lockDeadline,
                                   isDefault = folder == juce::File (GetDefaultUserPresetFolder())] (const DiskHook& reach)
    {
        if (! kept.isDirectory())
            return;

        struct Entry { juce::File file; juce::int64 taken = 0; juce::ValueTree lists; juce::StringArray favourites, recents; };
        struct CollectionEntry { juce::File file; juce::int64 taken = 0; PresetCollection ours; juce::ValueTree base; };
        std::vector<Entry> entries;
        std::map<juce::String, std::vector<CollectionEntry>> collectionEntries;   // by collection file name
        auto records = kept.findChildFiles (juce::File::findFiles, false, "*.lists");
        records.sort();

        for (int i = 0; i < juce::jmin (records.size(), keptListsMostPerRead); ++i)
        {
            // Bytes from the disk: a bounded read, a shallow well-formed record, and entries
            // rebuilt from their known text properties only.
            juce::MemoryBlock bytes;
            const auto record = ReadWholeFile (records[i], bytes, keptListsMaxBytes) ? parseKeptLists (bytes) : juce::ValueTree();

            if (! record.isValid())
            {
                landing->damaged.add (records[i].getFileName());
                records[i].deleteFile();
                continue;
            }

            // Only into the folder it was taken for, which must be the one in use now.
            if (FileFromPath (record.getProperty ("folder").toString()) != folder)
            {
                landing->elsewhere.add (record.getProperty ("folder").toString());
                continue;
            }

            const auto taken = record.getProperty ("taken").toString().getLargeIntValue();

            if (const auto part = record.getChildWithName ("Collection"); part.isValid())
            {
                CollectionEntry c { records[i], taken, {}, {} };
                juce::String name;

                if (! readKeptCollection (part, name, c.ours, c.base))
                {
                    landing->damagedCollections.add (records[i].getFileName());
                    records[i].deleteFile();
                    continue;
                }

                collectionEntries[name].push_back (std::move (c));
                continue;
            }

            entries.push_back ({ records[i], taken,
                                 mergeListsFiles (juce::ValueTree ("Stuff"), record.getChildWithName ("Stuff"), {}, {}),
                                 keptListsIds (record, "baseFavourites"), keptListsIds (record, "baseRecents") });
        }

        // Each kept collection file under the folder's lock and in turn, merged as another copy's
        // write would be, the earliest first.
        for (auto& [name, sets] : collectionEntries)
        {
            std::stable_sort (sets.begin(), sets.end(), [] (const auto& a, const auto& b) { return a.taken < b.taken; });
            const auto file = folder.getChildFile (name);
            juce::MemoryBlock merged;

            const auto result = PresetWriteOrder::ReplaceInTurnLocked (*ticket, file, folder, lockDeadline, [&]() -> const juce::MemoryBlock*
            {
                juce::MemoryBlock disk;

                if (! ReadWholeFile (file, disk) && file.exists())
                    return nullptr;

                for (const auto& c : sets)
                    disk = mergeKeptCollection (c.ours, c.base, disk);

                merged = disk;
                return &merged;
            }, reach, nullptr, isDefault);

            if (result == PresetWriteOrder::Locked::written)
            {
                for (const auto& c : sets)
                    c.file.deleteFile();

                landing->collections.emplace_back (file, merged);
            }
            else
            {
                landing->waits = true;
            }
        }

        if (entries.empty())
            return;

        std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.taken < b.taken; });

        // Under the folder's lock and in turn, as any write of the file: each kept set of lists
        // is merged with what the file holds as another copy's write would be.
        const auto file = folder.getChildFile (listsFileName);
        juce::MemoryBlock merged;

        const auto result = PresetWriteOrder::ReplaceInTurnLocked (*ticket, file, folder, lockDeadline, [&]() -> const juce::MemoryBlock*
        {
            juce::MemoryBlock disk;

            // A file that is there but does not read is never written over.
            if (! ReadWholeFile (file, disk) && file.exists())
                return nullptr;

            auto lists = parseListsFile (disk);

            for (const auto& e : entries)
                lists = mergeListsFiles (e.lists, lists, e.favourites, e.recents);

            merged = listsFileBytes (lists);
            return &merged;
        }, reach, nullptr, isDefault);

        if (result == PresetWriteOrder::Locked::written)
        {
            for (const auto& e : entries)
                e.file.deleteFile();

            landing->merged = (int) entries.size();
        }
        else
        {
            landing->waits = true;
        }
    });

    const auto file = folder.getChildFile (listsFileName).getFullPathName();
    const auto notYet = "PresetDB - the changes kept when the last session ended could not all be merged into "
                        + folder.getFullPathName() + " yet; they stay kept";

    // Given up on (the database ends): the merge never lands afterwards, and what it read stays
    // kept. The job still owns what it found.
    if (! finished)
    {
        PresetWriteOrder::Abandon (*ticket);
        juce::Logger::writeToLog (notYet);
        return false;
    }

    for (const auto& name : landing->damaged)
        juce::Logger::writeToLog ("PresetDB - kept favourites and recents were damaged and are dropped: " + name);

    for (const auto& other : landing->elsewhere)
        juce::Logger::writeToLog ("PresetDB - kept favourites and recents belong to another preset folder; they wait for it: " + other);

    for (const auto& name : landing->damagedCollections)
        juce::Logger::writeToLog ("PresetDB - a kept collection file was damaged and is dropped: " + name);

    if (landing->merged > 0)
        juce::Logger::writeToLog ("PresetDB - the favourites and recents kept when the last session ended are merged into " + file);

    bool treesChanged = false;

    for (const auto& [collectionFile, bytes] : landing->collections)
    {
        juce::Logger::writeToLog ("PresetDB - the changes kept when the last session ended are merged into " + collectionFile.getFullPathName());
        treesChanged = takeLandedCollection (collectionFile.getFullPathName(), bytes, generation) || treesChanged;
    }

    if (landing->waits)
    {
        juce::Logger::writeToLog (notYet);
        return treesChanged;
    }

    const juce::ScopedLock sl (lock);

    if (generation == folderGeneration)
    {
        keptListsLanded = true;
        keptListsGeneration = generation;
    }

    return treesChanged;
}
