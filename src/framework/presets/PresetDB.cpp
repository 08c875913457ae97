#include "framework/presets/PresetDB.h"

#include "catalog/Catalog.h"
#include "framework/presets/PresetDiskCalls.h"
#include "framework/presets/PresetDiskWorker.h"
#include "framework/presets/PresetFiles.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "services/ZTPrefsOptions.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

using namespace olvane::presets;

std::atomic<PresetDB*> PresetDB::instance { nullptr };
PresetDB* PresetDB::sharedPresetDB = nullptr;

namespace
{
/** The preset id's property name, made once: a name built from text for every node would look
    it up in JUCE's string pool, under its lock, and the id searches visit every node. */
const juce::Identifier& presetIdProperty()
{
    static const juce::Identifier name ("id");
    return name;
}

/** Forgets the preset the standalone would open next time when it lies in that folder, in the
    options and in the settings file at once. No look at the disk: the path is compared only. */
void forgetLastPresetBelow (const juce::File& folder)
{
    if (ZTPrefs::GetUserCount() <= 0)
        return;

    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto last = options->lastPresetLoadedForStandalone;

    if (last.isEmpty() || ! juce::File::isAbsolutePath (last) || ! juce::File (last).isAChildOf (folder))
        return;

    options->lastPresetLoadedForStandalone.clear();

    if (auto* settings = ZTPrefs::getInstance()->GetApplicationProperties().getUserSettings())
        settings->setValue ("LastPresetLoadedForStandalone", juce::String());
}
} // namespace

/** What a look-up copies out of a preset node under the lock; the file checks that complete the
    record run after it is released. */
struct PresetDB::NodeView
{
    juce::String collectionName, categoryName, nodeType, displayName, keywords, location, id;
    juce::String categoryUserFolder;
    int presetType = 0;
    bool fakeDeleted = false;
};

//==============================================================================
PresetDB::PresetDB()
    : juce::Thread ("Preset Scanner"),
      presetExtensionName (ZTPrefs::getInstance()->presetFileExtension),
      presetFileExtension ("." + ZTPrefs::getInstance()->presetFileExtension),
      unsavedChangesFolder (GetUnsavedChangesFolder())
{
    clock = [] { return juce::Time::currentTimeMillis(); };
    instance = this;
    userPresetFolder = GetDefaultUserPresetFolder();
    excludedFolderNames.add ("__Module_Presets__");

    // The hand-over holds no pointer to this object: it looks the database up when it runs.
    Catalog::SetPresetImporter ({ &PresetDB::ImportOnEditorThread, [] { return GetFactoryPresetFolder(); } });
}

PresetDB::~PresetDB()
{
    PresetDB* self = this;

    // The window's file checks first: an answer still on its way is dropped.
    checkCalls.reset();

    if (instance.load() == this)
        Catalog::SetPresetImporter ({});

    // From here on a queued save's disk calls, and the scanner's, give up after the grace period:
    // neither waits for the other (no lock is held over a disk call).
    ending = true;
    signalThreadShouldExit();

    // An edit under way ends within its bounds, now the end's; one not begun is dropped.
    if (editor != nullptr)
    {
        if (editsUnderWay.load() > 0)
            juce::Logger::writeToLog ("PresetDB::~PresetDB() - edits asked for have not ended: one under way ends within the end's "
                                      "bound, those not begun are dropped");

        editor->end();
    }

    WaitForPendingSaves();
    stopScannerAndWait();
    keepUnwrittenLists();

    // Ended here rather than with the members: a save runs through members declared after it.
    std::unique_ptr<olvane::platform::SerialWorker> worker;

    {
        const std::lock_guard<std::mutex> guard (pendingSaveLock);
        worker = std::move (saver);
    }

    worker.reset();
    instance.compare_exchange_strong (self, nullptr);

    if (sharedPresetDB == this)
        sharedPresetDB = nullptr;
}

