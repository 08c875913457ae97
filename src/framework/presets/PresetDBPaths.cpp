// Collections, categories and the folder rules that tie a preset file to them.
#include "framework/presets/PresetDB.h"

#include "framework/presets/PresetFiles.h"
#include "platform/UserFiles.h"

using namespace olvane::presets;

namespace
{
/** The file, category folder and collection folder names of a preset path. */
struct PathNames
{
    // The names are read from the right end of the path, so where the preset folder itself lies
    // doesn't matter: ".../Bank/Bass/Lead.x" gives fileName "Lead.x", categoryName "Bass" and
    // collectionName "Bank". A path that makes no file leaves all three empty.
    explicit PathNames (const juce::String& path)
    {
        const auto file = FileFromPath (path);

        if (file != juce::File())
        {
            fileName = file.getFileName();
            categoryName = file.getParentDirectory().getFileName();
            collectionName = file.getParentDirectory().getParentDirectory().getFileName();
        }
    }

    /** root/collection/category/file, or no file when a name cannot stand below its folder. */
    juce::File below (const juce::File& root) const
    {
        return SafeChild (SafeChild (SafeChild (root, collectionName), categoryName), fileName);
    }

    juce::String fileName, categoryName, collectionName;
};

juce::String newId()
{
    return juce::Uuid().toString();
}
} // namespace

//==============================================================================
int PresetDB::GetNumCollections() const
{
    const juce::ScopedLock sl (lock);
    return collections.size();
}

juce::String PresetDB::GetCollectionName (int index) const
{
    const juce::ScopedLock sl (lock);
    // juce::Array answers an index out of range with a default record, so the name is then empty.
    // GetNumCategories relies on the same.
    return collections[index].name;
}

int PresetDB::GetCollectionIndex (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < collections.size(); ++i)
        if (collections.getReference (i).name == name)
            return i;

    return -1;
}

int PresetDB::AddCollection (const juce::String& name)
{
    // Matches an existing record by its exact name, while FindOrAddCollectionFolder matches by
    // folder name: "Bass:1" finds a collection "Bass1" there, as createLegalFileName drops the
    // colon, but gets a record of its own here.
    return addCollection (name, false, true);
}

int PresetDB::FindOrAddCollectionFolder (const juce::String& name)
{
    return addCollection (name, true, true);
}

// Returns the index of the matching record or of a new one, and -1 for a name that makes no
// folder. A record that already exists is returned at once, so its folder is not made again even
// with makeFolder set.
int PresetDB::addCollection (const juce::String& name, bool keyedByFolder, bool makeFolder)
{
    const auto folderName = juce::File::createLegalFileName (name);

    // Names come from shared files: one that makes no folder name of its own would put the
    // collection's folder on the user preset folder itself or above it.
    if (! IsSafeComponentName (folderName))
        return -1;

    juce::File folder;
    int index = -1;

    {
        // Search and insertion share one lock, so two threads adding the same collection cannot
        // both miss it and add it twice.
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < collections.size(); ++i)
            if (keyedByFolder ? collections.getReference (i).folderName == folderName
                              : collections.getReference (i).name == name)
                return i;

        const auto userFolder = GetUserPresetFolder();

        PresetCollection record;
        record.tree = juce::ValueTree ("Collection_PresetTree");
        record.folderName = folderName;
        record.name = name;
        record.id = newId();
        record.isNew = true;
        // Joined as plain text, so the folder string must bring its own trailing separator. The
        // two forms can differ for a name long enough to be shortened, as the first counts the
        // extension in the length.
        record.dbFilePath = userFolder + (keyedByFolder ? juce::File::createLegalFileName (name + ".presetdb")
                                                        : folderName + ".presetdb");
        collections.add (record);
        index = collections.size() - 1;
        folder = juce::File (userFolder).getChildFile (folderName);
    }

    // The lock is released before the disk is touched, so a slow disk holds up no reader of the
    // lists. The user import calls with makeFolder false while holding the lock itself, and must
    // not wait for the disk there.
    if (! makeFolder)
        return index;

    // In turn with the other writes, so a creation given up on never begins afterwards.
    auto created = std::make_shared<bool> (false);
    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();
    // Nothing is made in a preset folder that is away (an empty folder where a share is not
    // mounted); the default one is made with its mark when missing.
    const auto isDefault = folder.getParentDirectory() == juce::File (GetDefaultUserPresetFolder());
    // The job may outlive this call when the wait is given up, so it holds copies and shared
    // pointers, never references to locals.
    const auto finished = onDisk ([folder, created, ticket, isDefault] (const DiskHook& reach)
                                  {
                                      reach (folder);
                                      const auto presetFolder = folder.getParentDirectory();

                                      if (! (isDefault ? MarkPresetFolder (presetFolder, true) : IsPresetFolderThere (presetFolder)))
                                          return;

                                      if (! PresetWriteOrder::BeginLanding (*ticket, folder))
                                          return;

                                      *created = folder.createDirectory().wasOk();
                                      PresetWriteOrder::EndLanding (*ticket, folder);
                                  });

    // Abandon fails when the creation has already begun; the folder may then still appear after
    // this call returned.
    if (! finished && ! PresetWriteOrder::Abandon (*ticket))
        juce::Logger::writeToLog ("PresetDB - a collection folder was being made when its call was abandoned");

    if (keyedByFolder && ! (finished && *created))
        juce::Logger::writeToLog ("Failed to create folder  = " + folder.getFullPathName());

    // The record stays listed even when its folder could not be made. The index holds only until
    // an earlier collection is removed.
    return index;
}

