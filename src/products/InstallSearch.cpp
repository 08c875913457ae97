/*
 * Finds a product's installed files by building the path they would have below a known root and
 * asking the disk. The VST3, VST2 and AAX locators get the folder from FolderUnder, let
 * IsDirectory answer from its cache, and only then look for the file itself. Cached disk and
 * registry answers depend on a process-wide change count that is compared with seenChanges before
 * they are used. Disk stretches are counted in the gate shared with the pass's owner, whose left
 * flag tells a scan that the owner has gone.
 */
#include "products/InstallSearch.h"

#include "platform/Registry.h"
#include "platform/SystemRoot.h"
#include "services/SystemHelpers.h"

#include <algorithm>

namespace olvane::products
{
namespace
{
    std::atomic<unsigned int> installSearchChanges { 0 };
}

// makerProgramFolder is built from programFiles, so programFiles must stay declared before it in
// the class.
InstallSearch::InstallSearch()
    : programFiles (platform::getSpecialFolder (platform::SpecialFolder::programFiles)),
      makerProgramFolder (programFiles.getChildFile ("Vaskel Audio")),
      seenChanges (installSearchChanges.load())
{
}

void InstallSearch::FilesChanged() noexcept
{
    ++installSearchChanges;
}

void InstallSearch::EnterDiskStretch()
{
    if (gate == nullptr)
        return;

    {
        const std::scoped_lock sl (gate->lock);
        ++gate->inStretch;
    }

    gate->changed.notify_all();
}

bool InstallSearch::LeaveDiskStretch()
{
    if (gate == nullptr)
        return false;

    // The count drops and the flag is read under one lock, so the owner cannot leave between the
    // two steps unnoticed.
    const std::scoped_lock sl (gate->lock);
    --gate->inStretch;
    return gate->left;
}

bool InstallSearch::WasLeft() const
{
    if (gate == nullptr)
        return false;

    const std::scoped_lock sl (gate->lock);
    return gate->left;
}

// joinedFolders must not be cleared here: the locators hold a reference into it while they call
// IsDirectory, which runs this function.
void InstallSearch::forgetWhenFilesChanged()
{
    if (auto changes = installSearchChanges.load(); changes != seenChanges)
    {
        seenChanges = changes;
        directories.clear();
        registeredVst2Root.reset();
        registryList = nullptr;     // an installer may have written the registry
    }
}

// The pointer returned leads into registryEntries, so it holds only until the list is copied
// again.
const RegistryInstallInfo* InstallSearch::FindRegistryEntry (const RegistryInstallInfoList& list,
                                                             std::initializer_list<const juce::String*> folderNames)
{
    forgetWhenFilesChanged();

    if (registryList != &list)
    {
        {
            const juce::ScopedLock sl (list.getLock());
            registryEntries.assign (list.begin(), list.end());
        }

        firstRegistryEntry.clear();

        for (size_t i = 0; i < registryEntries.size(); ++i)
            firstRegistryEntry.emplace (registryEntries[i].folderName, i);     // a later twin is not kept

        registryList = &list;
    }

    // The size stands for "not found". With names found at indices 4 and 2 the result is entry 2,
    // whatever order the names were passed in.
    auto first = registryEntries.size();

    for (auto* name : folderNames)
        if (auto found = firstRegistryEntry.find (*name); found != firstRegistryEntry.end())
            first = std::min (first, found->second);

    return first < registryEntries.size() ? &registryEntries[first] : nullptr;
}

bool InstallSearch::IsDirectory (const juce::File& folder)
{
    forgetWhenFilesChanged();
    auto key = folder.getFullPathName();

    if (auto known = directories.find (key); known != directories.end())
        return known->second;

    return directories[key] = folder.isDirectory();
}

const juce::File& InstallSearch::FolderUnder (const juce::File& base, const juce::String& relativePath)
{
    auto key = base.getFullPathName() + '\n' + relativePath;

    if (auto known = joinedFolders.find (key); known != joinedFolders.end())
        return known->second;

    // References into an unordered_map survive later insertions, so callers may keep this one
    // while other folders are added.
    return joinedFolders[key] = platform::joinWindowsPath (base, relativePath);
}

bool InstallSearch::FindExe (const juce::String& fileName, juce::File& found, const juce::String& folderName)
{
    // Everything the locator looks at lies below "Program Files".
    return IsDirectory (programFiles) && FindInstalledExe (fileName, found, folderName);
}

bool InstallSearch::FindVST3 (const juce::String& bundleName, juce::File& found, const juce::String& folderName)
{
    auto& folder = FolderUnder (programFiles, "Common Files\\VST3\\" + folderName);

    if (! IsDirectory (folder))
        return false;

    auto candidate = folder.getChildFile (bundleName);

    if (! candidate.exists())
        return false;

    found = candidate;
    return true;
}

bool InstallSearch::FindVST2 (const juce::String& fileName, juce::File& found, const juce::String& folderName)
{
    // registeredVst2Root is read before IsDirectory would make this check, so a stale root has to
    // be dropped here.
    forgetWhenFilesChanged();

    // A missing value leaves the folder at the root of the file system, where nothing is found.
    if (! registeredVst2Root)
        registeredVst2Root = juce::File ("/").getChildFile (
            platform::Registry::getValueText ("HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath"));

    auto& folder = FolderUnder (*registeredVst2Root, folderName);

    if (! IsDirectory (folder))
        return false;

    auto candidate = folder.getChildFile (fileName);

    if (! candidate.exists())
        return false;

    found = candidate;
    return true;
}

bool InstallSearch::FindAAX (const juce::String& bundleName, juce::File& found, const juce::String& folderName)
{
    auto& folder = FolderUnder (programFiles, "Common Files\\Avid\\Audio\\Plug-Ins\\" + folderName);

    if (! IsDirectory (folder))
        return false;

    // The file looked for repeats the bundle's name inside it:
    // X.aaxplugin\Contents\x64\X.aaxplugin. That inner path is what found receives, not the bundle
    // folder.
    auto candidate = platform::joinWindowsPath (folder.getChildFile (bundleName), "Contents\\x64").getChildFile (bundleName);

    if (! candidate.exists())
        return false;

    found = candidate;
    return true;
}

} // namespace olvane::products