void PresetDB::stopScannerAndWait()
{
    if (IsScanning())
        juce::Logger::writeToLog ("PresetDB::~PresetDB() - waiting for the scanner to stop");

    // Killing the thread could leave a collection file half written or the lock held for good.
    // The wait is bounded all the same: the scanner looks for this request before every folder
    // and file, a disk call that goes on past the grace period is abandoned to its own thread,
    // and the pass ends by saving what it has.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

//==============================================================================
void PresetDB::AddUser()
{
    if (userCount != 0 && ! IsScanning())
        sendActionMessage (Events::pdbUpdateEverything);

    ++userCount;
}

PresetDB* PresetDB::GetShared() noexcept
{
    return sharedPresetDB;
}

PresetDB& PresetDB::GetOrCreateShared()
{
    if (sharedPresetDB == nullptr)
        sharedPresetDB = new PresetDB();

    return *sharedPresetDB;
}

void PresetDB::RemoveUser()
{
    if (userCount > 0)
        --userCount;

    if (userCount != 0)
        return;

    // The shared database's last save is its end's: its disk calls are bounded as the end's
    // are (the grace period), so a stalled folder holds the quit no longer. A file it could not
    // write stays as it was on disk; the next start reads the folders again.
    if (sharedPresetDB == this)
        ending = true;

    Save (true, true);

    if (sharedPresetDB == this)
    {
        sharedPresetDB = nullptr;
        delete this;
    }
}

void PresetDB::WhenStartFolderSet (const void* owner, std::function<void()> then)
{
    if (startFolderSet)
        then();
    else
        startFolderWaiters.emplace_back (owner, std::move (then));
}

void PresetDB::ForgetStartFolderWaiter (const void* owner)
{
    startFolderWaiters.erase (std::remove_if (startFolderWaiters.begin(), startFolderWaiters.end(),
                                              [owner] (const auto& w) { return w.first == owner; }),
                              startFolderWaiters.end());
}

void PresetDB::startFolderIsSet()
{
    if (std::exchange (startFolderSet, true))
        return;

    for (auto& waiter : std::exchange (startFolderWaiters, {}))
        waiter.second();
}

void PresetDB::LoadAndStartScanner()
{
    Load();
    startFolderIsSet();

    {
        const std::lock_guard<std::mutex> guard (scanStateLock);
        scannerStarted = true;
    }

    startScannerIfStarted();
}

void PresetDB::RequestRescan()
{
    startScannerIfStarted();
}

bool PresetDB::IsScanning() const
{
    const std::lock_guard<std::mutex> guard (scanStateLock);
    return scannerBusy;
}

bool PresetDB::startScannerIfStarted()
{
    {
        const std::lock_guard<std::mutex> guard (scanStateLock);

        if (scannerBusy)
        {
            rescanRequested = true;
            return false;
        }

        if (! scannerStarted)
            return false;

        scannerBusy = true;
    }

    // A run that has just returned may still be winding its thread down; it does nothing more.
    waitForThreadToExit (-1);
    startThread();
    return true;
}

bool PresetDB::takeRescanRequest()
{
    const std::lock_guard<std::mutex> guard (scanStateLock);

    if (! rescanRequested || threadShouldExit())
        return false;

    rescanRequested = false;
    return true;
}

void PresetDB::QueueFolderToScan (const juce::String& fullPath)
{
    const juce::ScopedLock sl (lock);
    foldersToScan.addIfNotAlreadyThere (fullPath);
}

//==============================================================================
juce::String PresetDB::GetDefaultUserPresetFolder()
{
    const auto product = ZTPrefs::getInstance()->GetProductFolder ({}, false);
    return WithSeparator (juce::File (product).getChildFile ("Presets").getFullPathName());
}

juce::File PresetDB::GetUnsavedChangesFolder()
{
    if (ZTPrefs::GetUserCount() <= 0)
        return {};

    const auto product = ZTPrefs::getInstance()->GetProductFolder ({}, false);
    return product.isNotEmpty() ? juce::File (product).getChildFile ("Unsaved Presets") : juce::File();
}

juce::String PresetDB::GetFactoryPresetFolder()
{
    const auto machineLevel = ZTPrefs::IsSharedDataAtMachineLevel();
    return WithSeparator (ZTPrefs::getInstance()->GetProductFolder ("Factory Presets", machineLevel));
}

juce::String PresetDB::GetUserPresetFolder() const
{
    const juce::ScopedLock sl (lock);
    return userPresetFolder.isNotEmpty() ? userPresetFolder : GetDefaultUserPresetFolder();
}

juce::File PresetDB::FactoryFolder()
{
    return juce::File (GetFactoryPresetFolder());
}

bool PresetDB::FactoryFileExists (const juce::String& relativePath)
{
    return FactoryFileExists (FactoryFolder(), relativePath);
}

bool PresetDB::FactoryFileExists (const juce::File& factory, const juce::String& relativePath)
{
    if (relativePath.isEmpty() || juce::File::isAbsolutePath (relativePath))
        return false;

    const auto target = factory.getChildFile (relativePath);
    return target.isAChildOf (factory) && target.exists();
}

bool PresetDB::HasFactoryFile (const juce::String& relativePath, Wait wait) const
{
    auto exists = std::make_shared<bool> (false);
    const auto factory = FactoryFolder();
    const auto folder = factory.getChildFile (relativePath);

    if (wait == Wait::never)
    {
        std::vector<PendingCheck> toStart;
        const auto known = knownCheck ({ "f\n" + relativePath, folder, {}, [relativePath, factory, folder] (const DiskHook& reach)
                                         {
                                             reach (folder);
                                             return CheckedOnDisk { {}, FactoryFileExists (factory, relativePath) };
                                         } },
                                       toStart);
        startChecks (std::move (toStart));
        return known.flag;
    }

    return onDisk ([relativePath, factory, folder, exists] (const DiskHook& reach)
                   {
                       reach (folder);
                       *exists = FactoryFileExists (factory, relativePath);
                   })
        && *exists;
}

namespace
{
/** Whether a user preset folder is refused by its path alone: none, or the factory folder or one
    inside it. Letter case is ignored: a spelling of the factory folder in other case is still
    refused. */
bool presetDBRefusesUserFolder (const juce::String& path)
{
    if (path.isEmpty())
        return true;

    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder()).getFullPathName();
    const auto wanted = FileFromPath (path).getFullPathName();

    if (wanted.equalsIgnoreCase (factory))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset path to the factory preset folder!");
        return true;
    }

    if (wanted.startsWithIgnoreCase (WithSeparator (factory)))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset folder to be inside of the factory preset folder!");
        return true;
    }

    return false;
}
} // namespace

