#pragma once

#include "services/StringHash.h"
#include "services/SystemHelpers.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace olvane::products
{
/** Where a scanner pass stands, shared with the one that may leave it to end on its own (the
    products manager at its end). A pass is left only inside a disk stretch (InstallSearch's
    EnterDiskStretch), where it touches nothing but its product and the disk, which may hold it;
    past the stretch a left pass touches nothing more than its product. Elsewhere the leaver
    waits: between products the pass looks for its stop request, and its other work does not wait
    for the system root. */
struct PassGate
{
    std::mutex lock;
    std::condition_variable changed;    // rung when a pass enters a stretch or ends
    int inStretch = 0;                  // lock: passes inside a disk stretch
    std::atomic<int> passes { 0 };      // changed under lock, read anywhere: passes started and
                                        // not yet at their last step
    bool left = false;                  // lock: the leaver has gone; what a pass still does is its own
};

/** The locators of an installed product (see FindInstalledExe and its siblings) for a pass over
    many products: the system root, the registered VST folder and whether each folder the locators
    look into exists are found out once, when first needed, and kept for the pass. A product whose
    folder is missing then costs no file-system call; the files inside an existing folder are still
    looked for each time, so the answers are the locators' own. The registry's install entries are
    copied at the first look and kept for the pass as well.

    Made for one pass and then dropped. What it keeps is forgotten when FilesChanged was called
    after it was found out (an install or uninstall ended meanwhile); other changes during a pass
    are seen by the next pass. Not thread-safe: one thread uses a search at a time; FilesChanged
    may be called from any thread (a process-wide atomic count). */
class InstallSearch
{
public:
    InstallSearch();

    bool FindExe (const juce::String& fileName, juce::File& found, const juce::String& folderName);
    bool FindVST3 (const juce::String& bundleName, juce::File& found, const juce::String& folderName);
    bool FindVST2 (const juce::String& fileName, juce::File& found, const juce::String& folderName);
    bool FindAAX (const juce::String& bundleName, juce::File& found, const juce::String& folderName);

    /** "Program Files/Vaskel Audio", where applications are installed. */
    const juce::File& GetMakerProgramFolder() const noexcept    { return makerProgramFolder; }

    /** Whether the folder is a directory, asked of the file system once per search. */
    bool IsDirectory (const juce::File& folder);

    /** Of the list's entries whose folder name is one of the names, the first in the list's
        order, or nullptr. The list is copied once per search, under its lock, when first asked
        (again for another list): a pass over thousands of products would otherwise take that
        shared lock for every entry of every product. */
    const RegistryInstallInfo* FindRegistryEntry (const RegistryInstallInfoList& list,
                                                  std::initializer_list<const juce::String*> folderNames);

    /** Tells every search that installed files may have changed. Any thread. */
    static void FilesChanged() noexcept;

    /** The gate of the pass that uses this search; none for a search of one product's own. */
    void SetGate (PassGate* passGate) noexcept  { gate = passGate; }

    /** A stretch of a product's scan that touches only the product and the disk begins: the
        pass's owner may leave the pass to end on its own from now on. */
    void EnterDiskStretch();

    /** The stretch ends. True when the pass was left meanwhile, or before: the product's scan
        then touches nothing but the product (no catalog, no owner, no message, no log). */
    bool LeaveDiskStretch();

    /** Whether the pass's owner went and left the pass to end on its own (see PassGate). */
    bool WasLeft() const;

private:
    void forgetWhenFilesChanged();

    /** platform::joinWindowsPath, kept for the pass: every product asks for the same few folders. */
    const juce::File& FolderUnder (const juce::File& base, const juce::String& relativePath);

    juce::File programFiles, makerProgramFolder;
    std::optional<juce::File> registeredVst2Root;
    // Hashed: the paths of thousands of products share long prefixes, which an ordered map
    // compares again at every step.
    std::unordered_map<juce::String, bool, services::StringHash> directories;
    std::unordered_map<juce::String, juce::File, services::StringHash> joinedFolders;   // by base path and relative path
    const RegistryInstallInfoList* registryList = nullptr;      // whose entries are copied below
    std::vector<RegistryInstallInfo> registryEntries;
    std::unordered_map<juce::String, size_t, services::StringHash> firstRegistryEntry;   // by folder name
    unsigned int seenChanges = 0;
    PassGate* gate = nullptr;

    JUCE_DECLARE_NON_COPYABLE (InstallSearch)
};

} // namespace olvane::products
