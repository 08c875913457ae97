// Edits made on the user's behalf: saved and deleted presets and categories, factory restores.
#include "framework/presets/PresetDB.h"

#include "framework/presets/PresetFiles.h"
#include "services/Events.h"

using namespace olvane::presets;

namespace
{
juce::String boolText (bool b)   { return b ? "true" : "false"; }

/** The stored form of a file's modification time. */
juce::String fileDate (const juce::File& file)
{
    return StoredFileDate (file.getLastModificationTime());
}

/** The child of a category node with that type, or an invalid tree; a name that is no
    identifier finds nothing. */
juce::ValueTree childOfType (const juce::ValueTree& category, const juce::String& type)
{
    return type.isNotEmpty() ? category.getChildWithName (type) : juce::ValueTree();
}
} // namespace

//==============================================================================
bool PresetDB::AddOrUpdatePreset (PresetInfo& record)
{
    // The file's details are read by a bounded disk call before the lock is taken.
    struct Details { juce::String date; bool isFactoryFile = false, hasCounterpart = false; };
    const auto file = FileFromPath (record.location);
    // The results live in a shared block and everything else is captured by value, because the
    // call may give up waiting while the lambda still runs. A late disk answer then writes into
    // memory the lambda keeps alive, not into a stack frame that has gone. The later disk calls
    // here follow the same pattern.
    auto details = std::make_shared<Details>();

    if (! onDisk ([factory = FactoryFolder(), file, location = record.location, details] (const DiskHook& reach)
                  {
                      reach (file);
                      details->date = fileDate (file);
                      details->isFactoryFile = IsFactoryPresetLocation (location);
                      details->hasCounterpart = HasFactoryCounterpart (factory, location);
                  }))
    {
        juce::Logger::writeToLog ("PresetDB::AddOrUpdatePreset - the disk did not answer in time; " + record.location
                                  + " is listed by a later scan");
        return false;
    }

    if (GetCollectionIndex (record.collection) < 0)
        AddCollection (record.collection);

    // The date read from disk goes into the node, so a failed disk call above returns before the
    // tree is touched.
    if (! recordNode (record, details->date))
        return false;

    // A preset counts as an edited factory preset when its own file lies outside the factory
    // folder but a factory file corresponds to it. A factory file itself, or a user preset with no
    // counterpart, gives false.
    record.isEditedFactoryPreset = ! details->isFactoryFile && details->hasCounterpart;
    return true;
}

// Lists a preset whose file has just been written. Unlike AddOrUpdatePreset it makes no disk call
// of its own: the current time stands in for the file's modification time, and the record's edited
// flag is left as the caller set it.
bool PresetDB::RecordWrittenPreset (PresetInfo& record)
{
    // The write made the collection's folder: only the record is added.
    if (GetCollectionIndex (record.collection) < 0)
        addCollection (record.collection, false, false);

    // A file check may find the new file otherwise.
    ++checksStale;

    // Taken after the write ended, so the scanner finds the file no newer than its node.
    return recordNode (record, StoredFileDate (juce::Time::getCurrentTime()));
}