void PresetDB::StartWithUserFolder (const juce::String& path)
{
    const auto folder = presetDBRefusesUserFolder (path) || FileFromPath (path) == juce::File()
                            ? GetDefaultUserPresetFolder() : WithSeparator (path);

    // Nothing of the folder is known yet: every file of it stays barred from writes until the
    // scanner read it, as after a switch of folders.
    {
        const juce::ScopedLock sl (lock);
        userPresetFolder = folder;
        loadedOnce = true;
        storedFolderPending = true;
        collectionFilesUnlisted = true;

        if (! favouritesOnDisk.known)
            favouritesUnread = true;
    }

    {
        const std::lock_guard<std::mutex> guard (scanStateLock);
        scannerStarted = true;
    }

    startFolderIsSet();
    startScannerIfStarted();
}

void PresetDB::takeUpStoredFolder()
{
    juce::String path;
    juce::uint32 generation = 0;

    {
        const juce::ScopedLock sl (lock);

        if (! storedFolderPending)
            return;

        storedFolderPending = false;
        path = userPresetFolder;
        generation = folderGeneration;
    }

    // The scanner's disk call waits as long as the folder takes to answer; it is given up only
    // when the database ends, and then nothing of the folder was read nor is written.
    const auto folder = FileFromPath (path);
    auto isFolder = std::make_shared<bool> (false);

    if (! onDisk ([folder, isFolder] (const DiskHook& reach)
                  {
                      reach (folder);
                      *isFolder = folder.isDirectory();
                  }))
    {
        juce::Logger::writeToLog ("PresetDB - the user preset folder " + path + " did not answer before the end; nothing of it was read");
        return;
    }

    {
        const juce::ScopedLock sl (lock);

        // The user chose another folder meanwhile: that switch read it.
        if (generation != folderGeneration)
            return;

        if (! *isFolder)
        {
            juce::Logger::writeToLog ("PresetDB - the user preset folder " + path + " is no folder; the default folder is used");
            userPresetFolder = GetDefaultUserPresetFolder();
        }
    }

    juce::Logger::writeToLog ("PresetDB - the user preset folder answered: " + GetUserPresetFolder());
    readUserFolder();
}

