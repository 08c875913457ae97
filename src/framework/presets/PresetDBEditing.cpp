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

void deleteIfFile (const juce::String& path)
{
    if (const auto file = FileFromPath (path); file != juce::File() && file.existsAsFile())
        file.deleteFile();
}

/** The child of a category node with that type, or an invalid tree; a name that is no
    identifier finds nothing. */
juce::ValueTree childOfType (const juce::ValueTree& category, const juce::String& type)
{
    return type.isNotEmpty() ? category.getChildWithName (type) : juce::ValueTree();
}
} // namespace

//==============================================================================
void PresetDB::AddOrUpdatePreset (PresetInfo& record)
{
    // Everything that touches the disk is settled before the lock is taken.
    const auto file = FileFromPath (record.location);
    const auto date = fileDate (file);
    const auto isFactoryFile = IsFactoryPresetLocation (record.location);
    const auto hasCounterpart = HasFactoryCounterpart (record.location);
    const auto nodeType = file.getFileNameWithoutExtension();

    if (GetCollectionIndex (record.collection) < 0)
        AddCollection (record.collection);

    const juce::ScopedLock sl (lock);

    const auto collection = GetCollectionIndex (record.collection);
    const auto category = GetCategoryIndex (collection, record.category, true);

    if (category < 0)
        return;

    auto categoryTree = categoryNode (collection, category);
    auto node = childOfType (categoryTree, nodeType);

    if (! node.isValid())
        node = childOfType (categoryTree, record.name);

    const auto isNew = ! node.isValid();

    if (isNew)
    {
        const auto newType = nodeType.isNotEmpty() ? nodeType : record.name;

        if (newType.isEmpty())
            return;

        node = juce::ValueTree (newType);
    }

    node.setProperty ("presetType", record.presetType, nullptr);
    node.setProperty ("optionalKeywords", record.keywords, nullptr);
    node.setProperty ("id", record.presetID, nullptr);
    node.setProperty ("preset_File_Version", 1, nullptr);
    node.setProperty ("displayName", record.displayName, nullptr);
    node.setProperty ("isfactorypreset", false, nullptr);
    node.removeProperty ("bFakeDeleted", nullptr);

    record.isDeletedFactoryPreset = false;
    record.isEditedFactoryPreset = ! isFactoryFile && hasCounterpart;

    node.setProperty ("location", record.location, nullptr);
    node.setProperty ("file_date", date, nullptr);

    if (isNew)
        categoryTree.appendChild (node, nullptr);
}