// Creates or refreshes the tree node for a record, holding the lock for both the lookup and the
// change so that no other holder of it sees a half-filled node. Returns false when the category
// cannot be had or when neither the location nor the name gives a node type.
bool PresetDB::recordNode (PresetInfo& record, const juce::String& date)
{
    // A node's type is its file name without the extension: a location ending in Bright/Bell.ext
    // is looked up as "Bell". DeleteCategory and RemoveFactoryPresetsFromCollection rebuild user
    // file paths from this type, so the two must stay in step.
    const auto nodeType = FileFromPath (record.location).getFileNameWithoutExtension();
    const juce::ScopedLock sl (lock);

    const auto collection = GetCollectionIndex (record.collection);
    const auto category = GetCategoryIndex (collection, record.category, true);

    if (category < 0)
        return false;

    auto categoryTree = categoryNode (collection, category);
    auto node = childOfType (categoryTree, nodeType);

    // The second lookup finds a node stored under the preset's name, so that it is updated in
    // place and no duplicate is added beside it.
    if (! node.isValid())
        node = childOfType (categoryTree, record.name);

    // Decided before a node is made, since after that the node is valid either way and could no
    // longer tell the append below whether it is needed.
    const auto isNew = ! node.isValid();

    if (isNew)
    {
        // The same order of choice as in the lookup, so the next call for this record finds the
        // node made here.
        const auto newType = nodeType.isNotEmpty() ? nodeType : record.name;

        if (newType.isEmpty())
            return false;

        // The new node stays detached until its properties are set; the append at the end
        // publishes it complete.
        node = juce::ValueTree (newType);
    }

    node.setProperty ("presetType", record.presetType, nullptr);
    node.setProperty ("optionalKeywords", record.keywords, nullptr);
    node.setProperty ("id", record.presetID, nullptr);
    node.setProperty ("preset_File_Version", 1, nullptr);
    node.setProperty ("displayName", record.displayName, nullptr);
    node.setProperty ("isfactorypreset", false, nullptr);
    // Saving a preset brings it back if it was hidden by an earlier delete. The record's flag
    // below is cleared to agree with the node.
    node.removeProperty ("bFakeDeleted", nullptr);

    record.isDeletedFactoryPreset = false;

    node.setProperty ("location", record.location, nullptr);
    // Location and date belong together: the date must be that of the file the location names,
    // because a scan compares it with the file to decide whether the node is out of date.
    node.setProperty ("file_date", date, nullptr);

    if (isNew)
        categoryTree.appendChild (node, nullptr);

    return true;
}

// Queues an edit on a worker thread and returns without waiting. The edit gets the database
// itself, and changes are announced once it has run, so callers need not announce them.
void PresetDB::StartEdit (std::function<void (PresetDB&)> edit)
{
    // The worker is made on the first edit and reused by later ones.
    if (editor == nullptr)
        editor = std::make_unique<olvane::platform::SerialWorker> ("Preset Editor");

    // Raised before posting, so an edit still in the queue already counts as under way. The task
    // lowers it after announcing, so whoever reads zero knows the announcement has been made too.
    ++editsUnderWay;

    // The destructor ends the editor before the database goes: the task never outlives it.
    editor->post ([this, edit = std::move (edit)]
    {
        edit (*this);
        announceChanges();
        --editsUnderWay;
    });
}