bool PresetDB::SetUserPresetFolder (const juce::String& path)
{
    if (presetDBRefusesUserFolder (path))
        return false;

    const auto isFolder = lookAtUserFolder (path);
    return isFolder.has_value() && switchUserFolder (path, *isFolder, true);
}

std::optional<bool> PresetDB::lookAtUserFolder (const juce::String& path)
{
    // Only a folder can hold presets: a plain file or a missing path falls back to the default.
    // A folder that does not answer is refused: the one in use stays.
    const auto wantedFolder = FileFromPath (path);
    auto isFolder = std::make_shared<bool> (false);

    // The user chose it: it is in use from now on, and its mark says so to every later look,
    // this program's and another copy's.
    if (! onDisk ([wantedFolder, isFolder] (const DiskHook& reach)
                  {
                      reach (wantedFolder);
                      MarkPresetFolder (wantedFolder, false);
                      *isFolder = wantedFolder.isDirectory();
                  }))
    {
        juce::Logger::writeToLog ("Error: the user preset folder " + path + " did not answer in time; it is not set");
        return std::nullopt;
    }

    return *isFolder;
}

bool PresetDB::switchUserFolder (const juce::String& path, bool isFolder, bool readNow)
{
    const auto folder = isFolder ? WithSeparator (path) : GetDefaultUserPresetFolder();
    bool switched = false;
    juce::String previous;

    // Another folder is a new start, in one locked step: the trees and lists of the old one go,
    // and every file of the new one is barred until it was read, so no save (this thread's, the
    // saver's, the scanner's) writes memory over a file of the new folder it never read.
    // Before the first load there is nothing in memory to keep apart: the load reads the folder.
    {
        const juce::ScopedLock sl (lock);
        previous = GetUserPresetFolder();
        switched = loadedOnce && folder != previous;
        userPresetFolder = folder;

        if (switched)
        {
            ++folderGeneration;
            collections.clear();
            favoritePresets.clear();
            recentPresets.clear();
            collectionFilesUnlisted = true;
            unreadCollectionFiles.clear();
            collectionsOnDisk.clear();
            collectionsLockedOut.clear();
            favouritesUnread = true;
            favouritesOnDisk = {};
        }
    }

    ZTPrefs::getInstance()->SetUserPresetFolder (folder);

    // The preset the standalone opens next time belongs to the folder: one of the folder left
    // is forgotten in the same breath, so that after a crash the two still agree.
    if (folder != previous && previous.isNotEmpty())
        forgetLastPresetBelow (juce::File (previous));

    if (switched)
    {
        if (readNow)
        {
            readUserFolder();
            announceChanges();
        }
        else
        {
            // The lists are empty until the editor thread read the new folder; the scanner
            // looks at it after that read, as after a read here.
            announceChanges();
            StartEdit ([] (PresetDB& db)
            {
                db.readUserFolder();
                db.startScannerIfStarted();
            });
            return true;
        }
    }

    startScannerIfStarted();
    return true;
}

void PresetDB::StartUserPresetFolder (const juce::String& path, bool create, std::function<void (bool)> then)
{
    const auto request = ++folderRequests;

    if (presetDBRefusesUserFolder (path))
    {
        if (then != nullptr)
            then (false);

        return;
    }

    // Looked at in a lane of its own (the folder is one of the roots): a call held in the folder
    // in use, or in one asked for before, does not hold it.
    // The answer comes on the message thread, or never once the database ended.
    const auto wantedFolder = FileFromPath (path);
    auto isFolder = std::make_shared<bool> (false);

    if (checkCalls == nullptr)
        checkCalls = std::make_unique<PresetDiskCalls> (stalledFolders);

    DiskHook hook;

    {
        const juce::ScopedLock sl (lock);
        hook = diskHook;
    }

    checkCalls->Start ([wantedFolder, isFolder, create] (const DiskHook& reach)
                       {
                           reach (wantedFolder);

                           // Marked as the user chose it (see lookAtUserFolder).
                           MarkPresetFolder (wantedFolder, create);
                           *isFolder = wantedFolder.isDirectory();
                       },
                       hook == nullptr ? DiskHook ([] (const juce::File&) {}) : hook,
                       { juce::File (GetUserPresetFolder()), FactoryFolder(), wantedFolder }, diskTimeoutMs.load(),
                       [this, path, isFolder, request, then = std::move (then)] (bool finished, bool)
                       {
                           // Another folder was asked for since: its answer stands.
                           if (request != folderRequests)
                               return;

                           if (! finished)
                               juce::Logger::writeToLog ("Error: the user preset folder " + path + " did not answer in time; it is not set");

                           const auto accepted = finished && switchUserFolder (path, *isFolder, false);

                           if (then != nullptr)
                               then (accepted);
                       },
                       wantedFolder);
}

