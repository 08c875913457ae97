// The "Preset Scanner" thread: brings the collection trees in line with the preset folders.
#include "framework/presets/PresetDB.h"

#include "framework/presets/PresetFiles.h"
#include "services/Events.h"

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
void PresetDB::run()
{
    juce::Logger::writeToLog ("Scanning presets from folder : " + GetUserPresetFolder());

    for (;;)
    {
        ScanPresets();

        while (takeRescanRequest())
            ScanPresets();

        // Also after a stop request: the trees are saved as far as they got.
        Save (true, false);
        LoadFavoritesAndRecents();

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

void PresetDB::ScanPresets()
{
    juce::StringArray queued;

    {
        const juce::ScopedLock sl (lock);
        queued = foldersToScan;
    }

    if (! queued.isEmpty())
    {
        for (int i = queued.size(); --i >= 0;)
        {
            if (threadShouldExit())
                break;

            const auto& entry = queued.getReference (i);
            const auto index = FindOrAddCollectionFolder (LastPathComponent (entry.trimCharactersAtEnd ("/\\")));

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
            sendActionMessage (Events::pdbUpdateEverything);

        return;
    }

    juce::StringArray seenNames;
    scanRoot (juce::File (GetFactoryPresetFolder()), true, seenNames);
    scanRoot (juce::File (GetUserPresetFolder()), false, seenNames);

    if (threadShouldExit())
        return;

    juce::StringArray vanishedFiles;

    {
        const juce::ScopedLock sl (lock);

        for (int i = collections.size(); --i >= 0;)
        {
            if (! seenNames.contains (collections.getReference (i).name))
            {
                vanishedFiles.add (collections.getReference (i).dbFilePath);
                collections.remove (i);
            }
        }
    }

    for (const auto& path : vanishedFiles)
        FileFromPath (path).deleteFile();

    sendActionMessage (Events::pdbUpdateEverything);
}

void PresetDB::scanRoot (const juce::File& root, bool isFactory, juce::StringArray& seenNames)
{
    const auto subFolders = root.findChildFiles (juce::File::findDirectories, false, "*");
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

        if (folder == juce::File() || ! folder.exists())
            continue;

        seenNames.addIfNotAlreadyThere (copy.name);
        ScanCollectionFolder (folder, copy, isFactory);
    }
}

void PresetDB::ScanCollectionFolder (const juce::File& folder, PresetCollection& collection, bool isFactory)
{
    for (const auto& categoryFolder : folder.findChildFiles (juce::File::findDirectories, false, "*"))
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

    const auto files = categoryFolder.findChildFiles (juce::File::findFiles, false, "*" + presetFileExtension);
    juce::Logger::writeToLog ("Scan folder " + categoryName.toString() + " " + juce::String (files.size())
                              + " preset(s) found");

    for (const auto& file : files)
    {
        if (threadShouldExit())
            return;

        const auto fileTime = file.getLastModificationTime().toMilliseconds();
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
            continue;

        // The file is read off the lock: a slow disk stalls the scanner, never the user interface.
        const auto content = ReadValueTreeFile (file, presetFileDepth);

        if (! content.isValid())
        {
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
        node.setProperty ("file_date", juce::Time (fileTime).toISO8601 (false), nullptr);

        // A replacing node keeps the id and goes last, as a re-read file does.
        category.removeChild (old, nullptr);
        category.appendChild (node, nullptr);
    }
}

void PresetDB::RemoveMissingUserPresets (juce::ValueTree& collectionTree)
{
    juce::Array<juce::ValueTree> candidates;
    juce::File userFolder;

    {
        const juce::ScopedLock sl (lock);

        if (userPresetFolder.isEmpty())
            userPresetFolder = GetDefaultUserPresetFolder();

        userFolder = juce::File (userPresetFolder);

        for (const auto& category : collectionTree)
            for (const auto& node : category)
                if (! (bool) node.getProperty ("isfactorypreset", false))
                    candidates.add (node);
    }

    // The files are looked at off the lock; a node whose location changed meanwhile stays.
    juce::Array<std::pair<juce::ValueTree, juce::String>> gone;

    for (const auto& node : candidates)
    {
        juce::String location;

        {
            const juce::ScopedLock sl (lock);
            location = node.getProperty ("location").toString();
        }

        const auto file = FileFromPath (location);
        const auto keep = IsFactoryPresetLocation (location) || (file.isAChildOf (userFolder) && file.exists());

        if (! keep)
            gone.add ({ node, location });
    }

    const juce::ScopedLock sl (lock);

    for (auto& [node, location] : gone)
        if (node.getProperty ("location").toString() == location)
            node.getParent().removeChild (node, nullptr);

    for (int k = collectionTree.getNumChildren(); --k >= 0;)
        if (collectionTree.getChild (k).getNumChildren() == 0)
            collectionTree.removeChild (k, nullptr);
}

juce::String PresetDB::ReadPresetDisplayName (const juce::File& file) const
{
    const auto content = ReadValueTreeFile (file, presetFileDepth);

    if (content.isValid() && content.hasProperty ("presetName"))
        return content.getProperty ("presetName").toString();

    return file.getFileNameWithoutExtension();
}