//==============================================================================
bool PresetDB::DeletePreset (PresetInfo& record, bool sendUpdate, std::shared_ptr<PresetWriteOrder::Ticket> turn)
{
    juce::Logger::writeToLog (" PresetDB::DeletePreset - enter for " + record.location + " for collection "
                              + record.collection + " category = " + record.category);

    juce::ValueTree node;
    NodeView view;
    juce::String counterpart;
    bool applied = false;   // whether the disk did its part: the file is gone or stays by design

    // The edit runs in three steps: find the node, do the disk work with the lock released, then
    // change the tree. The steps hand their results on through the locals captured by reference
    // above.
    const auto ok = editOffLock ([&]
    {
        const auto collection = GetCollectionIndex (record.collection);
        const auto category = GetCategoryIndex (collection, record.category, false);
        const auto preset = GetPresetIndexByID (collection, category, record.presetID);
        node = categoryNode (collection, category).getChild (preset);
        // An id that is not found ends in an invalid node, which stops the delete before the disk
        // is asked for anything.
        return node.isValid() && readNode (collection, category, preset, view);
    },
    [&]
    {
        struct Checked { PresetInfo record; juce::String counterpart; bool isFactoryFile = false; };
        auto checked = std::make_shared<Checked>();
        checked->record = storedRecord (view);

        // Only the node's own file: a display-name fallback could name another preset's file.
        if (! onDisk ([factory = FactoryFolder(), checked, view, extension = presetFileExtension] (const DiskHook& reach)
                      {
                          checkOnDisk (reach, factory, view, extension, checked->record);
                          checked->isFactoryFile = IsFactoryPresetLocation (view.location);
                          // A factory file is its own counterpart and an edited copy gets the path
                          // of the factory file it replaced, while a preset of the user's own gets
                          // an empty string. Whether this is empty later decides between hiding
                          // the node and removing it.
                          checked->counterpart = checked->isFactoryFile ? view.location : GetFactoryCounterpartPath (factory, view.location);
                      }))
            return false;

        // A factory file never goes; an edited copy or a user preset does.
        std::vector<bool> gone, kept;
        const auto finished = checked->isFactoryFile || deleteOnDisk ({ view.location }, gone, turn, &kept);
        // With a factory file no delete is tried, so kept stays empty and the result is true. With
        // a user file it is true if the call finished and the file was not kept, or if the file is
        // known to be gone even though the call did not finish. A file kept because it was written
        // later gives false.
        applied = (finished && (kept.empty() || ! kept.front())) || (! gone.empty() && gone.front());

        // The caller's record is overwritten only once the delete has taken effect; until then it
        // still describes the preset as it was passed in.
        if (applied)
        {
            counterpart = checked->counterpart;
            record = checked->record;
            record.location = counterpart.isNotEmpty() ? counterpart : view.location;
        }

        return finished;
    },
    [&]
    {
        if (! applied)
            return;

        // A scan may have replaced the node meanwhile; its successor kept the id.
        if (! node.getParent().isValid())
        {
            const auto c = GetCollectionIndex (record.collection);
            const auto k = GetCategoryIndex (c, record.category, false);
            node = categoryNode (c, k).getChild (GetPresetIndexByID (c, k, record.presetID));
        }

        // A preset with a factory file behind it is hidden by a flag, not removed, so that it can
        // be restored later. For example, deleting an edited copy removes the copy's file and
        // leaves its node marked.
        if (counterpart.isNotEmpty())
        {
            if (node.isValid())
                node.setProperty ("bFakeDeleted", true, nullptr);

            record.isDeletedFactoryPreset = true;
        }
        else if (node.isValid())
        {
            node.getParent().removeChild (node, nullptr);
        }
    });

    // Tests applied and not ok: a file can be gone although the disk call did not finish, and
    // listeners must still hear of it.
    if (applied && sendUpdate)
        announceChanges();

    juce::Logger::writeToLog (" PresetDB::DeletePreset finished result=" + boolText (ok));
    return ok;
}