//==============================================================================
juce::ValueTree PresetDB::categoryNode (int collection, int category) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (collection, collections.size()))
        return {};

    return collections.getReference (collection).tree.getChild (category);
}

bool PresetDB::readNode (int collection, int category, int preset, NodeView& view) const
{
    const juce::ScopedLock sl (lock);

    const auto categoryTree = categoryNode (collection, category);
    const auto node = categoryTree.getChild (preset);

    if (! node.isValid())
        return false;

    view.collectionName = collections.getReference (collection).name;
    view.categoryName = categoryTree.getType().toString();
    view.nodeType = node.getType().toString();
    view.displayName = node.getProperty ("displayName").toString();
    view.keywords = node.getProperty ("optionalKeywords").toString();
    view.location = node.getProperty ("location").toString();
    view.id = node.getProperty ("id").toString();
    view.presetType = (int) node.getProperty ("presetType", 0);
    view.fakeDeleted = (bool) node.getProperty ("bFakeDeleted", false);
    view.categoryUserFolder = GetCategoryUserFolder (collection, category);
    return true;
}

PresetInfo PresetDB::storedRecord (const NodeView& view)
{
    PresetInfo info;
    info.category = view.categoryName;
    info.collection = view.collectionName;
    info.keywords = view.keywords;
    info.name = view.displayName.isNotEmpty() ? view.displayName : view.nodeType;
    info.displayName = info.name;
    info.location = view.location;
    info.presetID = view.id;
    info.presetType = view.presetType != 0 ? view.presetType : 2;
    info.isDeletedFactoryPreset = view.fakeDeleted;
    return info;
}

void PresetDB::checkOnDisk (const DiskHook& reach, const juce::File& factory, const NodeView& view,
                            const juce::String& extension, PresetInfo& info)
{
    const auto stored = FileFromPath (info.location);
    reach (stored);

    if (! stored.exists())
    {
        // The file moved out from under the node: a user copy of the same name, else the
        // factory file that copy would shadow.
        const auto userCopy = SafeChild (FileFromPath (view.categoryUserFolder), juce::File::createLegalFileName (info.name + extension));

        info.location = userCopy.existsAsFile() ? userCopy.getFullPathName()
                                                : GetFactoryCounterpartPath (factory, userCopy.getFullPathName());
    }

    info.isEditedFactoryPreset = ! IsFactoryPresetLocation (info.location) && HasFactoryCounterpart (factory, info.location);
}

