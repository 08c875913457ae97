// The preset manager's preset files: the tree, saving and loading.
#include "framework/presets/PresetManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetDiskWorker.h"
#include "framework/presets/PresetFiles.h"
#include "framework/presets/PresetWriteOrder.h"
#include "platform/AtomicFile.h"
#include "platform/UserFiles.h"
#include "services/ZTPrefs.h"
#include "services/ZTPrefsOptions.h"
#include "store/ZTInternet.h"

#include <utility>
#include <map>
#include <mutex>
#include <optional>

namespace
{
// Deeper than any preset this framework writes; a crafted file nesting further is refused before
// JUCE's reader recurses into it.
constexpr int presetManagerTreeDepth = 64;

juce::uint64 presetManagerSoundsTaken = 0;   // message thread: how many sounds saves took

/** The window root's dirty flag cleared; the toolbar shows the change when there was one. */
void presetManagerMarkClean (GuiManager& gui)
{
    const bool wasDirty = gui.IsDirty();
    gui.MarkPresetClean();

    if (wasDirty)
        gui.RefreshToolbar();
}

/** The default user preset folder, beside the preferences: the one preset folder a save may
    make when it is missing (a first save after the install). Message thread. */
juce::File presetManagerDefaultFolder()
{
    return olvane::presets::FileFromPath (PresetDB::GetDefaultUserPresetFolder());
}

// Message thread: a save is kept for a preset folder that was away (by any manager of the
// process); the landing looks again after the next scan.
bool presetManagerKeptSavesWait = false;

/** A free name beside file for a preset that may not go over it: "Name (2)", "Name (3)"...,
    the name shortened where the number would make it too long to be written. */
juce::File presetManagerFreeSibling (const juce::File& file);

/** Disk thread: makes the file's missing folders below its preset folder (the one holding its
    collection), unless the ticket was abandoned. Nothing is made or written while a preset
    folder other than the default one (mayMake, made with its mark) is away: for a preset of the
    library (inLibrary) while it lacks its mark (IsPresetFolderThere: a share not mounted yet,
    maybe an empty folder in its place), else while it is missing. Nothing is made in its place
    then, and away tells so. False when the folder is not there. overtaken: as BeginLanding tells
    it. */
bool presetManagerMakeFolder (PresetWriteOrder::Ticket& ticket, const juce::File& file, const PresetManager::DiskHook& reach,
                              const juce::File& mayMake, bool inLibrary, bool* away = nullptr, bool* overtaken = nullptr)
{
    const auto folder = file.getParentDirectory();
    const auto presetFolder = folder.getParentDirectory().getParentDirectory();
    reach (folder);

    // A preset of the library is written only while its preset folder is there (a file outside
    // the library, the last session's sound, only where its folder is).
    if (presetFolder == mayMake || inLibrary || ! folder.isDirectory())
    {
        reach (presetFolder);

        const bool there = presetFolder == mayMake ? olvane::presets::MarkPresetFolder (presetFolder, true)
                         : inLibrary              ? olvane::presets::IsPresetFolderThere (presetFolder)
                                                  : presetFolder.isDirectory();

        if (! there)
        {
            juce::Logger::writeToLog ("SavePreset() - the preset folder " + presetFolder.getFullPathName()
                                      + " is not there; nothing is made or written in its place");

            if (away != nullptr)
                *away = true;

            return false;
        }
    }

    if (folder.isDirectory())
        return true;

    if (! PresetWriteOrder::BeginLanding (ticket, folder, overtaken))
        return false;

    const auto made = folder.createDirectory();
    PresetWriteOrder::EndLanding (ticket, folder);
    return made.wasOk();
}

/** Disk thread: makes the file's missing folders (presetManagerMakeFolder), then replaces the file
    with the bytes in its turn among the process's writes of it; neither begins once the ticket
    was abandoned. Whether the file was written is set before its turn ends: once the ticket is
    abandoned with nothing landing, `written` holds the outcome for good. overtaken, when given,
    tells whether a write of a later turn already stood in the file: nothing was written. */
void presetManagerReplace (PresetWriteOrder::Ticket& ticket, const juce::File& file, const juce::MemoryBlock& bytes,
                           const PresetManager::DiskHook& reach, const juce::File& mayMake, bool inLibrary, std::atomic<bool>& written,
                           bool* overtaken = nullptr, bool* away = nullptr)
{
    if (overtaken != nullptr)
        *overtaken = false;

    if (! presetManagerMakeFolder (ticket, file, reach, mayMake, inLibrary, away, overtaken))
        return;

    reach (file);

    if (! PresetWriteOrder::BeginLanding (ticket, file, overtaken))
        return;

    const auto replaced = olvane::platform::writeFileAtomically (file, [&bytes] (juce::OutputStream& out)
                                                                 { return out.write (bytes.getData(), bytes.getSize()); });
    written = replaced;
    PresetWriteOrder::EndLanding (ticket, file, replaced ? std::optional<juce::uint64> (PresetWriteOrder::Digest (bytes)) : std::nullopt);
}

/** Disk thread: keeps a save whose preset folder is away as a save kept at an end is kept, so
    it lands once the folder is back, by the same rule. Nothing is kept once the ticket was
    abandoned: a save told as not saved never lands later. */
bool presetManagerKeepForFolder (PresetWriteOrder::Ticket& ticket, const juce::File& keptFolder, const juce::File& file,
                                 const juce::MemoryBlock& bytes);

juce::File presetManagerKeptSavesFolder();

/** The preset's bytes under another name (the name a save beside another file took). */
juce::MemoryBlock presetManagerRenamed (const juce::MemoryBlock& bytes, const juce::String& name)
{
    auto tree = olvane::presets::ReadValueTreeData (bytes.getData(), bytes.getSize(), presetManagerTreeDepth);

    if (! tree.hasType ("main"))
        return bytes;

    tree.setProperty ("presetName", name, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** How a user's save of a preset file ended on the disk thread. */
struct PresetManagerSaveWrite
{
    std::atomic<bool> written { false };
    bool later = false;      // a save or delete of the user clicked later stands in the file
    juce::File beside;       // written beside the file, which held another's change: there
    bool away = false;       // its preset folder was away: nothing was made or written there
    bool keptForFolder = false;   // and the save is kept until the folder is back
};

/** Disk thread: a user's save of a preset file. Under its preset folder's lock (the one every
    copy of the program takes to write there), the file is read and replaced only while it holds
    what the user last saw of it (the ticket's SeenFiles), or is gone (an edit written again beats
    a delete elsewhere). Another's change found there stays, and the preset goes beside it under
    the next free "Name (n)". The lock is waited for within lockWaitMs, given up with the ticket;
    a file that is there and cannot be read is not written over. */
void presetManagerSaveFile (PresetWriteOrder::Ticket& ticket, const juce::File& file, const juce::MemoryBlock& bytes,
                            const PresetManager::DiskHook& reach, const juce::File& mayMake, bool inLibrary, int lockWaitMs,
                            PresetManagerSaveWrite& outcome)
{
    using olvane::presets::FolderWriteLock;
    using Verdict = PresetWriteOrder::SeenFiles::Verdict;
    const auto presetFolder = file.getParentDirectory().getParentDirectory().getParentDirectory();

    // Everything the write touches is reached before the lock is taken, so a folder that holds
    // the calls holds no lock another copy waits for.
    reach (file);
    reach (FolderWriteLock::lockFile (presetFolder));

    if (! presetManagerMakeFolder (ticket, file, reach, mayMake, inLibrary, &outcome.away))
        return;

    // The bytes go to a temporary beside the file with no lock held, however long the folder
    // takes over them; the lock is held for the check and the rename alone, so another copy's
    // write is kept waiting no longer than that.
    std::optional<FolderWriteLock> held;
    auto verdict = Verdict::replace;
    bool checked = false, landing = false;
    const auto digest = PresetWriteOrder::Digest (bytes);

    const auto replaced = olvane::platform::writeFileAtomically (file, [&] (juce::OutputStream& out)
    {
        if (! out.write (bytes.getData(), bytes.getSize()))
            return false;

        out.flush();
        held.emplace (presetFolder, FolderWriteLock::Clock::now() + std::chrono::milliseconds (lockWaitMs),
                      [&ticket] { return PresetWriteOrder::IsAbandoned (ticket); });

        std::optional<juce::uint64> holds;

        if (held->busy() || ! PresetWriteOrder::ReadHolds (file, holds))
            return false;

        checked = true;
        verdict = ticket.seen == nullptr || holds == digest ? Verdict::replace : ticket.seen->Decide (file, holds, ticket.Turn());
        landing = verdict == Verdict::replace && PresetWriteOrder::BeginLanding (ticket, file);
        return landing;
    });

    if (landing)
    {
        outcome.written = replaced;
        PresetWriteOrder::EndLanding (ticket, file, replaced ? std::optional<juce::uint64> (digest) : std::nullopt);

        if (replaced && ticket.seen != nullptr)
            ticket.seen->Left (file, digest, ticket.Turn());

        return;
    }

    if (held.has_value() && held->busy())
    {
        juce::Logger::writeToLog ("SavePreset() - another copy of the program kept the preset folder locked; not saved: " + file.getFullPathName());
        return;
    }

    if (! checked)
    {
        juce::Logger::writeToLog ("SavePreset() - the preset could not be written, or the file in its place could not be read; not saved: "
                                  + file.getFullPathName());
        return;
    }

    if (verdict == Verdict::later)
    {
        outcome.later = true;
        return;
    }

    if (verdict != Verdict::others)
        return;   // the ticket was abandoned at its turn

    // Another's change stands in the file: the preset goes beside it, the lock still held.
    const auto beside = presetManagerFreeSibling (file);

    if (beside == juce::File())
        return;

    const auto renamed = presetManagerRenamed (bytes, beside.getFileNameWithoutExtension());
    outcome.beside = beside;
    presetManagerReplace (ticket, beside, renamed, reach, mayMake, inLibrary, outcome.written);

    if (outcome.written && ticket.seen != nullptr)
        ticket.seen->Left (beside, PresetWriteOrder::Digest (renamed), ticket.Turn());
}
} // namespace

//==============================================================================
bool PresetManager::SavePresetToValueTree (juce::ValueTree& tree, PresetInfo& info, bool clearDirty,
                                           bool includeGlobalMappings)
{
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetName", info.name, nullptr);
    tree.setProperty ("presetType", info.presetType, nullptr);
    tree.setProperty ("optionalKeywords", info.keywords, nullptr);
    tree.setProperty ("standaloneTempo", core != nullptr ? core->GetStandaloneTempo() : 120.0, nullptr);

    lastKeywords = info.keywords;
    lastCategory = info.category;
    lastPresetType = info.presetType;

    juce::ValueTree pd ("pd");
    tree.appendChild (pd, nullptr);

    if (auto* container = core != nullptr ? core->GetContainer() : nullptr)
        container->SaveState (pd);

    juce::ValueTree mpe ("mpe");
    tree.appendChild (mpe, nullptr);

    if (auto* manager = mpeMapping())
        manager->SaveToValueTree (mpe);

    if (auto* cables = cableManager())
    {
        juce::ValueTree cableTree ("cables");
        tree.appendChild (cableTree, nullptr);
        cables->SaveCables (cableTree);
    }

    juce::ValueTree mappings ("mappings");
    tree.appendChild (mappings, nullptr);

    if (auto* mapping = controlMapping())
        mapping->SaveMappings (mappings, includeGlobalMappings ? 2 : 0);

    if (clearDirty)
        if (auto* gui = windowRoot())
            presetManagerMarkClean (*gui);

    return true;
}

bool PresetManager::WritePresetToStream (juce::OutputStream& stream, PresetInfo& info)
{
    juce::ValueTree tree ("main");
    SavePresetToValueTree (tree, info, false, false);
    tree.writeToStream (stream);
    stream.flush();

    auto* file = dynamic_cast<juce::FileOutputStream*> (&stream);
    return file == nullptr || ! file->getStatus().failed();
}

juce::String PresetManager::GetUserPresetFile (const juce::String& collectionName, const juce::String& category,
                                               const juce::String& name, bool preferFactory)
{
    using olvane::presets::SafeChild;

    auto* database = PresetDB::GetShared();
    const auto extension = "." + ZTPrefs::getInstance()->presetFileExtension;

    // A name that cannot stand as one folder or file name (empty, ".", "..") gives no path at all
    // rather than one outside the preset folders.
    const auto below = [&] (const juce::String& root)
    {
        return SafeChild (SafeChild (SafeChild (juce::File (root), juce::File::createLegalFileName (collectionName)),
                                     juce::File::createLegalFileName (category)),
                          juce::File::createLegalFileName (name) + extension);
    };

    const auto userFile = below (database != nullptr ? database->GetUserPresetFolder()
                                                     : PresetDB::GetDefaultUserPresetFolder());

    if (preferFactory && userFile != juce::File())
    {
        const auto factoryFile = below (PresetDB::GetFactoryPresetFolder());
        auto factoryOnly = std::make_shared<bool> (false);

        if (RunOnDisk ([userFile, factoryFile, factoryOnly] (const DiskHook& reach)
                       {
                           reach (userFile);

                           if (! userFile.existsAsFile() && factoryFile != juce::File())
                           {
                               reach (factoryFile);
                               *factoryOnly = factoryFile.existsAsFile();
                           }
                       })
            && *factoryOnly)
            return factoryFile.getFullPathName();
    }

    return userFile == juce::File() ? juce::String() : userFile.getFullPathName();
}

juce::File PresetManager::GetUserPresetFile (const juce::String& collectionName, const juce::String& category,
                                             const juce::String& name)
{
    const auto path = GetUserPresetFile (collectionName, category, name, false);
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

void PresetManager::CurrentPresetHasFactoryOriginal (std::function<void (bool has)> answer)
{
    auto* database = PresetDB::GetShared();

    const auto path = database != nullptr && currentPreset.location.isNotEmpty()
                          ? GetUserPresetFile (currentPreset.collection, currentPreset.category, currentPreset.name, false)
                          : juce::String();

    if (path.isEmpty())
    {
        if (answer != nullptr)
            answer (false);

        return;
    }

    // A factory folder that does not answer has no original to offer.
    auto has = std::make_shared<bool> (false);

    StartOnDisk ([path, has, factory = PresetDB::FactoryFolder()] (const DiskHook& reach)
                 {
                     reach (factory);
                     *has = PresetDB::HasFactoryCounterpart (factory, path);
                 },
                 [has, answer = std::move (answer)] (bool finished, bool)
                 {
                     if (answer != nullptr)
                         answer (finished && *has);
                 },
                 PresetDB::FactoryFolder());
}

void PresetManager::SaveCurrentPreset()
{
    auto* database = PresetDB::GetShared();

    if (database == nullptr)
    {
        ShowSaveDialog();
        return;
    }

    // What is saved is what plays now: a preset loaded before the disk answers does not change it.
    const auto info = currentPreset;
    auto asking = std::make_shared<SaveAsking>();
    asking->info = info;
    asking->sound = TakeSound (info);
    savesAsking.push_back (asking);

    // The location may come from a host's state or a dropped file: only a preset file of the
    // library is written over. Whether one is there now is asked of the disk thread: a folder
    // that does not answer fails the save, as the write there would.
    auto savable = std::make_shared<bool> (false);
    const auto location = info.location;

    StartOnDisk ([savable, path = location, user = juce::File (database->GetUserPresetFolder()),
                  factory = PresetDB::FactoryFolder(), seen = seenFiles,
                  extension = ZTPrefs::getInstance()->presetFileExtension] (const DiskHook& reach)
    {
        const auto file = olvane::presets::FileFromPath (path);
        reach (file);
        *savable = PresetDB::IsSavablePresetPath (path, user, factory, extension);

        // A preset this run never loaded (a host's state names it): what it holds at the click
        // is what the save may go over.
        if (std::optional<juce::uint64> holds; *savable && PresetWriteOrder::ReadHolds (file, holds))
            seen->SawIfUnknown (file, holds);
    },
    [this, savable, info, asking] (bool answered, bool)
    {
        savesAsking.erase (std::remove (savesAsking.begin(), savesAsking.end(), asking), savesAsking.end());
        auto* sound = &asking->sound;

        if (! answered)
        {
            juce::Logger::writeToLog ("SavePreset() - the preset's folder did not answer; not saved: " + info.location);
            reportSave (false);
        }
        else if (*savable)
        {
            StartSave (info, std::move (*sound), true, true, {});
        }
        else if (presetChanges == sound->presetChanges)
        {
            ShowSaveDialog();
        }
        else
        {
            // The dialog would offer the preset loaded since, not the sound that was saved.
            juce::Logger::writeToLog ("SavePreset() - another preset was loaded before the save could ask where to go; not saved");
            reportSave (false);
        }
    },
    olvane::presets::FileFromPath (location));
}

void PresetManager::reportSave (bool saved)
{
    // The window's status strip says "Saved" for the first only.
    tellStrip (saved ? "saved_preset" : "preset_not_saved");
}

void PresetManager::tellStrip (const juce::String& message)
{
    // The strip hears its messages on the message thread; an edit's thread hands them there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([message] { tellStrip (message); });
        return;
    }

    if (ZTInternet::getReferenceCount() > 0)
        ZTInternet::getInstance()->sendActionMessage (message);
}

bool PresetManager::RunOnDisk (std::function<void (const DiskHook& reach)> job, bool* refusedAtOnce)
{
    if (saveDiskWorker == nullptr)
        saveDiskWorker = std::make_unique<PresetDiskWorker> (0);

    auto* database = PresetDB::GetShared();
    const juce::File user (database != nullptr ? database->GetUserPresetFolder() : PresetDB::GetDefaultUserPresetFolder());
    bool refused = false;

    // An abandoned worker has let its thread go: the next call starts a new one.
    const auto finished = stalledFolders.RunWithin (*saveDiskWorker, std::move (job), diskHook,
                                                    { user, PresetDB::FactoryFolder() }, diskTimeoutMs, {}, &refused);

    if (refusedAtOnce != nullptr)
        *refusedAtOnce = refused;

    if (refused)
        juce::Logger::writeToLog ("PresetManager - a disk call reached a folder where an earlier one has not ended; it gives up");
    else if (! finished)
        juce::Logger::writeToLog ("PresetManager - a disk call did not end in time and is abandoned");

    return finished;
}

void PresetManager::StartOnDisk (std::function<void (const DiskHook& reach)> job, std::function<void (bool finished, bool refused)> then,
                                 const juce::File& place, bool replacing)
{
    if (diskCalls == nullptr)
    {
        diskCalls = std::make_unique<PresetDiskCalls> (stalledFolders);
        diskCalls->onSlow = [] (const juce::File& place) { reportSlow (place); };
    }

    auto* database = PresetDB::GetShared();
    const juce::File user (database != nullptr ? database->GetUserPresetFolder() : PresetDB::GetDefaultUserPresetFolder());

    auto answer = [then = std::move (then), replacing] (bool finished, bool refused)
    {
        if (refused)
            juce::Logger::writeToLog ("PresetManager - a disk call reached a folder that does not answer; it gives up");
        else if (! finished && replacing)
            juce::Logger::writeToLog ("PresetManager - a later read took this one's place");

        then (finished, refused);
    };

    diskCalls->Start (std::move (job), diskHook, { user, PresetDB::FactoryFolder() }, diskTimeoutMs, std::move (answer),
                      place, replacing);
}

void PresetManager::reportSlow (const juce::File& place)
{
    juce::Logger::writeToLog ("PresetManager - the preset folder is slow; the click waits for it: " + place.getFullPathName());

    if (ZTInternet::getReferenceCount() > 0)
        ZTInternet::getInstance()->sendActionMessage ("preset_folder_slow");
}

PresetManager::TakenSound PresetManager::TakeSound (PresetInfo info)
{
    TakenSound sound;
    sound.presetChanges = presetChanges;
    sound.order = ++presetManagerSoundsTaken;
    sound.turn = std::make_shared<PresetWriteOrder::Ticket> (seenFiles);

    // Only taken: what the save dialog offers next changes once the write starts, as before.
    const auto keywords = lastKeywords;
    const auto category = lastCategory;
    const auto type = lastPresetType;
    juce::MemoryOutputStream bytes (sound.bytes, false);
    WritePresetToStream (bytes, info);
    lastKeywords = keywords;
    lastCategory = category;
    lastPresetType = type;
    return sound;
}

bool PresetManager::SavePreset (const PresetInfo& preset, bool updateDatabase, bool selectSaved)
{
    // Asked for on the message thread while it still serves the window (a module's save): the
    // save is started and true answered at once; the status strip says how it ended ("Preset Not
    // Saved"). Once the application was told to quit no event is served any more, and the last
    // session's save waits for its write, within the disk timeout; so does any other thread.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages != nullptr && messages->isThisTheMessageThread() && ! messages->hasStopMessageBeenSent())
    {
        StartSave (preset, updateDatabase, selectSaved, {});
        return true;
    }

    auto copy = preset;
    return SavePreset (copy, updateDatabase, selectSaved);
}

bool PresetManager::SavePreset (PresetInfo& info, bool updateDatabase, bool selectSaved)
{
    juce::Logger::writeToLog ("SavePreset() ENTER");

    const auto rememberedCollection = GetCurrentCollectionName();
    const auto rememberedCategory = GetCurrentCategoryName (false);
    auto* database = PresetDB::GetShared();

    // A factory file is never written: its edit goes to the user copy. Both looks at the folders
    // are the disk thread's; one that does not answer fails the save.
    bool located = true;

    if (database != nullptr && olvane::presets::FileFromPath (info.location) != juce::File())
    {
        struct Place { bool isFactoryFile = false, hasOriginal = false; };
        auto place = std::make_shared<Place>();
        const auto location = info.location;
        const auto userCopy = database->GetUserPathForPreset (location);

        located = RunOnDisk ([place, location, userCopy, factory = PresetDB::FactoryFolder()] (const DiskHook& reach)
        {
            const auto file = olvane::presets::FileFromPath (location);
            reach (file.getParentDirectory().getParentDirectory().getParentDirectory());
            place->isFactoryFile = PresetDB::IsFactoryPresetLocation (location);
            reach (factory);
            place->hasOriginal = PresetDB::HasFactoryCounterpart (factory, place->isFactoryFile ? userCopy : location);
        });

        if (located && place->isFactoryFile)
            info.location = userCopy;

        info.isEditedFactoryPreset = place->hasOriginal;
    }

    bool result = false;
    juce::File beside;
    const auto file = located ? olvane::presets::FileFromPath (info.location) : juce::File();

    if (file != juce::File())
    {

        // The instance's state is read here; only the bytes go to the disk thread. All at once:
        // a write that fails (a full disk) keeps the old file, and with it the database entry,
        // which is only replaced below once the new content is in place.
        juce::MemoryOutputStream bytes;

        if (WritePresetToStream (bytes, info))
            result = writeOnDisk (file, bytes.getMemoryBlock(), updateDatabase, beside);
    }

    // Another's change stood in the file: the preset went beside it, under the name it took.
    if (result && beside != juce::File())
    {
        info.location = beside.getFullPathName();
        info.name = info.displayName = beside.getFileNameWithoutExtension();
        info.presetID = juce::Uuid().toString();
        info.isEditedFactoryPreset = false;
    }

    if (result)
        finishSave (info, updateDatabase, selectSaved, rememberedCollection, rememberedCategory);

    if (result && beside != juce::File())
        tellStrip (savedBesideMessage + info.name);
    else
        reportSave (result);
    juce::Logger::writeToLog ("SavePreset() EXIT");
    return result;
}

bool PresetManager::recordSaved (PresetInfo& info)
{
    auto* database = PresetDB::GetShared();

    if (database == nullptr)
        return false;

    // The user moved to another preset folder while the write was under way: the file stays in
    // the folder it was saved to, whose scan lists it, and the new folder's lists and recent
    // presets never name it.
    if (! database->IsUserPresetLocation (info.location))
    {
        juce::Logger::writeToLog ("SavePreset() - saved in a preset folder the user has since left; it is listed there, not here: "
                                  + info.location);
        return false;
    }

    if (info.presetID.isEmpty())
        info.presetID = juce::Uuid().toString();

    if (info.displayName.isEmpty())
        info.displayName = info.name;

    // The database lists a preset under the folder it lies in, which a scan finds again: a
    // category whose name is no legal folder name ("Bass/Sub") is listed as its folder is
    // called ("BassSub").
    info.category = juce::File::createLegalFileName (info.category);
    goneLocations.removeString (info.location);
    database->RecordWrittenPreset (info);
    return true;
}

void PresetManager::finishSave (PresetInfo& info, bool updateDatabase, bool selectSaved,
                                const juce::String& rememberedCollection, const juce::String& rememberedCategory,
                                bool overtaken)
{
    if (updateDatabase && PresetDB::GetShared() != nullptr)
    {
        const bool recorded = recordSaved (info);

        // Another preset was made current after the save was asked for: it stays current, and
        // the lists keep what the user chose since.
        if (overtaken || ! recorded)
        {
            if (recorded)
                AddRecentPreset (info.presetID, false);

            rebuildKeepingPosition();
            refindCurrentPreset();
            return;
        }

        if (selectSaved)
        {
            if (info.collection != GetCurrentCollectionName())
                SetCurrentCollection (info.collection);

            if (info.category != currentPreset.category)
                SelectCategory (info.category);
        }

        AddRecentPreset (info.presetID, false);
        currentPreset = info;
        ++presetChanges;
        RebuildLists (info.collection);

        if (! selectSaved)
        {
            if (rememberedCollection != info.collection)
                RebuildLists (rememberedCollection);

            if (rememberedCategory != currentPreset.category)
                SelectCategory (rememberedCategory);
        }

        if (selectSaved)
            rememberForNextStart();
    }
}

//==============================================================================
struct PresetManager::SaveUnderWay
{
    int id = 0;
    PresetInfo info;
    TakenSound sound;
    bool updateDatabase = false, selectSaved = false;
    juce::String rememberedCollection, rememberedCategory;
    SaveDone done;
    std::shared_ptr<PresetWriteOrder::Ticket> ticket;   // the turn taken with the sound
    bool cancelled = false;
};

int PresetManager::StartSave (PresetInfo info, bool updateDatabase, bool selectSaved, SaveDone done)
{
    auto sound = TakeSound (info);
    return StartSave (std::move (info), std::move (sound), updateDatabase, selectSaved, std::move (done));
}

int PresetManager::StartSave (PresetInfo info, TakenSound sound, bool updateDatabase, bool selectSaved, SaveDone done)
{
    juce::Logger::writeToLog ("SavePreset() started");

    auto save = std::make_shared<SaveUnderWay>();
    save->id = ++lastSaveId;
    save->info = std::move (info);
    save->sound = std::move (sound);
    save->updateDatabase = updateDatabase;
    save->selectSaved = selectSaved;
    save->rememberedCollection = GetCurrentCollectionName();
    save->rememberedCategory = GetCurrentCategoryName (false);
    save->done = std::move (done);
    save->ticket = save->sound.turn != nullptr ? save->sound.turn : std::make_shared<PresetWriteOrder::Ticket> (seenFiles);
    savesUnderWay.push_back (save);

    auto* database = PresetDB::GetShared();
    const auto location = save->info.location;

    if (database == nullptr || olvane::presets::FileFromPath (location) == juce::File())
    {
        startWrite (save);
        return save->id;
    }

    // A factory file is never written: its edit goes to the user copy. Both looks at the folders
    // are the disk thread's; one that does not answer fails the save.
    struct Place { bool isFactoryFile = false, hasOriginal = false; };
    auto place = std::make_shared<Place>();
    const auto userCopy = database->GetUserPathForPreset (location);

    StartOnDisk ([place, location, userCopy, factory = PresetDB::FactoryFolder()] (const DiskHook& reach)
    {
        const auto file = olvane::presets::FileFromPath (location);
        reach (file.getParentDirectory().getParentDirectory().getParentDirectory());
        place->isFactoryFile = PresetDB::IsFactoryPresetLocation (location);
        reach (factory);
        place->hasOriginal = PresetDB::HasFactoryCounterpart (factory, place->isFactoryFile ? userCopy : location);
    },
    [this, save, place, userCopy] (bool located, bool)
    {
        if (save->cancelled)
            return;

        if (! located)
        {
            endSave (save, false);
            return;
        }

        if (place->isFactoryFile)
            save->info.location = userCopy;

        save->info.isEditedFactoryPreset = place->hasOriginal;
        startWrite (save);
    },
    olvane::presets::FileFromPath (location));

    return save->id;
}

void PresetManager::startWrite (std::shared_ptr<SaveUnderWay> save)
{
    const auto file = olvane::presets::FileFromPath (save->info.location);

    // The sound was taken when the save was asked for; only the bytes go to the disk thread.
    if (file == juce::File() || save->sound.bytes.isEmpty())
    {
        endSave (save, false);
        return;
    }

    lastKeywords = save->info.keywords;
    lastCategory = save->info.category;
    lastPresetType = save->info.presetType;

    auto write = std::make_shared<PresetManagerSaveWrite>();
    auto shared = std::make_shared<const juce::MemoryBlock> (save->sound.bytes);

    const auto ended = [this, save, write]
    {
        const bool saved = write->written.load();

        // Another's change stood in the file: the preset went beside it, under the name it took.
        if (saved && write->beside != juce::File())
        {
            save->info.location = write->beside.getFullPathName();
            save->info.name = save->info.displayName = write->beside.getFileNameWithoutExtension();
            save->info.presetID = juce::Uuid().toString();
            save->info.isEditedFactoryPreset = false;
        }

        // A save the user cancelled says nothing; a file it still wrote is listed as it is.
        if (save->cancelled)
        {
            if (saved && save->updateDatabase)
            {
                recordSaved (save->info);
                RebuildLists (GetCurrentCollectionName());
            }

            return;
        }

        endSave (save, saved, ! saved && write->later, saved && write->beside != juce::File(), ! saved && write->keptForFolder);
    };

    StartOnDisk ([ticket = save->ticket, write, shared, file, lockWaitMs = diskTimeoutMs / 2, keep = save->updateDatabase,
                  keptFolder = presetManagerKeptSavesFolder(), mayMake = presetManagerDefaultFolder()] (const DiskHook& reach)
    {
        presetManagerSaveFile (*ticket, file, *shared, reach, mayMake, keep, lockWaitMs, *write);

        // A preset of the library whose folder is away waits for it as a save kept at a quit does.
        if (write->away && keep && keptFolder != juce::File())
            write->keptForFolder = presetManagerKeepForFolder (*ticket, keptFolder, file, *shared);
    },
    [file, ended] (bool, bool refused)
    {
        // Answered at the write's end, however slowly the folder answers; only a folder that
        // does not answer at all turns the write away before it starts.
        if (refused)
            juce::Logger::writeToLog ("SavePreset() - the preset's folder does not answer; not saved: " + file.getFullPathName());

        ended();
    },
    file);
}

void PresetManager::endSave (const std::shared_ptr<SaveUnderWay>& save, bool saved, bool laterClickStands, bool beside, bool keptForFolder)
{
    savesUnderWay.erase (std::remove (savesUnderWay.begin(), savesUnderWay.end(), save), savesUnderWay.end());

    const bool overtaken = presetChanges != save->sound.presetChanges;

    if (saved)
        finishSave (save->info, save->updateDatabase, save->selectSaved, save->rememberedCollection,
                    save->rememberedCategory, overtaken);

    if (keptForFolder)
    {
        // Not saved, not lost: it lands once its folder is back.
        juce::Logger::writeToLog ("SavePreset() - the preset folder is not there; the preset is kept and written once the folder is back: "
                                  + save->info.location);

        presetManagerKeptSavesWait = true;

        if (ZTInternet::getReferenceCount() > 0)
            ZTInternet::getInstance()->sendActionMessage ("preset_save_waits_for_folder");
    }
    else if (laterClickStands)
    {
        // Not a failure: what the user did later stays.
        juce::Logger::writeToLog ("SavePreset() - a change of this preset clicked later stands in its file; this save is not written: "
                                  + save->info.location);
        tellStrip ("preset_save_overtaken");
    }
    else if (beside)
    {
        juce::Logger::writeToLog ("SavePreset() - another change stood in the preset's file; it stays, and the preset is saved beside it: "
                                  + save->info.location);
        tellStrip (savedBesideMessage + save->info.name);
    }
    else
    {
        reportSave (saved);
        juce::Logger::writeToLog (saved ? "SavePreset() saved" : "SavePreset() not saved");
    }

    if (save->done != nullptr)
        save->done (saved, save->info, saved ? overtaken : (laterClickStands || keptForFolder));
}

void PresetManager::CancelSave (int saveId)
{
    for (auto it = savesUnderWay.begin(); it != savesUnderWay.end(); ++it)
    {
        const auto save = *it;

        if (save->id != saveId)
            continue;

        save->cancelled = true;

        if (save->ticket != nullptr && PresetWriteOrder::Abandon (*save->ticket))
            juce::Logger::writeToLog ("SavePreset() - cancelled before its write began: " + save->info.location);

        savesUnderWay.erase (it);
        return;
    }
}

//==============================================================================
namespace
{
constexpr int presetManagerKeepBoundMs = 1500;
constexpr int presetManagerMostKeptSaves = 64;                      // handled per start; the rest wait for the next
constexpr juce::int64 presetManagerKeptRecordBytes = 64 * 1024;     // the text of a record
// A file name's longest on the usual file systems (255 bytes), less the room the temporary a
// write makes beside the file takes for its longer name.
constexpr int presetManagerMostNameBytes = 255 - 32;
const juce::String presetManagerKeptSaveExtension (".keptsave");

// A kept save is one file, "<order>-<uuid>.keptsave", written at once: the record's XML text, a
// zero byte, then the preset's bytes. The order (16 hex digits) is the time of the end that kept
// it and the click's place among that end's, so the names sort in the order of the clicks of one
// end; which of two copies' records lands first changes nothing, since each lands only over what
// its user saw. The record says where the preset goes and what that file may hold for the save
// to be written over it:
//   location  the preset file; folder: the user preset folder when it was kept
//   chain     the digests of the sounds kept of that file at that end, in click order; place:
//             this one's index in it
//   base      the digest of what the file held when the user last saw it (loaded, saved or was
//             asked about it); none: not known
//   asked     "new" for a save whose user saw no file there (or a Save dialog's that never learnt
//             whether one was): it is never written over one the user was not asked about
// An earlier version kept "<uuid>.xml" beside "<uuid>.preset", the click's time in "taken"; such
// pairs land first, in the order of those times.
constexpr int presetManagerKeptOrderDigits = 16;

juce::File presetManagerKeptSavesFolder()
{
    return PresetDB::GetUnsavedChangesFolder();
}

juce::String presetManagerDigestText (juce::uint64 digest)
{
    return juce::String::toHexString ((juce::int64) digest).paddedLeft ('0', 16);
}

/** The turn in a kept save's name; 0 for a name without one (an earlier version's record). */
juce::uint64 presetManagerKeptOrder (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto digits = name.upToFirstOccurrenceOf ("-", false, false);

    if (! file.hasFileExtension (presetManagerKeptSaveExtension) || digits.length() != presetManagerKeptOrderDigits
        || ! digits.containsOnly ("0123456789abcdef"))
        return 0;

    return (juce::uint64) digits.getHexValue64();
}

/** A free name beside file for a preset that may not go over it: "Name (2)", "Name (3)"...,
    the name shortened where the number would make it too long to be written. */
juce::File presetManagerFreeSibling (const juce::File& file)
{
    const auto extension = file.getFileExtension();

    for (int n = 2; n < 100000; ++n)
    {
        const auto suffix = " (" + juce::String (n) + ")" + extension;
        auto stem = file.getFileNameWithoutExtension();

        while (stem.isNotEmpty() && (int) (stem + suffix).getNumBytesAsUTF8() > presetManagerMostNameBytes)
            stem = stem.dropLastCharacters (1);

        const auto sibling = file.getSiblingFile (stem.trimEnd() + suffix);

        if (! sibling.exists())
            return sibling;
    }

    return {};
}

/** A kept save's record file written at once with the record's text and the sound. */
bool presetManagerWriteKeptRecord (const juce::File& recordFile, const juce::String& record, const juce::MemoryBlock& bytes)
{
    const auto text = record.toUTF8();

    return olvane::platform::writeFileAtomically (recordFile, [&bytes, &text] (juce::OutputStream& out)
    {
        return out.write (text.getAddress(), text.sizeInBytes()) // with its zero byte
            && out.write (bytes.getData(), bytes.getSize());
    });
}

bool presetManagerKeepForFolder (PresetWriteOrder::Ticket& ticket, const juce::File& keptFolder, const juce::File& file,
                                 const juce::MemoryBlock& bytes)
{
    if (! keptFolder.createDirectory().wasOk())
        return false;

    // The folder it waits for is the one the file lies in (folder/collection/category/file); its
    // base is what the user last saw of the file, none when they never saw it.
    juce::XmlElement record ("KEPTSAVE");
    record.setAttribute ("location", file.getFullPathName());
    const auto presetFolder = file.getParentDirectory().getParentDirectory().getParentDirectory();
    record.setAttribute ("folder", olvane::presets::WithSeparator (presetFolder.getFullPathName()));
    record.setAttribute ("chain", presetManagerDigestText (PresetWriteOrder::Digest (bytes)));
    record.setAttribute ("place", 0);

    if (const auto seen = ticket.seen != nullptr ? ticket.seen->Base (file) : std::nullopt; seen.has_value())
    {
        if (seen->has_value())
            record.setAttribute ("base", presetManagerDigestText (**seen));
        else
            record.setAttribute ("asked", "new");
    }

    // Named as an end names its records: they sort in the order they were kept.
    const auto name = juce::String::toHexString ((juce::int64) ((juce::uint64) juce::Time::currentTimeMillis() << 16))
                          .paddedLeft ('0', presetManagerKeptOrderDigits)
                    + "-" + juce::Uuid().toString();

    const auto recordFile = keptFolder.getChildFile (name + presetManagerKeptSaveExtension);

    if (! PresetWriteOrder::BeginLanding (ticket, recordFile))
        return false;

    const auto kept = presetManagerWriteKeptRecord (recordFile, record.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), bytes);
    PresetWriteOrder::EndLanding (ticket, recordFile);
    return kept;
}
} // namespace

void PresetManager::SawPresetFile (const juce::String& path, std::optional<juce::uint64> digest)
{
    if (const auto file = olvane::presets::FileFromPath (path); file != juce::File())
        seenFiles->Saw (file, digest);
}

void PresetManager::keepUnfinishedSaves()
{
    struct Kept
    {
        juce::String location;
        juce::MemoryBlock bytes;
        juce::uint64 order = 0;
        std::optional<juce::uint64> base;
        bool asNew = false;
        juce::String record;   // filled below, in click order
        bool kept = false;
    };

    auto kept = std::make_shared<std::vector<Kept>>();
    auto* database = PresetDB::GetShared();

    const auto add = [&] (juce::String location, const TakenSound& sound, bool asNew)
    {
        // A factory file is never written: its edit goes to the user copy.
        if (database != nullptr && PresetDB::IsFactoryPresetLocation (location))
            location = database->GetUserPathForPreset (location);

        // The base is what the user last saw of this very file; a save from the Save dialog that
        // never learnt what is there has none: no file is expected.
        const auto file = olvane::presets::FileFromPath (location);
        std::optional<juce::uint64> base;

        if (const auto seen = seenFiles->Base (file); seen.has_value() && ! asNew)
        {
            base = *seen;
            asNew = ! base.has_value();
        }

        if (location.isNotEmpty() && ! sound.bytes.isEmpty())
            kept->push_back ({ location, sound.bytes, sound.order, base, asNew });
    };

    for (const auto& save : savesUnderWay)
    {
        save->cancelled = true;

        // One already replacing its file lands alone; it is kept all the same, and the next start
        // finds the file holding it and leaves it.
        if (save->ticket != nullptr && ! PresetWriteOrder::Abandon (*save->ticket))
            juce::Logger::writeToLog ("SavePreset() - the write was replacing its file when the preset manager ended: "
                                      + save->info.location);

        // Only a preset of the library waits for the next start; a file outside it (the last
        // session's sound in the cache) is said to be lost.
        if (save->updateDatabase)
            add (save->info.location, save->sound, false);
        else
            juce::Logger::writeToLog ("SavePreset() - the write had not answered when the preset manager ended; not saved: "
                                      + save->info.location);
    }

    for (const auto& asking : savesAsking)
        add (asking->info.location, asking->sound, false);

    // The Save dialog's save still asking where it goes: the user pressed Save, so it is kept too.
    {
        PresetInfo info;
        TakenSound sound;

        if (saveWindow.TakeSaveStillAsking (info, sound.bytes, sound.order))
            add (info.location, sound, true);
    }

    savesUnderWay.clear();
    savesAsking.clear();

    if (kept->empty())
        return;

    // In the order of the clicks; the sounds kept of one file form its chain.
    std::stable_sort (kept->begin(), kept->end(), [] (const Kept& a, const Kept& b) { return a.order < b.order; });
    const juce::String userFolder = database != nullptr ? database->GetUserPresetFolder() : juce::String();

    for (auto& entry : *kept)
    {
        const auto file = olvane::presets::FileFromPath (entry.location);
        juce::StringArray chain;
        int place = 0;

        for (const auto& other : *kept)
        {
            if (olvane::presets::FileFromPath (other.location) != file)
                continue;

            if (&other == &entry)
                place = chain.size();

            chain.add (presetManagerDigestText (PresetWriteOrder::Digest (other.bytes)));
        }

        juce::XmlElement record ("KEPTSAVE");
        record.setAttribute ("location", entry.location);
        record.setAttribute ("folder", userFolder);
        record.setAttribute ("chain", chain.joinIntoString (" "));
        record.setAttribute ("place", place);

        if (entry.base.has_value())
            record.setAttribute ("base", presetManagerDigestText (*entry.base));

        if (entry.asNew)
            record.setAttribute ("asked", "new");

        entry.record = record.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // Kept beside the preferences, not in the preset folder that did not answer; within a short
    // bound, as the process is ending.
    const auto folder = presetManagerKeptSavesFolder();
    diskTimeoutMs = juce::jmin (diskTimeoutMs, presetManagerKeepBoundMs);

    const bool ended = folder != juce::File() && RunOnDisk ([kept, folder] (const DiskHook&)
    {
        if (! folder.createDirectory().wasOk())
            return;

        // Named by this end's time and the click's place among its clicks: they sort in click order.
        const auto endedAt = (juce::uint64) juce::Time::currentTimeMillis() << 16;

        for (size_t i = 0; i < kept->size(); ++i)
        {
            auto& entry = (*kept)[i];
            const auto name = juce::String::toHexString ((juce::int64) (endedAt + i)).paddedLeft ('0', presetManagerKeptOrderDigits)
                            + "-" + juce::Uuid().toString();

            // One file, written at once: a kill leaves a whole record or none.
            entry.kept = presetManagerWriteKeptRecord (folder.getChildFile (name + presetManagerKeptSaveExtension), entry.record, entry.bytes);
        }
    });

    for (const auto& entry : *kept)
    {
        if (ended && entry.kept)
            juce::Logger::writeToLog ("SavePreset() - the preset's folder had not answered when the preset manager ended; "
                                      "the preset is kept and written at the next start: " + entry.location);
        else
            juce::Logger::writeToLog ("SavePreset() - the preset's folder had not answered when the preset manager ended, "
                                      "and the preset could not be kept; it is not saved: " + entry.location);
    }
}

void PresetManager::landKeptSavesAfterScan()
{
    auto* database = PresetDB::GetShared();

    if (landsKeptSaves && ! landingKeptSaves && presetManagerKeptSavesWait && database != nullptr
        && database->GetScansDone() != scansLandedFor)
        landKeptSaves();
}

void PresetManager::landKeptSaves()
{
    auto* database = PresetDB::GetShared();
    const auto folder = presetManagerKeptSavesFolder();

    if (database == nullptr || folder == juce::File())
        return;

    scansLandedFor = database->GetScansDone();
    landingKeptSaves = true;
    presetManagerKeptSavesWait = false;

    struct Landing
    {
        juce::StringArray written, beside, later, damaged, gone, waiting, away;
        bool more = false, otherCopy = false;
    };

    auto landing = std::make_shared<Landing>();
    const juce::File user (database->GetUserPresetFolder());
    const auto extension = ZTPrefs::getInstance()->presetFileExtension;

    // The landing's one turn, taken before any of its checks: a save the user clicks from now on
    // comes later, and stands over what lands, whichever reaches the disk first.
    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();

    StartOnDisk ([landing, folder, user, extension, ticket, boundMs = diskTimeoutMs,
                  defaultFolder = presetManagerDefaultFolder()] (const DiskHook& reach)
    {
        if (! folder.isDirectory())
            return;

        // One landing at a time, whichever copy of the program starts it: each record is read,
        // written and removed by the copy holding the kept folder's lock, and a copy that finds
        // it held leaves the records to the one landing them.
        const olvane::presets::FolderWriteLock claim (folder, olvane::presets::FolderWriteLock::Clock::now()
                                                                  + std::chrono::milliseconds (boundMs / 2));

        if (claim.busy())
        {
            landing->otherCopy = true;
            return;
        }

        struct Entry
        {
            int kind = 0;              // 0: an earlier version's pair, 1: a record of one file
            juce::uint64 order = 0;    // the click's time (earlier pairs) or turn
            juce::File file;
        };

        std::vector<Entry> entries;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        {
            if (f.hasFileExtension (presetManagerKeptSaveExtension))
            {
                entries.push_back ({ 1, presetManagerKeptOrder (f), f });
            }
            else if (f.hasFileExtension ("xml"))
            {
                // Ordered by the time of its click, which its record holds.
                juce::MemoryBlock text;
                juce::uint64 taken = 0;

                if (olvane::presets::ReadWholeFile (f, text, presetManagerKeptRecordBytes))
                {
                    const auto recordText = olvane::presets::TextFromUTF8 (text);

                    if (olvane::presets::IsShallowXml (recordText, 2))
                        if (const auto xml = juce::XmlDocument::parse (recordText))
                            taken = (juce::uint64) juce::jmax ((juce::int64) 0, xml->getStringAttribute ("taken").getLargeIntValue());
                }

                entries.push_back ({ 0, taken, f });
            }
            else if (f.hasFileExtension ("preset") && ! f.withFileExtension ("xml").existsAsFile())
            {
                // An earlier version's sound whose record was never written (a kill between
                // the two writes): no entry.
                landing->damaged.add (f.getFileName());
                f.deleteFile();
            }
        }

        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
        {
            if (a.kind != b.kind)
                return a.kind < b.kind;

            return a.order != b.order ? a.order < b.order : a.file.getFileName() < b.file.getFileName();
        });

        // A file whose kept save could not be written now: its later ones wait behind it.
        juce::Array<juce::File> heldBack;
        std::map<juce::String, juce::StringArray> keptBefore;   // a file's kept sounds of one end met so far
        int handled = 0;   // records that landed, were dropped or could not be written now

        for (const auto& entry : entries)
        {
            // Only records that may land are counted: any number waiting for a folder that is
            // away never holds back one whose folder is there.
            if (handled == presetManagerMostKeptSaves)
            {
                landing->more = true;
                break;
            }

            const auto recordFile = entry.file;
            const bool earlierKind = entry.kind == 0;
            const auto soundFile = recordFile.withFileExtension (".preset");
            const auto forget = [&] { if (earlierKind) soundFile.deleteFile(); recordFile.deleteFile(); };

            // From the disk: bounded reads, a shallow record, and a sound that is a well-formed
            // preset before it goes anywhere.
            juce::MemoryBlock text, bytes;
            std::unique_ptr<juce::XmlElement> xml;

            if (earlierKind)
            {
                if (olvane::presets::ReadWholeFile (recordFile, text, presetManagerKeptRecordBytes)
                    && ! olvane::presets::ReadWholeFile (soundFile, bytes))
                    bytes.reset();
            }
            else if (juce::MemoryBlock whole; olvane::presets::ReadWholeFile (recordFile, whole, olvane::presets::maxPresetFileBytes + presetManagerKeptRecordBytes))
            {
                const auto* data = static_cast<const char*> (whole.getData());
                const auto end = std::find (data, data + whole.getSize(), '\0');

                if (end != data + whole.getSize() && end - data <= presetManagerKeptRecordBytes)
                {
                    text.append (data, (size_t) (end - data));
                    bytes.append (end + 1, (size_t) (data + whole.getSize() - end - 1));
                }
            }

            const auto recordText = olvane::presets::TextFromUTF8 (text);

            if (olvane::presets::IsShallowXml (recordText, 2))
                xml = juce::XmlDocument::parse (recordText);

            const auto location = xml != nullptr && xml->hasTagName ("KEPTSAVE") ? xml->getStringAttribute ("location") : juce::String();

            if (location.isEmpty() || bytes.isEmpty()
                || ! olvane::presets::ReadValueTreeData (bytes.getData(), bytes.getSize(), presetManagerTreeDepth).hasType ("main"))
            {
                ++handled;
                landing->damaged.add (recordFile.getFileName());
                forget();
                continue;
            }

            auto file = olvane::presets::FileFromPath (location);

            if (heldBack.contains (file))
                continue;

            // Written in the preset folder it was saved to: the one in use, or the one in use
            // when it was kept. A file outside both can never be written: told and dropped. A
            // preset folder that is not there now (a share not mounted yet) is away, not gone:
            // the record waits for it, and nothing is made in its place; only the default one,
            // beside the preferences, is made as a save makes it.
            const juce::File keptFolder (olvane::presets::FileFromPath (xml->getStringAttribute ("folder")));
            reach (file);
            const bool savable = PresetDB::IsSavablePresetPath (location, user, juce::File(), extension)
                              || (keptFolder != juce::File() && PresetDB::IsSavablePresetPath (location, keptFolder, juce::File(), extension));

            if (! savable)
            {
                ++handled;
                landing->gone.add (location);
                forget();
                continue;
            }

            const auto presetFolder = file.getParentDirectory().getParentDirectory().getParentDirectory();
            reach (presetFolder);

            if (presetFolder != defaultFolder && ! olvane::presets::IsPresetFolderThere (presetFolder))
            {
                landing->away.add (location);
                heldBack.add (file);
                continue;
            }

            ++handled;

            // What the file holds is read and replaced under its preset folder's lock, which every
            // copy of the program takes to write there.
            reach (file);
            reach (olvane::presets::FolderWriteLock::lockFile (presetFolder));
            const olvane::presets::FolderWriteLock held (presetFolder, olvane::presets::FolderWriteLock::Clock::now()
                                                                        + std::chrono::milliseconds (boundMs / 2));

            if (held.busy())
            {
                landing->waiting.add (location);
                heldBack.add (file);
                continue;
            }

            // Whether someone else wrote the file since the user saw it is read from what it
            // holds, never from its time: its base (what it held when the user loaded, saved or
            // was asked about it), or a sound of the chain before this one, are this user's own;
            // a later sound of the chain there was landed already.
            const auto chain = juce::StringArray::fromTokens (xml->getStringAttribute ("chain"), " ", {});
            const auto place = xml->getIntAttribute ("place", -1);
            const auto base = xml->getStringAttribute ("base");
            const bool asNew = xml->getStringAttribute ("asked") == "new";
            const auto own = presetManagerDigestText (PresetWriteOrder::Digest (bytes));

            std::optional<juce::uint64> current;

            if (! PresetWriteOrder::ReadHolds (file, current))
            {
                landing->waiting.add (location);
                heldBack.add (file);
                continue;
            }

            const bool exists = current.has_value();
            const auto holds = exists ? presetManagerDigestText (*current) : juce::String();
            const auto index = chain.indexOf (holds);

            // Or a kept save of the file clicked before this one at the same end (another
            // manager's of the process included); another process's end is another user's.
            auto& earlier = keptBefore[file.getFullPathName() + "\n" + juce::String (entry.kind) + ":"
                                       + juce::String ((juce::int64) (entry.order >> 16))];
            const bool ours = exists && ((! asNew && holds == base) || (index >= 0 && index < place) || earlier.contains (holds));
            earlier.add (own);

            if (exists && (holds == own || index > place))
            {
                forget();   // this sound or a later one of the user stands there already
                continue;
            }

            // Another's change stands there (a file the user never saw, or saved again elsewhere
            // since): it stays, and the preset goes beside it under a free name. The record names
            // that file before anything is written, so a landing cut before the record is gone
            // finds its sound there next time rather than writing it again. A file deleted since
            // is written again: the edit stays, and the delete can be repeated.
            if (exists && ! ours && (asNew || base.isNotEmpty()))
            {
                file = presetManagerFreeSibling (file);
                xml->setAttribute ("location", file.getFullPathName());

                // Under the name it takes there, which the record keeps with the sound (an earlier
                // version's pair keeps its sound apart: it stays as it was).
                if (! earlierKind)
                    bytes = presetManagerRenamed (bytes, file.getFileNameWithoutExtension());

                const auto claimed = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

                if (file == juce::File()
                    || ! (earlierKind ? olvane::platform::writeFileAtomically (recordFile, claimed)
                                      : presetManagerWriteKeptRecord (recordFile, claimed, bytes)))
                {
                    landing->waiting.add (location);
                    heldBack.add (olvane::presets::FileFromPath (location));
                    continue;
                }

                landing->beside.add (file.getFullPathName());
            }

            bool overtaken = false;
            std::atomic<bool> written { false };
            presetManagerReplace (*ticket, file, bytes, reach, defaultFolder, true, written, &overtaken);

            if (written)
            {
                landing->written.add (file.getFullPathName());
                forget();
            }
            else if (overtaken)
            {
                // The user saved or deleted it in this run after the landing began: their later
                // click stands.
                landing->later.add (location);
                forget();
            }
            else
            {
                landing->waiting.add (location);
                heldBack.add (olvane::presets::FileFromPath (location));
            }
        }
    },
    [this, landing] (bool finished, bool)
    {
        landingKeptSaves = false;

        if (! landing->away.isEmpty())
            presetManagerKeptSavesWait = true;

        for (const auto& path : landing->written)
            juce::Logger::writeToLog ("SavePreset() - a preset kept when the last session ended is written now: " + path);

        for (const auto& path : landing->beside)
        {
            juce::Logger::writeToLog ("SavePreset() - a preset kept when the last session ended found another change in its "
                                      "place; it stays, and the preset is written beside it: " + path);
            tellStrip (savedBesideMessage + juce::File (path).getFileNameWithoutExtension());
        }

        for (const auto& path : landing->later)
            juce::Logger::writeToLog ("SavePreset() - a preset kept when the last session ended was saved again since; the later file stays: " + path);

        for (const auto& name : landing->damaged)
            juce::Logger::writeToLog ("SavePreset() - a kept preset was damaged and is dropped: " + name);

        for (const auto& path : landing->gone)
            juce::Logger::writeToLog ("SavePreset() - a kept preset belongs to no preset folder; it cannot be written and is dropped: " + path);

        for (const auto& path : landing->away)
            juce::Logger::writeToLog ("SavePreset() - the preset folder of a kept preset is not there now; the preset stays kept "
                                      "and is written once the folder is back: " + path);

        for (const auto& path : landing->waiting)
            juce::Logger::writeToLog ("SavePreset() - a kept preset could not be written yet; it stays kept for the next start: " + path);

        if (landing->otherCopy)
            juce::Logger::writeToLog ("SavePreset() - another copy of the program is writing the kept presets; they are left to it");

        if (landing->more)
            juce::Logger::writeToLog ("SavePreset() - more presets are kept; they are written at the next start");

        if (! finished)
            juce::Logger::writeToLog ("SavePreset() - the presets kept when the last session ended could not be written yet; they stay kept");

        if (! landing->written.isEmpty())
            RequestRescan();
    });
}

bool PresetManager::writeOnDisk (const juce::File& file, juce::MemoryBlock bytes, bool inLibrary, juce::File& beside)
{
    auto ticket = std::make_shared<PresetWriteOrder::Ticket> (seenFiles);
    auto write = std::make_shared<PresetManagerSaveWrite>();
    auto shared = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    bool refused = false;

    if (RunOnDisk ([ticket, write, shared, file, inLibrary, lockWaitMs = diskTimeoutMs / 2, mayMake = presetManagerDefaultFolder()] (const DiskHook& reach)
                   {
                       presetManagerSaveFile (*ticket, file, *shared, reach, mayMake, inLibrary, lockWaitMs, *write);
                   }, &refused))
    {
        beside = write->beside;
        return write->written.load();
    }

    if (refused)
    {
        juce::Logger::writeToLog ("SavePreset() - an earlier call in the preset's folder has not ended; not saved: " + file.getFullPathName());
        return false;
    }

    // From now on the job neither makes the folder nor replaces the file; one already replacing
    // it goes on alone, and the save is not counted as done.
    if (PresetWriteOrder::Abandon (*ticket))
        juce::Logger::writeToLog ("SavePreset() - the write did not end in time and is abandoned: " + file.getFullPathName());
    else
        juce::Logger::writeToLog ("SavePreset() - the write did not end in time while it replaced " + file.getFullPathName());

    return false;
}

//==============================================================================
bool PresetManager::LoadPreset (const juce::ValueTree& tree, bool deferFinish)
{
    juce::Logger::writeToLog ("LoadPreset() ENTER");
    bLoading = true;

    if (auto* cables = cableManager())
        cables->RemoveAllCables();

    if (auto* mpe = mpeMapping())
        mpe->ClearAll (false);

    auto* gui = windowRoot();

    if (gui != nullptr)
    {
        gui->GetToolTipManager().SetSuspended (true);
        gui->GetToolTipManager().stopTimer (ZTToolTipManager::cleanupTimerId);
        gui->GetUndoManager().clearUndoHistory();
    }

    bool applied = false;
    bool finishDeferred = false;

    if (tree.isValid())
    {
        ++presetChanges;
        const int version = tree.getProperty ("preset_File_Version", 0);

        if (version > 0)
            juce::Logger::writeToLog ("Loading preset with version " + juce::String (version));

        const auto presetName = tree.getProperty ("presetName").toString();

        if (presetName.isNotEmpty())
            juce::Logger::writeToLog ("Loading preset with name " + presetName);

        lastPresetType = tree.getProperty ("presetType", 0);
        lastKeywords = tree.getProperty ("optionalKeywords").toString();

        if (ZTComponent::IsStandalone() && tree.hasProperty ("standaloneTempo") && core != nullptr)
        {
            const double tempo = tree.getProperty ("standaloneTempo");

            if (tempo >= 1.0 && tempo <= 450.0)
                core->SetStandaloneTempo (tempo);
        }

        currentPreset.category = GetCurrentCategoryName (false);
        currentPreset.name = currentPreset.displayName = presetName;
        currentPreset.collection = GetCurrentCollectionName();
        currentPreset.keywords = lastKeywords;
        currentPreset.presetType = lastPresetType;

        if (const auto pd = tree.getChildWithName ("pd"); pd.isValid())
        {
            if (auto* container = core != nullptr ? core->GetContainer() : nullptr)
                container->LoadState (pd);

            applied = true;

            if (const auto mpeTree = tree.getChildWithName ("mpe"); mpeTree.isValid())
                if (auto* mpe = mpeMapping())
                    mpe->LoadFromValueTree (mpeTree);
        }

        if (auto* cables = cableManager())
            if (const auto cableTree = tree.getChildWithName ("cables"); cableTree.isValid())
                cables->LoadCables (cableTree);

        if (auto* mapping = controlMapping())
        {
            mapping->ClearMappings (true);

            if (const auto mappings = tree.getChildWithName ("mappings"); mappings.isValid())
                mapping->LoadMappings (mappings, true);
        }

        if (applied && gui != nullptr && deferFinish)
        {
            bLoadFinishPending = true;
            finishDeferred = true;
            triggerAsyncUpdate();
        }
    }

    if (! finishDeferred)
        bLoading = false;

    if (gui != nullptr)
    {
        presetManagerMarkClean (*gui);
        gui->GetUndoManager().clearUndoHistory();

        auto& tips = gui->GetToolTipManager();
        tips.SetSuspended (false);

        if (! tips.isTimerRunning (ZTToolTipManager::cleanupTimerId))
            tips.startTimer (ZTToolTipManager::cleanupTimerId, ZTToolTipManager::cleanupIntervalMs);

        gui->repaint();
    }

    juce::Logger::writeToLog ("LoadPreset() EXIT");
    return applied;
}

void PresetManager::handleAsyncUpdate()
{
    juce::Logger::writeToLog ("LoadPreset() Actually done loading - setting preset to not be dirty");

    if (! bLoadFinishPending)
        return;

    bLoading = false;

    if (auto* gui = windowRoot())
        presetManagerMarkClean (*gui);

    sendChangeMessage();
    bLoadFinishPending = false;
}

bool PresetManager::LoadPresetFromStream (juce::InputStream& stream, bool deferFinish)
{
    if (bLoading)
        return false;

    // Preset files come from anywhere: the bytes are walked with a bound on every count before
    // JUCE's reader, which trusts them, sees them.
    juce::MemoryBlock data;
    stream.readIntoMemoryBlock (data);
    const auto tree = olvane::presets::ReadValueTreeData (data.getData(), data.getSize(), presetManagerTreeDepth);

    return tree.isValid() && LoadPreset (tree, deferFinish);
}

std::function<void (const PresetManager::DiskHook&)> PresetManager::readJob (std::shared_ptr<ReadPreset> read, bool fallBackToFactory) const
{
    using olvane::presets::FileFromPath;

    const bool withDatabase = PresetDB::GetShared() != nullptr;

    // Only a regular file of a preset's size is read: a pipe or a device named like a preset
    // (dropped, or given on the command line) would hold the disk thread.
    return [read, fallBackToFactory, withDatabase, factory = PresetDB::FactoryFolder()] (const DiskHook& reach)
    {
        auto file = FileFromPath (read->path);

        if (file == juce::File())
            return;

        reach (file);

        // As existsAsFile, with a step between its two looks.
        const auto isFile = [&reach] (const juce::File& f)
        {
            const bool exists = f.exists();
            reach ({});
            return exists && ! f.isDirectory();
        };

        if (fallBackToFactory && ! isFile (file))
        {
            const auto asked = file;
            reach (factory);
            read->path = PresetDB::GetFactoryCounterpartPath (factory, read->path);
            file = FileFromPath (read->path);

            if (file == juce::File())
            {
                reach ({});
                read->missing = ! asked.exists();
                return;
            }
        }

        // Each look at the disk is a step of its own, down to each system call of the read: a
        // later click stops this read before its next system call (the mark throws then, and the
        // read closes its file).
        reach (file);
        auto whole = olvane::platform::readUserFile (file, olvane::presets::maxPresetFileBytes, [&reach] { reach ({}); });
        read->read = whole.status == olvane::platform::UserFileStatus::loaded;

        if (read->read)
            read->data.swapWith (whole.bytes);

        if (! read->read)
        {
            reach ({});
            read->missing = ! file.exists();
        }

        if (read->read && withDatabase)
        {
            reach (file.getParentDirectory().getParentDirectory().getParentDirectory());
            reach (factory);
            read->editedFactory = ! PresetDB::IsFactoryPresetLocation (read->path) && PresetDB::HasFactoryCounterpart (factory, read->path);
        }
    };
}

void PresetManager::startRead (const juce::String& path, bool fallBackToFactory, std::function<void (const ReadPreset&)> then)
{
    const auto generation = ++loadGeneration;
    bReading = true;

    auto read = std::make_shared<ReadPreset>();
    read->path = path;

    StartOnDisk (readJob (read, fallBackToFactory), [this, generation, read, path, then = std::move (then)] (bool finished, bool)
    {
        // A later load took over: this one's outcome is no longer wanted.
        if (generation != loadGeneration)
        {
            ReadPreset dropped;
            dropped.path = path;
            dropped.answered = dropped.superseded = true;
            then (dropped);
            return;
        }

        bReading = false;
        dropList.presetList.repaint();

        // A job replaced or refused may not have filled its record: only an ended one is read.
        if (! finished)
        {
            ReadPreset none;
            none.path = path;
            then (none);
            return;
        }

        read->answered = true;
        then (*read);
    }, olvane::presets::FileFromPath (path), true);

    dropList.presetList.repaint();
}

void PresetManager::showLoadGivenUp (const juce::String& path)
{
    juce::Logger::writeToLog ("LoadPreset() - the preset's folder does not answer; the current preset stays: " + path);
    messageDialog.ShowMessageBox ("loadGivenUp", SafeMsgDialog::warningIcon, juce::translate ("Preset Not Loaded"),
                                  juce::translate ("The preset's folder does not answer. The current preset stays "
                                                   "as it was; try again once the disk is back."));
}

void PresetManager::showPresetGone (const PresetInfo& info)
{
    juce::Logger::writeToLog ("LoadPreset() - the preset's file is gone; it leaves the lists: " + info.location);

    // Off the lists at once; the database drops it with its next look at the folders.
    goneLocations.addIfNotAlreadyThere (info.location);
    rebuildFromStore();
    dropList.RefreshLists();
    sendChangeMessage();
    RequestRescan();

    messageDialog.ShowMessageBox ("presetGone", SafeMsgDialog::warningIcon, juce::translate ("Preset Not Loaded"),
                                  juce::translate ("The preset \"") + info.displayName
                                      + juce::translate ("\" is no longer in its folder: it was deleted or moved. "
                                                         "It is taken off the list; the current preset stays as it was."));
}

bool PresetManager::LoadPresetFile (const juce::String& path, bool deferFinish, LoadDone done)
{
    if (bLoading)
        return false;

    startRead (path, false, [this, path, deferFinish, done = std::move (done)] (const ReadPreset& read)
    {
        if (! read.answered)
        {
            showLoadGivenUp (path);

            if (done != nullptr)
                done (false, false);

            return;
        }

        const bool loaded = ! read.superseded && ! bLoading && loadReadPreset (read, deferFinish);

        if (loaded)
            rememberForNextStart();

        if (done != nullptr)
            done (loaded, true);
    });

    return true;
}

void PresetManager::rememberForNextStart()
{
    // The folder setting is written the moment it changes; the preset the standalone opens next
    // time is written as it changes too, with the record that names it, so that after a crash
    // the three still belong together.
    if (! ZTComponent::IsStandalone() || ZTPrefs::GetUserCount() <= 0 || currentPreset.location.isEmpty())
        return;

    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto& remembered = options->lastPreset;

    if (! options->loadLastPresetStandalone
        || (options->lastPresetLoadedForStandalone == currentPreset.location && remembered.location == currentPreset.location
            && remembered.presetID == currentPreset.presetID && remembered.displayName == currentPreset.displayName
            && remembered.name == currentPreset.name && remembered.category == currentPreset.category
            && remembered.collection == currentPreset.collection))
        return;

    ZTPrefs::getInstance()->RememberLastPreset (currentPreset.location, currentPreset);
}

bool PresetManager::loadReadPreset (const ReadPreset& read, bool deferFinish)
{
    if (! read.read)
        return false;

    const auto& path = read.path;
    juce::Logger::writeToLog ("Loading preset file " + path);
    juce::MemoryInputStream stream (read.data, false);

    if (! LoadPresetFromStream (stream, deferFinish))
        return false;

    currentPreset.location = path;
    currentPreset.isEditedFactoryPreset = read.editedFactory;
    SawPresetFile (path, PresetWriteOrder::Digest (read.data));
    currentPresetIndex = FindPresetIndexByLocation (path);

    if (currentPresetIndex >= 0)
    {
        GetPresetInfoAt (currentPresetIndex, currentPreset);
        selectListedRow (currentPresetIndex);
        sendChangeMessage();
    }
    else
    {
        // An unlisted file is not the preset loaded before it: a stale id would have the next
        // list rebuild take that preset for the current one again.
        currentPreset.presetID.clear();
    }

    return true;
}

bool PresetManager::LoadPresetAtIndex (int index)
{
    if (bLoading)
        return false;

    auto* gui = windowRoot();

    if (gui != nullptr && gui->IsDirty() && ZTPrefs::GetInterfaceOptions()->askToSave)
    {
        messageDialog.AskYesNoCancel ("load", juce::translate ("Save Changes?"),
                                      juce::translate ("Would you like to save your work before proceeding?"),
                                      {}, {}, {}, index);
        return false;
    }

    PresetInfo info;
    GetPresetInfoAt (index, info);

    if (info.location.isEmpty())
    {
        currentPresetIndex = -1;
        sendChangeMessage();
        return false;
    }

    // A user copy that is gone falls back to its factory original. The window goes on while
    // the file is read; the preset is applied once it is.
    startRead (info.location, PresetDB::GetShared() != nullptr, [this, info] (const ReadPreset& read)
    {
        if (read.superseded)
            return;

        if (! read.answered)
        {
            showLoadGivenUp (info.location);
            return;
        }

        if (read.missing)
        {
            showPresetGone (info);
            return;
        }

        if (read.path.isEmpty() || bLoading || ! loadReadPreset (read, true))
            return;

        // Loaded from the factory file in place of a missing user copy, the file is not listed
        // under its own path: the chosen row still names the preset.
        if (currentPreset.presetID.isEmpty())
        {
            currentPreset.presetID = info.presetID;
            currentPreset.collection = info.collection;
            currentPreset.category = info.category;
        }

        AddRecentPreset (currentPreset.presetID, true);
        currentPresetIndex = FindPresetIndexByID (currentPreset.presetID);
        rememberForNextStart();
        sendChangeMessage();
        sendActionMessage ("preset_loaded");
        dropList.RefreshLists();
    });

    return true;
}

void PresetManager::LoadAdjacentPreset (int step)
{
    int target = 0;

    if (currentPresetIndex >= 0)
    {
        const int count = GetNumPresetsInCategory();
        target = currentPresetIndex + step;

        if (target >= count)
            target = 0;
        else if (target < 0)
            target = count - 1;
    }

    LoadPresetAtIndex (target);
}

void PresetManager::ResetToNewPreset()
{
    if (auto* container = core != nullptr ? core->GetContainer() : nullptr)
        container->ReloadState();

    if (auto* mpe = mpeMapping())
        mpe->ClearAll (false);

    if (auto* mapping = controlMapping())
        mapping->ClearMappings (true);

    if (auto* cables = cableManager())
        cables->RemoveAllCables();

    auto* gui = windowRoot();

    if (gui != nullptr)
        gui->GetUndoManager().clearUndoHistory();

    currentPresetIndex = -1;
    currentPreset = {};
    ++presetChanges;

    if (core != nullptr)
        core->SetStandaloneTempo (120.0);

    if (gui != nullptr && ZTComponent::IsStandalone())
        gui->RefreshToolbar();

    sendChangeMessage();
}