// Deletes the collection's database file and then its record; the preset folder is left alone. The
// deletion runs without the lock, between two locked steps.
void PresetDB::RemoveCollection (const juce::String& name)
{
    juce::String dbFilePath;

    {
        const juce::ScopedLock sl (lock);
        const auto index = GetCollectionIndex (name);

        if (index < 0)
            return;

        dbFilePath = collections.getReference (index).dbFilePath;
    }

    // A file the disk did not delete in time keeps its record, which the next load would read
    // back from it anyway.
    std::vector<bool> gone;

    // gone.front() is read just when deleteOnDisk returns false, and needs an entry for the path
    // even then.
    if (! deleteOnDisk ({ dbFilePath }, gone) && ! gone.front())
    {
        juce::Logger::writeToLog ("PresetDB::RemoveCollection - the disk did not answer in time; " + name.quoted() + " stays");
        return;
    }

    const juce::ScopedLock sl (lock);

    // Looked up again by name: the list may have changed while the lock was free, and the earlier
    // index could now remove another collection.
    if (const auto index = GetCollectionIndex (name); index >= 0)
        collections.remove (index);
}

PresetCollection PresetDB::GetCollectionSnapshot (int index) const
{
    const juce::ScopedLock sl (lock);
    auto record = collections[index];
    // Copying a record copies only a handle to the same tree nodes. The deep copy keeps later
    // changes out of the snapshot, which the factory import needs to restore the tree. An index of
    // -1 gives an invalid tree.
    record.tree = record.tree.createCopy();
    return record;
}

//==============================================================================
int PresetDB::GetNumCategories (int collection) const
{
    const juce::ScopedLock sl (lock);
    return collections[collection].tree.getNumChildren();
}

juce::String PresetDB::GetCategoryName (int collection, int category) const
{
    const juce::ScopedLock sl (lock);
    // A category's name is the type of its tree node, not a property.
    return categoryNode (collection, category).getType().toString();
}

int PresetDB::GetCategoryIndex (int collection, const juce::String& categoryName, bool createIfMissing)
{
    if (categoryName.isEmpty())
        return -1;

    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (collection, collections.size()))
        return -1;

    // This is a handle to the stored nodes, not a copy, so the append below changes the collection
    // itself.
    auto tree = collections.getReference (collection).tree;

    if (! tree.isValid())
        return -1;

    const auto index = tree.indexOf (tree.getChildWithName (categoryName));

    // A category is a folder too: a name that cannot be one is never made.
    if (index >= 0 || ! createIfMissing || ! IsSafeComponentName (categoryName))
        return index;

    tree.appendChild (juce::ValueTree (categoryName), nullptr);
    // The new node is the last child: with three categories before, the answer is 3.
    return tree.getNumChildren() - 1;
}