std::vector<PresetInfo> PresetDB::resolveAll (std::vector<NodeView> views, bool* answered, Wait wait) const
{
    std::vector<PresetInfo> records;

    for (const auto& view : views)
        records.push_back (storedRecord (view));

    if (wait == Wait::never)
    {
        std::vector<PendingCheck> toStart;

        for (size_t i = 0; i < views.size(); ++i)
        {
            const auto& view = views[i];
            auto& record = records[i];
            const auto key = "r\n" + view.location + "\n" + view.categoryUserFolder + "\n" + record.name;
            const auto known = knownCheck ({ key, FileFromPath (view.location), { record.location, false },
                                             [view, record, extension = presetFileExtension, factory = FactoryFolder()] (const DiskHook& reach)
                                             {
                                                 auto info = record;
                                                 checkOnDisk (reach, factory, view, extension, info);
                                                 return CheckedOnDisk { info.location, info.isEditedFactoryPreset };
                                             } },
                                           toStart);
            record.location = known.location;
            record.isEditedFactoryPreset = known.flag;
        }

        startChecks (std::move (toStart));

        if (answered != nullptr)
            *answered = true;

        return records;
    }

    // One disk call for them all; an abandoned one leaves the records as the nodes store them.
    auto inputs = std::make_shared<const std::vector<NodeView>> (std::move (views));
    auto checked = std::make_shared<std::vector<PresetInfo>> (records);

    const auto finished = onDisk ([inputs, checked, extension = presetFileExtension, factory = FactoryFolder()] (const DiskHook& reach)
    {
        for (size_t i = 0; i < inputs->size(); ++i)
            checkOnDisk (reach, factory, (*inputs)[i], extension, (*checked)[i]);
    });

    if (finished)
        records = *checked;

    if (answered != nullptr)
        *answered = finished;

    return records;
}

PresetInfo PresetDB::resolve (const NodeView& view) const
{
    return resolveAll ({ view }).front();
}

bool PresetDB::GetPresetInfo (int collection, int category, int preset, PresetInfo& out, Wait wait) const
{
    NodeView view;

    if (! readNode (collection, category, preset, view))
        return false;

    out = resolveAll ({ view }, nullptr, wait).front();
    return true;
}

void PresetDB::GetCategoryPresets (int collection, int category, juce::Array<PresetInfo>& out, Wait wait) const
{
    juce::Array<PresetInfo> records;
    juce::String folderName;

    {
        const juce::ScopedLock sl (lock);
        const auto categoryTree = categoryNode (collection, category);

        if (! categoryTree.isValid())
            return;

        const auto& record = collections.getReference (collection);
        const auto categoryName = categoryTree.getType().toString();
        folderName = record.folderName;
        records.ensureStorageAllocated (categoryTree.getNumChildren());

        // Made once: an Identifier from text looks its name up in JUCE's shared string pool.
        static const juce::Identifier keywordsId ("optionalKeywords"), displayNameId ("displayName"),
            locationId ("location"), typeId ("presetType"), fakeDeletedId ("bFakeDeleted");

        for (const auto& node : categoryTree)
        {
            PresetInfo info;
            info.collection = record.name;
            info.category = categoryName;
            info.keywords = node.getProperty (keywordsId).toString();
            info.name = node.getProperty (displayNameId).toString();

            if (info.name.isEmpty())
                info.name = node.getType().toString();

            info.displayName = info.name;
            info.location = node.getProperty (locationId).toString();
            info.presetID = node.getProperty (presetIdProperty()).toString();
            const int type = node.getProperty (typeId, 0);
            info.presetType = type != 0 ? type : 2;
            info.isDeletedFactoryPreset = node.getProperty (fakeDeletedId, false);
            records.add (std::move (info));
        }
    }

    // Only a collection with a factory folder can hold edited copies: the others cost no more
    // look-up. The disk thread gets the locations and gives back the flags.
    auto locations = std::make_shared<juce::StringArray>();
    auto edited = std::make_shared<std::vector<bool>>();

    for (const auto& info : records)
        locations->add (info.location);

    if (wait == Wait::never)
    {
        // One check per preset, each in the lane of its file: a factory file's never waits
        // behind a call held in the user folder.
        std::vector<PendingCheck> toStart;
        const auto factory = FactoryFolder();

        for (auto& info : records)
        {
            const auto location = info.location;
            info.isEditedFactoryPreset = knownCheck ({ "c\n" + folderName + "\n" + location, FileFromPath (location), { location, false },
                                                       [folderName, location, factory] (const DiskHook& reach)
                                                       {
                                                           reach (factory.getChildFile (folderName));

                                                           if (! FactoryFileExists (factory, folderName))
                                                               return CheckedOnDisk { location, false };

                                                           reach (FileFromPath (location));
                                                           return CheckedOnDisk { location, ! IsFactoryPresetLocation (location)
                                                                                                && HasFactoryCounterpart (factory, location) };
                                                       } },
                                                     toStart).flag;
        }

        startChecks (std::move (toStart));
    }
    else if (onDisk ([locations, edited, folderName, factory = FactoryFolder()] (const DiskHook& reach)
                {
                    reach (factory.getChildFile (folderName));

                    if (! FactoryFileExists (factory, folderName))
                        return;

                    for (const auto& location : *locations)
                    {
                        reach (FileFromPath (location));
                        edited->push_back (! IsFactoryPresetLocation (location) && HasFactoryCounterpart (factory, location));
                    }
                }))
        for (int i = 0; i < (int) edited->size() && i < records.size(); ++i)
            records.getReference (i).isEditedFactoryPreset = (*edited)[(size_t) i];

    if (out.isEmpty())
        out.swapWith (records);
    else
        out.addArray (records);
}