//==============================================================================
bool PresetDB::DeletePreset (PresetInfo& record, bool sendUpdate)
{
    juce::Logger::writeToLog (" PresetDB::DeletePreset - enter for " + record.location + " for collection "
                              + record.collection + " category = " + record.category);

    juce::ValueTree node;
    NodeView view;
    juce::String counterpart;
    bool isFactoryFile = false;

    const auto found = editOffLock ([&]
    {
        const auto collection = GetCollectionIndex (record.collection);
        const auto category = GetCategoryIndex (collection, record.category, false);
        const auto preset = GetPresetIndexByID (collection, category, record.presetID);
        node = categoryNode (collection, category).getChild (preset);
        return node.isValid() && readNode (collection, category, preset, view);
    },
    [&]
    {
        // Only the node's own file: a display-name fallback could name another preset's file.
        isFactoryFile = IsFactoryPresetLocation (view.location);
        counterpart = isFactoryFile ? view.location : GetFactoryCounterpartPath (view.location);

        // A factory file never goes; an edited copy or a user preset does.
        if (! isFactoryFile)
            deleteIfFile (view.location);

        record = resolve (view);
        record.location = counterpart.isNotEmpty() ? counterpart : view.location;
    },
    [&]
    {
        // A scan may have replaced the node meanwhile; its successor kept the id.
        if (! node.getParent().isValid())
        {
            const auto c = GetCollectionIndex (record.collection);
            const auto k = GetCategoryIndex (c, record.category, false);
            node = categoryNode (c, k).getChild (GetPresetIndexByID (c, k, record.presetID));
        }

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

    if (! found)
    {
        juce::Logger::writeToLog (" PresetDB::DeletePreset finished result=false");
        return false;
    }

    if (sendUpdate)
        sendActionMessage (Events::pdbUpdateEverything);

    juce::Logger::writeToLog (" PresetDB::DeletePreset finished result=true");
    return true;
}

bool PresetDB::DeleteCategory (int collection, int category)
{
    struct Entry { juce::ValueTree node; juce::String path, target; };
    juce::Array<Entry> entries;
    juce::ValueTree categoryTree;

    const auto found = editOffLock ([&]
    {
        categoryTree = categoryNode (collection, category);

        if (! categoryTree.isValid())
            return false;

        const auto folder = FileFromPath (GetCategoryUserFolder (collection, category));

        for (int p = categoryTree.getNumChildren(); --p >= 0;)
        {
            const auto node = categoryTree.getChild (p);
            entries.add ({ node, SafeChild (folder, node.getType().toString() + presetFileExtension).getFullPathName(), {} });
        }

        return true;
    },
    [&]
    {
        for (auto& e : entries)
        {
            if (e.path.isEmpty())
                continue;

            if (IsFactoryPresetLocation (e.path))
            {
                e.target = e.path;
                continue;
            }

            e.target = GetFactoryCounterpartPath (e.path);
            deleteIfFile (e.path);
        }

        for (auto& e : entries)
            if (! FileFromPath (e.target).existsAsFile())
                e.target.clear();
    },
    [&]
    {
        for (auto& e : entries)
        {
            if (e.node.getParent() != categoryTree)
                continue;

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
        if (categoryTree.getNumChildren() == 0)
            categoryTree.getParent().removeChild (categoryTree, nullptr);
    });

    if (! found)
        return false;

    sendActionMessage (Events::pdbUpdateEverything);
    return true;
}

void PresetDB::RemoveFactoryPresetsFromCollection (const juce::String& name)
{
    struct Entry { juce::ValueTree node; juce::String location, userPath; bool factory = false; };
    juce::Array<Entry> entries;
    juce::ValueTree tree;

    const auto collection = FindOrAddCollectionFolder (name);

    editOffLock ([&]
    {
        if (! juce::isPositiveAndBelow (collection, collections.size()))
            return false;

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
        for (auto& e : entries)
        {
            auto location = e.location;

            if (location.isEmpty() && ! FileFromPath (e.userPath).existsAsFile())
                location = GetFactoryCounterpartPath (e.userPath);

            e.factory = IsFactoryPresetLocation (location);
        }
    },
    [&]
    {
        for (auto& e : entries)
            if (e.factory && e.node.getParent().isValid())
                e.node.getParent().removeChild (e.node, nullptr);

        for (int k = tree.getNumChildren(); --k >= 0;)
            if (tree.getChild (k).getNumChildren() == 0)
                tree.removeChild (k, nullptr);
    });
}

//==============================================================================
void PresetDB::RestoreFactoryPreset (PresetInfo& record)
{
    const auto userFile = FileFromPath (record.location);

    if (record.location.isEmpty() || ! userFile.exists())
        return;

    // Restoring deletes the file the record names, which must never be a factory file.
    if (IsFactoryPresetLocation (record.location))
    {
        juce::Logger::writeToLog ("PresetDB::RestoreFactoryPreset - not an edited copy: " + record.location);
        return;
    }

    const auto factoryFile = SafeChild (SafeChild (SafeChild (juce::File (GetFactoryPresetFolder()),
                                                              userFile.getParentDirectory().getParentDirectory().getFileName()),
                                                    userFile.getParentDirectory().getFileName()),
                                        userFile.getFileName());

    if (factoryFile.existsAsFile())
    {
        record.displayName = ReadPresetDisplayName (factoryFile);
        record.name = record.displayName;
        record.location = factoryFile.getFullPathName();
        record.isEditedFactoryPreset = false;
        record.isDeletedFactoryPreset = false;

        if (! userFile.deleteFile())
            juce::Logger::writeToLog ("Failed to restore factory preset by deleting file " + userFile.getFullPathName());
    }

    AddOrUpdatePreset (record);
}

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

void PresetDB::RestoreCollectionFromFactory (const juce::String& name, bool manageScanner)
{
    juce::Logger::writeToLog ("PresetDB::RestoreCollectionFromFactory(" + name + ")");

    if (manageScanner)
        stopRunningScanner();

    struct Entry { juce::ValueTree node; juce::String id, nodeLocation, factoryPath, date; bool restore = false; };
    juce::Array<Entry> entries;

    editOffLock ([&]
    {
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
        for (auto& e : entries)
        {
            PresetInfo found;

            if (! FindPresetByID (e.id, found))
                continue;

            const auto isFactoryFile = IsFactoryPresetLocation (found.location);

            if (isFactoryFile && ! found.isDeletedFactoryPreset)
                continue;

            e.factoryPath = GetFactoryCounterpartPath (found.location);

            // A deleted copy whose preset name differs from its file name resolves to no file at
            // all; the node's own path still names the factory file it stood for.
            if (e.factoryPath.isEmpty() && ! FileFromPath (found.location).existsAsFile())
                e.factoryPath = GetFactoryCounterpartPath (e.nodeLocation);

            if (e.factoryPath.isEmpty())
                continue;

            if (! found.isDeletedFactoryPreset && ! isFactoryFile)
                deleteIfFile (found.location);

            e.date = fileDate (FileFromPath (e.factoryPath));
            e.restore = true;
        }
    },
    [&]
    {
        for (auto& e : entries)
        {
            if (! e.restore || ! e.node.getParent().isValid())
                continue;

            e.node.setProperty ("isfactorypreset", false, nullptr);
            e.node.removeProperty ("bFakeDeleted", nullptr);
            e.node.setProperty ("location", e.factoryPath, nullptr);
            e.node.setProperty ("file_date", e.date, nullptr);
        }
    });

    // Also when no collection had that name: a scanner stopped above must not stay stopped.
    if (manageScanner)
        startScannerIfStarted();
}

void PresetDB::RestoreAllFromFactory()
{
    juce::Logger::writeToLog ("PresetDB::RestoreAllFromFactory()");
    stopRunningScanner();

    for (int c = GetNumCollections(); --c >= 0;)
        RestoreCollectionFromFactory (GetCollectionName (c), false);

    startScannerIfStarted();
}