// Deletes the user files of a category, then hides the nodes that have a factory file and removes
// the rest. Returns true only if the category was found and the disk calls finished; after false
// some presets may already be gone.
bool PresetDB::DeleteCategory (int collection, int category, std::shared_ptr<PresetWriteOrder::Ticket> turn)
{
    // settled means that the disk work for this entry is decided and its node may be changed;
    // target is the factory file the node will then stand for, or empty if there is none.
    struct Entry { juce::ValueTree node; juce::String path, target; bool settled = false; };
    juce::Array<Entry> entries;
    juce::ValueTree categoryTree;
    bool found = false, answered = false;

    // The result is not used here because found and answered tell the two failures apart: no such
    // category, or a disk that did not answer.
    editOffLock ([&]
    {
        categoryTree = categoryNode (collection, category);
        found = categoryTree.isValid();

        if (! found)
            return false;

        const auto folder = FileFromPath (GetCategoryUserFolder (collection, category));

        for (int p = categoryTree.getNumChildren(); --p >= 0;)
        {
            const auto node = categoryTree.getChild (p);
            // The path is built from the node type, not from the stored location, so it names the
            // user file even where the node points at a factory file.
            entries.add ({ node, SafeChild (folder, node.getType().toString() + presetFileExtension).getFullPathName(), {} });
        }

        return true;
    },
    [&]
    {
        // The disk call gets the paths and gives back, per entry, the factory file a node stands
        // for from now on and the user file to delete.
        auto paths = std::make_shared<juce::StringArray>();
        auto targets = std::make_shared<juce::StringArray>();
        auto deletable = std::make_shared<juce::StringArray>();

        for (const auto& e : entries)
            paths->add (e.path);

        if (! onDisk ([factory = FactoryFolder(), paths, targets, deletable] (const DiskHook& reach)
                      {
                          for (const auto& path : *paths)
                          {
                              // Both strings are added for each path, even when empty, so that
                              // index i means the same preset in paths, targets, deletable and
                              // entries.
                              juce::String target, toDelete;

                              if (path.isNotEmpty())
                              {
                                  reach (FileFromPath (path));
                                  const auto isFactoryFile = IsFactoryPresetLocation (path);
                                  target = isFactoryFile ? path : GetFactoryCounterpartPath (factory, path);

                                  // A factory path with no file behind it is dropped; the node is
                                  // then removed like a user preset's, since a hidden node would
                                  // have nothing to restore.
                                  if (! FileFromPath (target).existsAsFile())
                                      target.clear();

                                  if (! isFactoryFile)
                                      toDelete = path;
                              }

                              targets->add (target);
                              deletable->add (toDelete);
                          }
                      }))
            return false;

        // In the turn taken at the user's answer: a file saved after it stays, and so does its node.
        std::vector<bool> gone, kept;
        answered = deleteOnDisk (*deletable, gone, turn, &kept);

        for (int i = 0; i < entries.size(); ++i)
        {
            auto& e = entries.getReference (i);
            e.target = (*targets)[i];
            // If the call finished, an entry is settled unless its file was kept, which includes
            // entries with nothing to delete. If it did not finish, gone true still settles the
            // entry, while gone false leaves its node alone. Both vectors are indexed unchecked,
            // so deleteOnDisk must give one flag per path even when it fails.
            e.settled = (answered && ! kept[(size_t) i]) || gone[(size_t) i];
        }

        return answered;
    },
    [&]
    {
        for (auto& e : entries)
        {
            // A node that no longer hangs under this category was moved or replaced while the lock
            // was released, so it is left alone.
            if (! e.settled || e.node.getParent() != categoryTree)
                continue;

            // A hidden node remains a child, so a category holding even one of them does not count
            // as empty below and stays in the tree. The location moves to the factory file because
            // the user copy it may have named is gone.
            if (e.target.isNotEmpty())
            {
                e.node.setProperty ("bFakeDeleted", true, nullptr);
                e.node.setProperty ("location", e.target, nullptr);
            }
            else
            {
                categoryTree.removeChild (e.node, nullptr);
            }
        }

        // The folder stays on disk; only the emptied node goes.
        if (answered && categoryTree.getNumChildren() == 0)
            categoryTree.getParent().removeChild (categoryTree, nullptr);
    });

    if (! found)
        return false;

    // Announced even if the disk did not finish, because entries settled before that have already
    // changed the tree.
    announceChanges();

    if (! answered)
        juce::Logger::writeToLog ("PresetDB::DeleteCategory - the disk did not answer in time; the category is not deleted");

    return answered;
}