bool PresetDB::FindPresetByID (const juce::String& id, PresetInfo& out, Wait wait) const
{
    std::vector<bool> found;
    const auto records = findPresetsByID ({ id }, found, nullptr, wait);

    if (found.front())
        out = records.front();

    return found.front();
}

std::vector<PresetInfo> PresetDB::findPresetsByID (const juce::StringArray& ids, std::vector<bool>& found, bool* answered,
                                                   Wait wait) const
{
    std::vector<NodeView> views ((size_t) ids.size());
    found.assign ((size_t) ids.size(), false);

    {
        // Each id's places in the list: one walk of the trees finds them all.
        std::unordered_map<juce::String, std::vector<size_t>> wanted;

        for (int i = 0; i < ids.size(); ++i)
            wanted[ids[i]].push_back ((size_t) i);

        const juce::ScopedLock sl (lock);

        for (int c = 0; c < collections.size() && ! wanted.empty(); ++c)
        {
            const auto tree = collections.getReference (c).tree;

            for (int k = 0; k < tree.getNumChildren() && ! wanted.empty(); ++k)
            {
                const auto category = tree.getChild (k);

                for (int p = 0; p < category.getNumChildren() && ! wanted.empty(); ++p)
                {
                    // The first node with the id answers for it, as a search from the start would.
                    const auto place = wanted.find (category.getChild (p).getProperty (presetIdProperty()).toString());

                    if (place == wanted.end())
                        continue;

                    for (const auto i : place->second)
                        found[i] = readNode (c, k, p, views[i]);

                    wanted.erase (place);
                }
            }
        }
    }

    // Only the found ones are checked on disk.
    std::vector<NodeView> foundViews;

    for (size_t i = 0; i < views.size(); ++i)
        if (found[i])
            foundViews.push_back (views[i]);

    const auto checked = resolveAll (std::move (foundViews), answered, wait);
    std::vector<PresetInfo> records (views.size());

    for (size_t i = 0, next = 0; i < views.size(); ++i)
        if (found[i])
            records[i] = checked[next++];

    return records;
}

int PresetDB::GetPresetIndexByID (int collection, int category, const juce::String& id) const
{
    const juce::ScopedLock sl (lock);
    const auto node = categoryNode (collection, category);

    for (int p = 0; p < node.getNumChildren(); ++p)
        if (node.getChild (p).getProperty (presetIdProperty()).toString() == id)
            return p;

    return -1;
}

int PresetDB::GetPresetIndexByName (int collection, int category, const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    const juce::ScopedLock sl (lock);
    const auto node = categoryNode (collection, category);
    return node.indexOf (node.getChildWithName (name));
}

int PresetDB::GetNumPresets (int collection, int category) const
{
    const juce::ScopedLock sl (lock);
    return categoryNode (collection, category).getNumChildren();
}

int PresetDB::GetNumPresetsInCollection (int collection) const
{
    const juce::ScopedLock sl (lock);
    int total = 0;

    for (int k = 0; k < GetNumCategories (collection); ++k)
        total += GetNumPresets (collection, k);

    return total;
}

//==============================================================================
int PresetDB::GetNumFavorites() const
{
    const juce::ScopedLock sl (lock);
    return favoritePresets.size();
}

bool PresetDB::GetFavorite (int index, PresetInfo& out, Wait wait) const
{
    juce::String id;

    {
        const juce::ScopedLock sl (lock);

        if (! juce::isPositiveAndBelow (index, favoritePresets.size()))
            return false;

        id = favoritePresets.getReference (index).presetID;
    }

    return FindPresetByID (id, out, wait);
}

