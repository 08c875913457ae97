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
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace
{
// Deeper than any preset this framework writes; a crafted file nesting further is refused before
// JUCE's reader recurses into it.
constexpr int presetManagerTreeDepth = 64;

/** The window root's dirty flag cleared; the toolbar shows the change when there was one. */
void presetManagerMarkClean (GuiManager& gui)
{
    const bool wasDirty = gui.IsDirty();
    gui.MarkPresetClean();

    if (wasDirty)
        gui.RefreshToolbar();
}

/** The disk job of a save: makes the file's folders, then replaces the file with the bytes in
    its turn among the process's writes of it. Neither begins once the ticket was abandoned. */
bool presetManagerWriteInTurn (PresetWriteOrder::Ticket& ticket, const juce::File& file, const juce::MemoryBlock& bytes,
                               const PresetManager::DiskHook& reach)
{
    const auto folder = file.getParentDirectory();
    reach (folder);

    if (! folder.isDirectory())
    {
        if (! PresetWriteOrder::BeginLanding (ticket, folder))
            return false;

        const auto made = folder.createDirectory();
        PresetWriteOrder::EndLanding (ticket, folder);

        if (made.failed())
            return false;
    }

    return PresetWriteOrder::ReplaceInTurn (ticket, file, bytes, reach);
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

    if (preferFactory && ! userFile.existsAsFile())
    {
        const auto factoryFile = below (PresetDB::GetFactoryPresetFolder());

        if (factoryFile.existsAsFile())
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

bool PresetManager::CurrentPresetHasFactoryOriginal()
{
    auto* database = PresetDB::GetShared();

    if (database == nullptr)
        return false;

    const auto path = currentPreset.location.isNotEmpty()
                          ? GetUserPresetFile (currentPreset.collection, currentPreset.category, currentPreset.name, false)
                          : juce::String();
    return database->HasFactoryCounterpart (path);
}

void PresetManager::SaveCurrentPreset()
{
    auto* database = PresetDB::GetShared();

    // The location may come from a host's state or a dropped file: only a preset file of the
    // library is written over.
    if (database != nullptr && database->IsSavablePresetPath (currentPreset.location))
        SavePreset (currentPreset, true, true);
    else
        ShowSaveDialog();
}

bool PresetManager::SavePreset (const PresetInfo& preset, bool updateDatabase, bool selectSaved)
{
    auto copy = preset;
    return SavePreset (copy, updateDatabase, selectSaved);
}

bool PresetManager::SavePreset (PresetInfo& info, bool updateDatabase, bool selectSaved)
{
    juce::Logger::writeToLog ("SavePreset() ENTER");

    const auto rememberedCollection = GetCurrentCollectionName();
    const auto rememberedCategory = GetCurrentCategoryName (false);
    auto* database = PresetDB::GetShared();

    // A factory file is never written: its edit goes to the user copy.
    if (database != nullptr && database->IsFactoryPresetLocation (info.location))
        info.location = database->GetUserPathForPreset (info.location);

    bool result = false;
    const auto file = olvane::presets::FileFromPath (info.location);

    if (file != juce::File())
    {
        info.isEditedFactoryPreset = database != nullptr && database->HasFactoryCounterpart (info.location);

        // The instance's state is read here; only the bytes go to the disk thread. All at once:
        // a write that fails (a full disk) keeps the old file, and with it the database entry,
        // which is only replaced below once the new content is in place.
        juce::MemoryOutputStream bytes;

        if (WritePresetToStream (bytes, info))
            result = writeOnDisk (file, bytes.getMemoryBlock());
    }

    if (result && updateDatabase && database != nullptr)
    {
        if (info.presetID.isEmpty())
            info.presetID = juce::Uuid().toString();

        if (info.displayName.isEmpty())
            info.displayName = info.name;

        // The database lists a preset under the folder it lies in, which a scan finds again: a
        // category whose name is no legal folder name ("Bass/Sub") is listed as its folder is
        // called ("BassSub").
        info.category = juce::File::createLegalFileName (info.category);

        database->AddOrUpdatePreset (info);

        if (selectSaved)
        {
            if (info.collection != GetCurrentCollectionName())
                SetCurrentCollection (info.collection);

            if (info.category != currentPreset.category)
                SelectCategory (info.category);
        }

        AddRecentPreset (info.presetID, false);
        currentPreset = info;
        RebuildLists (info.collection);

        if (! selectSaved)
        {
            if (rememberedCollection != info.collection)
                RebuildLists (rememberedCollection);

            if (rememberedCategory != currentPreset.category)
                SelectCategory (rememberedCategory);
        }
    }

    // The window's status strip says "Saved" for the first only.
    if (ZTInternet::getReferenceCount() > 0)
        ZTInternet::getInstance()->sendActionMessage (result ? "saved_preset" : "preset_not_saved");

    juce::Logger::writeToLog ("SavePreset() EXIT");
    return result;
}

bool PresetManager::writeOnDisk (const juce::File& file, juce::MemoryBlock bytes)
{
    // While a write given up on has not ended, the disk is stalled: another one would only wait
    // out its own time-out.
    if (stalledSave != nullptr && ! stalledSave->load())
    {
        juce::Logger::writeToLog ("SavePreset() - an earlier write has not ended; not saved");
        return false;
    }

    if (saveDiskWorker == nullptr)
        saveDiskWorker = std::make_unique<PresetDiskWorker> (0);

    auto ticket = std::make_shared<PresetWriteOrder::Ticket>();
    auto written = std::make_shared<std::atomic<bool>> (false);
    auto shared = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    auto hook = diskHook != nullptr ? diskHook : DiskHook ([] (const juce::File&) {});

    std::shared_ptr<std::atomic<bool>> ended;
    const auto finished = saveDiskWorker->RunWithin ([ticket, written, shared, file, hook]
    {
        *written = presetManagerWriteInTurn (*ticket, file, *shared, hook);
    }, diskTimeoutMs, {}, ended);

    if (finished)
        return written->load();

    // From now on the job neither makes the folder nor replaces the file; one already replacing
    // it goes on alone, and the save is not counted as done.
    stalledSave = ended;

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

bool PresetManager::LoadPresetFile (const juce::String& path, bool deferFinish)
{
    if (bLoading)
        return false;

    juce::Logger::writeToLog ("Loading preset file " + path);

    // Only a regular file of a preset's size is read: a pipe or a device named like a preset
    // (dropped, or given on the command line) would hold the message thread.
    juce::MemoryBlock data;

    if (! olvane::presets::ReadWholeFile (olvane::presets::FileFromPath (path), data))
        return false;

    juce::MemoryInputStream stream (data, false);

    if (! LoadPresetFromStream (stream, deferFinish))
        return false;

    auto* database = PresetDB::GetShared();
    currentPreset.location = path;
    currentPreset.isEditedFactoryPreset = database != nullptr && ! database->IsFactoryPresetLocation (path)
                                          && database->HasFactoryCounterpart (path);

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

    auto location = info.location;

    if (! olvane::presets::FileFromPath (location).existsAsFile())
        if (auto* database = PresetDB::GetShared())
            location = database->GetFactoryCounterpartPath (location);

    if (location.isEmpty() || ! LoadPresetFile (location, true))
        return false;

    // Loaded from the factory file in place of a missing user copy, the file is not listed under
    // its own path: the chosen row still names the preset.
    if (currentPreset.presetID.isEmpty())
    {
        currentPreset.presetID = info.presetID;
        currentPreset.collection = info.collection;
        currentPreset.category = info.category;
    }

    AddRecentPreset (currentPreset.presetID, true);
    currentPresetIndex = FindPresetIndexByID (currentPreset.presetID);
    sendChangeMessage();
    sendActionMessage ("preset_loaded");
    dropList.RefreshLists();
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

    if (core != nullptr)
        core->SetStandaloneTempo (120.0);

    if (gui != nullptr && ZTComponent::IsStandalone())
        gui->RefreshToolbar();

    sendChangeMessage();
}