// Takes the nodes that stand for factory files out of one collection, along with categories left
// empty. It edits the tree alone and deletes no file. Returns false, with nothing removed, if the
// collection cannot be had or the disk does not answer.
bool PresetDB::RemoveFactoryPresetsFromCollection (const juce::String& name)
{
    struct Entry { juce::ValueTree node; juce::String location, userPath; };
    juce::Array<Entry> entries;
    juce::ValueTree tree;
    std::vector<bool> factory;

    const auto collection = FindOrAddCollectionFolder (name);

    const auto ok = editOffLock ([&]
    {
        if (! juce::isPositiveAndBelow (collection, collections.size()))
            return false;

        // A ValueTree is a handle to shared data, so removals through this copy in the last step
        // change the database's own collection.
        tree = collections.getReference (collection).tree;

        for (int k = tree.getNumChildren(); --k >= 0;)
        {
            const auto folder = FileFromPath (GetCategoryUserFolder (collection, k));

            for (const auto& node : tree.getChild (k))
                entries.add ({ node, node.getProperty ("location").toString(),
                               SafeChild (folder, node.getType().toString() + presetFileExtension).getFullPathName() });
        }

        return true;
    },
    [&]
    {
        auto places = std::make_shared<std::vector<std::pair<juce::String, juce::String>>>();
        auto isFactory = std::make_shared<std::vector<bool>>();

        for (const auto& e : entries)
            places->push_back ({ e.location, e.userPath });

        if (! onDisk ([factory = FactoryFolder(), places, isFactory] (const DiskHook& reach)
                      {
                          for (const auto& [stored, userPath] : *places)
                          {
                              // The stored location decides when there is one. Without it, a node
                              // whose user file is missing is judged by its factory counterpart,
                              // while one whose user file exists keeps the empty location.
                              auto location = stored;

                              if (location.isEmpty())
                              {
                                  reach (FileFromPath (userPath));

                                  if (! FileFromPath (userPath).existsAsFile())
                                      location = GetFactoryCounterpartPath (factory, userPath);
                              }
                              else
                              {
                                  reach (FileFromPath (location));
                              }

                              isFactory->push_back (IsFactoryPresetLocation (location));
                          }
                      }))
            return false;

        // Copied only after a full answer. On a timeout the vector stays empty, and the size check
        // in the last step sees 0 flags against the number of entries.
        factory = *isFactory;
        return true;
    },
    [&]
    {
        // Nothing is removed unless every node was looked at.
        if (factory.size() != (size_t) entries.size())
            return;

        // The loop runs over the collected entries, not over the tree, so removing a node does not
        // shift the ones still to come. A node without a parent has already left the tree.
        for (int i = 0; i < entries.size(); ++i)
            if (const auto& e = entries.getReference (i); factory[(size_t) i] && e.node.getParent().isValid())
                e.node.getParent().removeChild (e.node, nullptr);

        // Counts down because a removal shifts the categories after it. With categories 0 and 2 of
        // three empty, it removes 2, passes 1, then removes 0, and skips none.
        for (int k = tree.getNumChildren(); --k >= 0;)
            if (tree.getChild (k).getNumChildren() == 0)
                tree.removeChild (k, nullptr);
    });

    if (! ok)
        juce::Logger::writeToLog ("PresetDB::RemoveFactoryPresetsFromCollection - nothing removed from " + name.quoted());

    return ok;
}

//==============================================================================
bool PresetDB::RestoreFactoryPreset (PresetInfo& record, std::shared_ptr<PresetWriteOrder::Ticket> turn)
{
    if (record.location.isEmpty())
        return false;

    const auto userFile = FileFromPath (record.location);
    // The last three parts of the user path are carried over to the factory folder: a file at
    // Keys/Bright/Bell.ext is matched with Keys/Bright/Bell.ext there. This relies on presets
    // lying exactly two folders deep, collection then category.
    const auto factoryFile = SafeChild (SafeChild (SafeChild (juce::File (GetFactoryPresetFolder()),
                                                              userFile.getParentDirectory().getParentDirectory().getFileName()),
                                                    userFile.getParentDirectory().getFileName()),
                                        userFile.getFileName());

    // The display name is read in the same disk call as the checks, so the record can be filled in
    // later without going back to the disk.
    struct Checked { bool exists = false, isFactoryFile = false, hasFactoryFile = false; juce::String displayName; };
    auto checked = std::make_shared<Checked>();

    if (! onDisk ([userFile, location = record.location, factoryFile, checked] (const DiskHook& reach)
                  {
                      reach (userFile);
                      checked->exists = userFile.exists();
                      checked->isFactoryFile = IsFactoryPresetLocation (location);
                      reach (factoryFile);
                      checked->hasFactoryFile = factoryFile.existsAsFile();

                      if (checked->hasFactoryFile)
                          checked->displayName = ReadPresetDisplayName (factoryFile);
                  }))
    {
        juce::Logger::writeToLog ("PresetDB::RestoreFactoryPreset - the disk did not answer in time: " + record.location);
        return false;
    }

    if (! checked->exists)
        return false;

    // Restoring deletes the file the record names, which must never be a factory file.
    if (checked->isFactoryFile)
    {
        juce::Logger::writeToLog ("PresetDB::RestoreFactoryPreset - not an edited copy: " + record.location);
        return false;
    }

    // Without a factory file nothing is deleted, and the record goes on unchanged to be listed
    // again below.
    if (checked->hasFactoryFile)
    {
        std::vector<bool> gone, kept;
        const auto finished = deleteOnDisk ({ record.location }, gone, turn, &kept);

        // A kept file was saved after the restore was asked for. The newer save wins, and neither
        // the record nor the tree is changed.
        if (kept.front())
        {
            juce::Logger::writeToLog ("PresetDB::RestoreFactoryPreset - written since the restore was asked for: " + record.location);
            return false;
        }

        if (! gone.front())
        {
            if (! finished)
            {
                juce::Logger::writeToLog ("PresetDB::RestoreFactoryPreset - the disk did not answer in time: " + record.location);
                return false;
            }

            juce::Logger::writeToLog ("Failed to restore factory preset by deleting file " + userFile.getFullPathName());
        }

        record.displayName = checked->displayName;
        record.name = record.displayName;
        // The record now points at the factory file, which has the same file name as the deleted
        // copy, so recordNode finds the old node by that name and updates it in place.
        record.location = factoryFile.getFullPathName();
        record.isEditedFactoryPreset = false;
        record.isDeletedFactoryPreset = false;
    }

    return AddOrUpdatePreset (record);
}