int PresetDB::GetNumRecents() const
{
    const juce::ScopedLock sl (lock);
    return recentPresets.size();
}

bool PresetDB::GetRecent (int index, PresetInfo& out, Wait wait) const
{
    juce::String id;

    {
        const juce::ScopedLock sl (lock);

        if (! juce::isPositiveAndBelow (index, recentPresets.size()))
            return false;

        id = recentPresets.getReference (index).presetID;
    }

    return FindPresetByID (id, out, wait);
}

//==============================================================================
PresetDB::CheckedOnDisk PresetDB::knownCheck (PendingCheck check, std::vector<PendingCheck>& toStart) const
{
    // The files changed since the answers were given: they are asked again.
    if (const auto stale = checksStale.load(); stale != checksSeen)
    {
        checksSeen = stale;
        checkedOnDisk.clear();
    }

    if (const auto known = checkedOnDisk.find (check.key); known != checkedOnDisk.end())
        return known->second;

    auto guess = check.guess;

    // One asked before the files changed is asked again: its answer is dropped.
    if (const auto asked = checksUnderWay.find (check.key); asked == checksUnderWay.end() || asked->second != checksSeen)
    {
        checksUnderWay[check.key] = checksSeen;
        toStart.push_back (std::move (check));
    }

    return guess;
}

void PresetDB::startChecks (std::vector<PendingCheck> checks) const
{
    if (checks.empty())
        return;

    if (checkCalls == nullptr)
        checkCalls = std::make_unique<PresetDiskCalls> (stalledFolders);

    DiskHook hook;

    {
        const juce::ScopedLock sl (lock);
        hook = diskHook;
    }

    const juce::File user (GetUserPresetFolder()), factory (FactoryFolder());
    const juce::Array<juce::File> roots { user, factory };

    // One call per lane: the factory folder's, the user folder's, and one for elsewhere.
    std::map<juce::String, std::vector<PendingCheck>> lanes;

    for (auto& check : checks)
    {
        const auto& place = check.place;
        const auto lane = place == factory || place.isAChildOf (factory) ? factory
                        : place == user || place.isAChildOf (user)       ? user
                                                                         : juce::File();
        lanes[lane.getFullPathName()].push_back (std::move (check));
    }

    for (auto& [lanePath, laneChecks] : lanes)
    {
        auto asked = std::make_shared<std::vector<PendingCheck>> (std::move (laneChecks));
        auto answers = std::make_shared<std::vector<CheckedOnDisk>>();
        const auto place = asked->front().place;
        const auto stale = checksSeen;

        checkCalls->Start ([asked, answers] (const DiskHook& reach)
                           {
                               for (const auto& check : *asked)
                                   answers->push_back (check.run (reach));
                           },
                           hook == nullptr ? DiskHook ([] (const juce::File&) {}) : hook, roots, diskTimeoutMs.load(),
                           [this, asked, answers, stale] (bool finished, bool)
                           {
                               bool changed = false;
                               const auto current = stale == checksStale.load();

                               for (size_t i = 0; i < asked->size(); ++i)
                               {
                                   const auto& check = (*asked)[i];

                                   if (const auto entry = checksUnderWay.find (check.key);
                                       entry != checksUnderWay.end() && entry->second == stale)
                                       checksUnderWay.erase (entry);

                                   if (! current)
                                       continue;

                                   // One given up on keeps its guess until the files change.
                                   const auto answer = finished && i < answers->size() ? (*answers)[i] : check.guess;
                                   changed = changed || answer.location != check.guess.location || answer.flag != check.guess.flag;
                                   checkedOnDisk[check.key] = answer;
                               }

                               // A record given without the answer is given again.
                               if (changed)
                                   const_cast<PresetDB*> (this)->sendActionMessage (Events::pdbUpdateEverything);
                           },
                           place);
    }
}

void PresetDB::announceChanges()
{
    ++checksStale;
    sendActionMessage (Events::pdbUpdateEverything);
}

bool PresetDB::IsChecking() const noexcept
{
    return ! checksUnderWay.empty() || (checkCalls != nullptr && checkCalls->IsBusy());
}