// Empty for an unknown collection, the collection's own folder when the category has no node,
// otherwise the category's folder.
juce::String PresetDB::GetCategoryUserFolder (int collection, int category) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (collection, collections.size())
        || ! collections.getReference (collection).tree.isValid())
        return {};

    const auto collectionFolder = SafeChild (juce::File (GetUserPresetFolder()),
                                             collections.getReference (collection).folderName);
    const auto node = categoryNode (collection, category);

    if (! node.isValid())
        return collectionFolder.getFullPathName();

    return SafeChild (collectionFolder, node.getType().toString()).getFullPathName();
}

//==============================================================================
bool PresetDB::IsFactoryPresetLocation (const juce::String& path)
{
    // Three levels up from the file, past category and collection. Only the root's name and its
    // presence on disk count, so it need not be the folder FactoryFolder() gives.
    const auto root = FileFromPath (path).getParentDirectory().getParentDirectory().getParentDirectory();
    return path.isNotEmpty() && root.getFileName() == "Factory Presets" && root.isDirectory();
}

bool PresetDB::HasFactoryCounterpart (const juce::String& path)
{
    return HasFactoryCounterpart (FactoryFolder(), path);
}

bool PresetDB::HasFactoryCounterpart (const juce::File& factory, const juce::String& path)
{
    return GetFactoryCounterpartPath (factory, path).isNotEmpty();
}

juce::String PresetDB::GetFactoryCounterpartPath (const juce::String& path)
{
    return GetFactoryCounterpartPath (FactoryFolder(), path);
}

// Matches by the last three names alone and asks the disk on each call; empty when the factory
// folder holds no such file.
juce::String PresetDB::GetFactoryCounterpartPath (const juce::File& factory, const juce::String& path)
{
    const auto counterpart = PathNames (path).below (factory);
    return counterpart.existsAsFile() ? counterpart.getFullPathName() : juce::String();
}

// Only builds the path; whether a preset exists there is not checked.
juce::String PresetDB::GetUserPathForPreset (const juce::String& path) const
{
    return PathNames (path).below (juce::File (GetUserPresetFolder())).getFullPathName();
}

bool PresetDB::IsUserPresetLocation (const juce::String& path) const
{
    // True at any depth below the folder and for files that do not exist, unlike
    // IsSavablePresetPath, which wants exactly collection/category/file.
    return FileFromPath (path).isAChildOf (juce::File (GetUserPresetFolder()));
}

bool PresetDB::IsSavablePresetPath (const juce::String& path) const
{
    return IsSavablePresetPath (path, juce::File (GetUserPresetFolder()), FactoryFolder(), presetFileExtension);
}

bool PresetDB::IsSavablePresetPath (const juce::String& path, const juce::File& userFolder, const juce::File& factoryFolder,
                                    const juce::String& extension)
{
    const auto file = FileFromPath (path);

    if (file == juce::File() || ! file.hasFileExtension (extension)
        || file.getFileNameWithoutExtension().isEmpty())
        return false;

    // The path is taken apart as juce::File made it (".." already resolved): each level must be
    // a name of its own, and the root one of the two preset folders.
    const auto category = file.getParentDirectory();
    const auto collection = category.getParentDirectory();
    const auto root = collection.getParentDirectory();

    // A file one level too high fails here: for root/Bass/Lead.x, "collection" is the root folder
    // and "root" its parent, which matches neither preset folder.
    if (! IsSafeComponentName (category.getFileName()) || ! IsSafeComponentName (collection.getFileName())
        || (root != userFolder && root != factoryFolder))
        return false;

    // A new file may be saved; an existing path must be a regular file, so a folder or a pipe of
    // that name is refused.
    return ! file.exists() || olvane::platform::isRegularFile (file);
}