// Asks the scanner thread to end and waits for a limited time. Returns true if none was running or
// it ended in time, and false if it is still running when the wait is over.
bool PresetDB::stopRunningScanner()
{
    if (! IsScanning())
        return true;

    // Asked, never killed: a thread killed mid-write would leave a collection file half written
    // or the database lock held for good.
    signalThreadShouldExit();
    const auto stopped = waitForThreadToExit (scannerStopTimeoutMs.load());
    juce::Logger::writeToLog ("PresetDB::ImportCollection thread was running - stopping stopped result:" + boolText (stopped));
    return stopped;
}

// Puts a collection's edited and deleted factory presets back to their factory files; presets
// without a factory counterpart are left as they are. Pass manageScanner as false when the caller
// stops and starts the scanner itself, as RestoreAllFromFactory does around its loop.
bool PresetDB::RestoreCollectionFromFactory (const juce::String& name, bool manageScanner,
                                             std::shared_ptr<PresetWriteOrder::Ticket> turn)
{
    juce::Logger::writeToLog ("PresetDB::RestoreCollectionFromFactory(" + name + ")");

    if (manageScanner)
        stopRunningScanner();

    struct Entry { juce::ValueTree node; juce::String id, nodeLocation, factoryPath, date; bool restore = false; };
    juce::Array<Entry> entries;

    const auto ok = editOffLock ([&]
    {
        // An unknown name leaves entries empty and is no error: the later steps then have nothing
        // to work on.
        const auto collection = GetCollectionIndex (name);

        if (collection >= 0)
            for (const auto& categoryTree : collections.getReference (collection).tree)
                for (int p = categoryTree.getNumChildren(); --p >= 0;)
                {
                    const auto node = categoryTree.getChild (p);
                    entries.add ({ node, node.getProperty ("id").toString(), node.getProperty ("location").toString(), {}, {} });
                }

        return true;
    },
    [&]
    {
        juce::StringArray ids;

        for (const auto& e : entries)
            ids.add (e.id);

        std::vector<bool> found;
        bool answered = false;
        // Looked up in one call for all ids; records and found follow the order of ids, and so
        // that of entries.
        const auto records = findPresetsByID (ids, found, &answered);

        if (! answered)
            return false;

        // The disk call gets each found preset's places and gives back the factory file it is
        // restored to, that file's date and the edited copy to delete.
        struct Place { juce::String location, nodeLocation, factoryPath, date, toDelete; bool deleted = false, restore = false; };
        auto places = std::make_shared<std::vector<Place>>();

        // An id that was not found still gets a place, with an empty location, to keep the indexes
        // aligned. The disk lambda skips it through wanted, so its restore flag stays false.
        for (int i = 0; i < entries.size(); ++i)
            places->push_back ({ found[(size_t) i] ? records[(size_t) i].location : juce::String(), entries[i].nodeLocation,
                                 {}, {}, {}, found[(size_t) i] && records[(size_t) i].isDeletedFactoryPreset });

        auto wanted = std::make_shared<std::vector<bool>> (found);

        if (! onDisk ([factory = FactoryFolder(), places, wanted] (const DiskHook& reach)
                      {
                          for (size_t i = 0; i < places->size(); ++i)
                          {
                              auto& p = (*places)[i];

                              if (! (*wanted)[i])
                                  continue;

                              reach (FileFromPath (p.location));
                              const auto isFactoryFile = IsFactoryPresetLocation (p.location);

                              // A factory file that is not marked deleted is already in its
                              // factory state.
                              if (isFactoryFile && ! p.deleted)
                                  continue;

                              p.factoryPath = GetFactoryCounterpartPath (factory, p.location);

                              // A deleted copy whose preset name differs from its file name resolves to no
                              // file at all; the node's own path still names the factory file it stood for.
                              if (p.factoryPath.isEmpty() && ! FileFromPath (p.location).existsAsFile())
                                  p.factoryPath = GetFactoryCounterpartPath (factory, p.nodeLocation);

                              // No factory file corresponds to this preset, so it is the user's
                              // own: restore stays false and nothing is put down for deletion.
                              if (p.factoryPath.isEmpty())
                                  continue;

                              // Only an edited copy has a file to remove. A preset marked deleted,
                              // or one that already names the factory file, needs just its node
                              // changed.
                              if (! p.deleted && ! isFactoryFile)
                                  p.toDelete = p.location;

                              // The date comes from the factory file because the node will name
                              // that file from now on; the old copy's date would describe another
                              // file.
                              p.date = fileDate (FileFromPath (p.factoryPath));
                              p.restore = true;
                          }
                      }))
            return false;

        juce::StringArray deletable;

        // Empty strings are added as well, so that gone and kept can be read with the same index
        // as places.
        for (const auto& p : *places)
            deletable.add (p.toDelete);

        std::vector<bool> gone, kept;
        const auto finished = deleteOnDisk (deletable, gone, turn, &kept);

        for (int i = 0; i < entries.size(); ++i)
        {
            const auto& p = (*places)[(size_t) i];
            auto& e = entries.getReference (i);
            e.factoryPath = p.factoryPath;
            e.date = p.date;
            // An edited copy is restored only if its file is dealt with: finished and not kept, or
            // known to be gone. If it was saved again after the request, kept is true and the node
            // goes on naming the user's file.
            e.restore = p.restore && ((finished && ! kept[(size_t) i]) || gone[(size_t) i]);
        }

        return finished;
    },
    [&]
    {
        for (auto& e : entries)
        {
            // A node that has lost its parent was replaced while the lock was released; changing
            // it would have no effect on the tree.
            if (! e.restore || ! e.node.getParent().isValid())
                continue;

            e.node.setProperty ("isfactorypreset", false, nullptr);
            e.node.removeProperty ("bFakeDeleted", nullptr);
            e.node.setProperty ("location", e.factoryPath, nullptr);
            e.node.setProperty ("file_date", e.date, nullptr);
        }
    });

    if (! ok)
        juce::Logger::writeToLog ("PresetDB::RestoreCollectionFromFactory - the disk did not answer in time; " + name.quoted()
                                  + " is not wholly restored");

    // Also when no collection had that name: a scanner stopped above must not stay stopped.
    if (manageScanner)
        startScannerIfStarted();

    return ok;
}

// Restores the collections one by one under a single scanner stop and start, so no scan is started
// between two of them. They share one turn, so each delete is ordered by the moment the user
// asked, not by when its collection is reached.
void PresetDB::RestoreAllFromFactory (std::shared_ptr<PresetWriteOrder::Ticket> turn)
{
    juce::Logger::writeToLog ("PresetDB::RestoreAllFromFactory()");
    stopRunningScanner();

    for (int c = GetNumCollections(); --c >= 0;)
        RestoreCollectionFromFactory (GetCollectionName (c), false, turn);

    startScannerIfStarted();
}
