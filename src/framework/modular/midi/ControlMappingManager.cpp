/*
 * Keeps one core's list of controller mappings: undoable removal, storage in presets and
 * controllers files, and the rows its table displays. Edits change the list under the lock and
 * then call TriggerUpdate, whose deferred pass rebuilds the rows, records the queued undo steps
 * and rewrites the file for new plugins. The table rows and the controllers files are built from
 * copied records, so neither drawing nor disk access needs the lock. LoadControllersFile has to
 * run before SaveControllersFile for the same file, because loading raises the flag that permits
 * writing.
 */
#include "framework/modular/midi/ControlMappingManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/TSUpdaters.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControllerMappingUndo.h"
#include "platform/AtomicFile.h"
#include "catalog/CatalogCacheFormat.h"
#include "services/ZTPrefs.h"

ControlMappingManager::ControlMappingManager (ZTCore& owner) : core (owner) {}

ControlMappingManager::~ControlMappingManager()
{
    // The timer and the pending update are stopped first, so that neither calls back while the
    // lists are being emptied.
    stopTimer();
    cancelPendingUpdate();

    const juce::ScopedLock sl (lock);
    mappings.clear();
    retired.clear();
    learnedSteps.clear();
}

//==============================================================================
bool ControlMappingManager::newMappingsAreGlobal()
{
    // A core without a preferences user (a headless instance) keeps the default.
    return ZTPrefs::GetUserCount() < 1 || ZTPrefs::GetInterfaceOptions()->newMappingsAreGlobal;
}

bool ControlMappingManager::remembersControllersForNewPlugins()
{
    // Without a preferences user the first test already gives true, and the interface options are
    // not fetched.
    return ZTPrefs::GetUserCount() < 1 || ZTPrefs::GetInterfaceOptions()->rememberLastPluginControllerInfo;
}

void ControlMappingManager::recordUndo (juce::UndoableAction* action)
{
    // Owned from the start: without a GUI manager nothing is recorded and the action is deleted on
    // return. Otherwise release() hands it to the undo manager, which takes over its deletion.
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (core.GetGuiManager() != nullptr)
        core.GetUndoManager()->perform (owned.release());
}

void ControlMappingManager::repaintGuiRoot()
{
    if (auto* gui = core.GetGuiManager())
        gui->GetUpdateManager().Add (std::make_unique<TSRepainter> (static_cast<juce::Component*> (gui), juce::Rectangle<int>()));
}

void ControlMappingManager::repaintLearnHighlights()
{
    if (auto* container = core.GetContainer())
        container->RepaintAll();

    repaintGuiRoot();
}

// Moves mappings out of the list without deleting them, so that the caller can destroy them once
// the lock is released. The caller must hold the lock.
void ControlMappingManager::takeMappings (juce::OwnedArray<DrovixMapping>& into, bool presetOnly)
{
    // Walking backwards keeps the indices still to be visited valid after a removal. The taken
    // mappings arrive reversed: A, B, C come out as C, B, A.
    for (int i = mappings.size(); --i >= 0;)
        if (const auto& d = mappings.getUnchecked (i)->GetData(); ! presetOnly || (d.type != MappingData::none && ! d.isGlobal))
            into.add (mappings.removeAndReturn (i));
}

// Searches by name from the front, whereas FindMappingIndexByControlId compares cached ids from
// the back. If entries 1 and 4 both belong to one control, this gives 1 and the other gives 4. The
// caller must hold the lock.
int ControlMappingManager::findFirstForControlName (const juce::String& name) const
{
    for (int i = 0; i < mappings.size(); ++i)
        if (mappings.getUnchecked (i)->IsForControl (name))
            return i;

    return -1;
}

//==============================================================================
void ControlMappingManager::UnlearnControl (ZTComponent* control)
{
    if (control == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        const int index = findFirstForControlName (control->GetName());

        if (index < 0)
            return;

        // The undo step is made while the mapping still exists, since its record is read from the
        // list entry that is removed below.
        recordUndo (new ControllerMappingUndo (&core, ControllerMappingUndo::remove, mappings.getUnchecked (index)->GetData()));
        control->RepaintThreadSafe ({}, false);
        mappings.remove (index);
    }

    // Reached only when a mapping was removed, and after the lock is released.
    TriggerUpdate();
    sendChangeMessage();
}

void ControlMappingManager::UnlearnAll()
{
    {
        const juce::ScopedLock sl (lock);

        // Recorded from the last to the first, so that undoing (which runs the steps backwards)
        // appends them again in their old order.
        for (int i = mappings.size(); --i >= 0;)
            recordUndo (new ControllerMappingUndo (&core, ControllerMappingUndo::remove, mappings.getUnchecked (i)->GetData()));

        mappings.clear();
    }

    // Rebuilds the rows at once; the update posted next would do so only when the message loop
    // reaches it.
    RefreshTable();
    TriggerUpdate();
    sendChangeMessage();
}

void ControlMappingManager::ClearMappings (bool presetOnly)
{
    juce::OwnedArray<DrovixMapping> going;   // deleted after the lock

    {
        const juce::ScopedLock sl (lock);
        takeMappings (going, presetOnly);
    }

    TriggerUpdate();
}

juce::String ControlMappingManager::GetMappingDescription (ZTComponent* control)
{
    // Held across both the lookup and the use of its result, because the pointer is valid only
    // under the lock. The lookup takes the same lock again, which a re-entrant lock allows.
    const juce::ScopedLock sl (lock);
    auto* mapping = FindMappingForControl (control);
    return mapping != nullptr ? mapping->GetDescription() : juce::String();
}

//==============================================================================
void ControlMappingManager::SaveMappings (juce::ValueTree& tree, int scope)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < mappings.size(); ++i)
    {
        const auto* m = mappings.getUnchecked (i);
        const auto& d = m->GetData();

        if (d.type == MappingData::none)
            continue;

        const bool admitted = scope == 2 || (scope == 0 && ! d.isGlobal) || (scope == 1 && d.isGlobal);

        if (! admitted)
            continue;

        // The name carries the list index, so mappings left out leave gaps: if only entries 0 and
        // 2 are admitted, the children are c_0 and c_2.
        juce::ValueTree child ("c_" + juce::String (i));
        m->SaveToValueTree (child);
        tree.appendChild (child, nullptr);
    }
}

void ControlMappingManager::LoadMappings (const juce::ValueTree& tree, bool replacePresetMappings)
{
    // Made before the lock is taken: each looks its control up by name. Under the lock the list
    // only changes hands, so the audio thread sees the old list or the new one.
    juce::OwnedArray<DrovixMapping> loaded, going;

    for (const auto& child : tree)
        loaded.add (new DrovixMapping (&core, child));

    {
        const juce::ScopedLock sl (lock);

        // The old preset mappings only move to `going`, which is destroyed when the method
        // returns, after the lock.
        if (replacePresetMappings)
            takeMappings (going, true);

        // addArray copies the pointers, so for a moment both arrays own the same mappings. clear
        // (false) then empties `loaded` without deleting them; otherwise its destructor would free
        // objects the list still uses.
        mappings.addArray (loaded);
        loaded.clear (false);
    }

    if (replacePresetMappings)
        RefreshTable();

    TriggerUpdate();
}

juce::File ControlMappingManager::GetControllersFile (bool global)
{
    const auto folder = juce::File (ZTPrefs::getInstance()->GetProductFolder ("Settings", false));
    return folder.getChildFile (global ? "controllers" : "controllers-new-plugins");
}

juce::ValueTree ControlMappingManager::snapshotGlobalMappings()
{
    // Only the records are copied under the lock; the tree is built after it, as SaveMappings
    // (scope 1) would build it.
    std::vector<std::pair<int, MappingData>> global;

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < mappings.size(); ++i)
            if (const auto& d = mappings.getUnchecked (i)->GetData(); d.type != MappingData::none && d.isGlobal)
                global.emplace_back (i, d);
    }

    juce::ValueTree tree ("mappings");

    for (const auto& [index, record] : global)
    {
        juce::ValueTree child ("c_" + juce::String (index));
        DrovixMapping::SaveRecordToValueTree (record, child);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

bool ControlMappingManager::writeControllersFile (bool global, const juce::ValueTree& mappingsTree)
{
    // Each file has its own flag: having read the global file does not permit writing the one for
    // new plugins.
    if (! controllersFileRead[global ? 1 : 0].load())
        return false;

    const auto file = GetControllersFile (global);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    const bool written = olvane::platform::writeFileAtomically (file, [&mappingsTree] (juce::OutputStream& out)
    {
        mappingsTree.writeToStream (out);
        return true;
    });

    if (! written)
        juce::Logger::writeToLog ("ControlMappingManager::SaveControllersFile() - unable to write " + file.getFullPathName());

    return written;
}

void ControlMappingManager::SaveControllersFile (bool global)
{
    if (! global && ! remembersControllersForNewPlugins())
        return;

    // The snapshot is taken under the lock; the disk is written after it.
    writeControllersFile (global, snapshotGlobalMappings());
}

void ControlMappingManager::LoadControllersFile (bool global)
{
    // Returns with the read flag still down, so if the preference is switched on later, writing
    // stays refused until another load has run.
    if (! global && ! remembersControllersForNewPlugins())
        return;

    const auto file = GetControllersFile (global);
    auto& read = controllersFileRead[global ? 1 : 0];

    if (! file.existsAsFile())
    {
        read = true;
        return;
    }

    juce::MemoryBlock bytes;

    // A file that cannot be read now is not overwritten later.
    if (! file.loadFileAsData (bytes))
        return;

    // Raised before the contents are examined, so an empty or damaged file counts as read too.
    read = true;

    if (bytes.isEmpty())
        return;

    // Only bytes that pass this structure check reach readFromData; otherwise the mapping list
    // stays as it was.
    if (! olvane::catalog::IsWellFormedValueTreeData (bytes.getData(), bytes.getSize()))
    {
        juce::Logger::writeToLog ("ControlMappingManager::LoadControllersFile() - damaged file " + file.getFullPathName());
        return;
    }

    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    // Appends without clearing, so loading the same file twice would leave each of its mappings in
    // the list twice.
    if (tree.isValid())
        LoadMappings (tree, false);
}

//==============================================================================
int ControlMappingManager::FindMappingIndexByControlId (int controlId)
{
    const juce::ScopedLock sl (lock);

    for (int i = mappings.size(); --i >= 0;)
        if (mappings.getUnchecked (i)->GetData().target.controlId == controlId)
            return i;

    return -1;
}

DrovixMapping* ControlMappingManager::FindMappingForControl (ZTComponent* control)
{
    if (control == nullptr)
        return nullptr;

    const juce::ScopedLock sl (lock);
    // A miss gives -1, and OwnedArray's operator[] returns null for an index out of range, so no
    // separate test is needed.
    return mappings[FindMappingIndexByControlId (control->GetId())];
}

// Searches by id compare only the id cached in each mapping, so after controls get new ids those
// searches can miss until this has run.
void ControlMappingManager::RebindControls()
{
    const juce::ScopedLock sl (lock);

    for (auto* m : mappings)
        m->UpdateControlId();
}

void ControlMappingManager::AddMappingFromData (const MappingData& record)
{
    {
        const juce::ScopedLock sl (lock);
        // Added at the end: a record that was first in the list before its removal comes back as
        // the last.
        mappings.add (new DrovixMapping (&core, record));
    }

    TriggerUpdate();
}

void ControlMappingManager::RemoveMatchingMapping (const MappingData& record)
{
    {
        const juce::ScopedLock sl (lock);

        // Only the last match goes: with the same source at indices 1 and 4, entry 4 is removed
        // and entry 1 stays.
        for (int i = mappings.size(); --i >= 0;)
        {
            const auto* m = mappings.getUnchecked (i);

            if (m->GetType() != record.type)
                continue;

            // The type and its source decide, and the target control is not compared. A MIDI
            // record without a message matches nothing, nor does a record of a type not listed
            // here.
            const bool sameSource =
                   (record.type == MappingData::perform && m->IsPerformMapping (record.perfControllerName))
                || (record.type == MappingData::midi && record.midiMessage.has_value() && m->Matches (*record.midiMessage))
                || (record.type == MappingData::keyboard && m->IsKeyMapping (record.keycode));

            if (sameSource)
            {
                mappings.remove (i);
                break;
            }
        }
    }

    TriggerUpdate();
}

void ControlMappingManager::ApplyMappingData (const MappingData& record)
{
    {
        const juce::ScopedLock sl (lock);
        const int index = FindMappingIndexByControlId (record.target.controlId);

        if (index < 0)
            return;

        // Overwrites the record in place, so the mapping keeps its index and thus its row in the
        // table. The record's own target id selected the entry.
        mappings.getUnchecked (index)->GetData() = record;
    }

    TriggerUpdate();
}

//==============================================================================
void ControlMappingManager::OnDeferredUpdate()
{
    std::vector<LearnedStep> steps;
    juce::OwnedArray<DrovixMapping> going;
    juce::ValueTree forNewPlugins;

    {
        const juce::ScopedLock sl (lock);
        // Swapping empties both queues in a short, fixed time, so the audio thread waits little
        // for the lock and can queue new learns while these are handled.
        steps.swap (learnedSteps);
        going.swapWith (retired);
    }

    RefreshTable();

    // exchange reads and clears the flag in one step, so a learn that raises it afterwards is kept
    // for the next pass.
    if (highlightsChanged.exchange (false))
    {
        repaintLearnHighlights();
        sendChangeMessage();
    }

    // Taken before the undo steps below are performed, so the file receives the list as it stands
    // here. When the condition fails the tree stays invalid, which is the sign further down to
    // write nothing.
    if (! ZTComponent::IsStandalone() && remembersControllersForNewPlugins())
        forNewPlugins = snapshotGlobalMappings();

    // A replaced mapping's removal and the learned addition join the current transaction, as one
    // step of the user's.
    for (auto& step : steps)
    {
        if (step.removed.has_value())
            recordUndo (new ControllerMappingUndo (&core, ControllerMappingUndo::remove, *step.removed));

        if (step.added.has_value())
            recordUndo (new ControllerMappingUndo (&core, ControllerMappingUndo::add, *step.added));
    }

    if (forNewPlugins.isValid())
        writeControllersFile (false, forNewPlugins);

    // The retired mappings are deleted here, on the message thread and outside the lock.
    going.clear();
}

void ControlMappingManager::SetTable (juce::TableListBox* newTable)
{
    {
        const juce::ScopedLock sl (lock);
        table = newTable;
    }

    // Runs for a null table as well, which empties the rows left from the previous one.
    RefreshTable();
}

void ControlMappingManager::RefreshTable()
{
    juce::TableListBox* shown = nullptr;
    std::vector<MappingData> records;

    {
        const juce::ScopedLock sl (lock);
        shown = table;

        if (shown != nullptr)
        {
            // Reserving up front avoids repeated reallocation while the lock is held.
            records.reserve ((size_t) mappings.size());

            for (auto* m : mappings)
                records.push_back (m->GetData());
        }
    }

    // Cleared before the null test, so no rows remain when there is no table.
    tableRows.clear();

    if (shown == nullptr)
        return;

    tableRows.ensureStorageAllocated ((int) records.size());

    // Rows are built in list order, so a row's number equals its mapping's index at the time of
    // the copy. Changing a row object does not change the list.
    for (const auto& record : records)
        tableRows.add (new DrovixMapping (&core, record));

    // Called once the rows are complete, because it makes the table ask the model for its row
    // count and cells again.
    shown->updateContent();
    shown->repaint();
}

std::vector<MappingData> ControlMappingManager::GetMappingRecords() const
{
    const juce::ScopedLock sl (lock);
    std::vector<MappingData> records;
    records.reserve ((size_t) mappings.size());

    for (auto* m : mappings)
        records.push_back (m->GetData());

    return records;
}

int ControlMappingManager::GetNumMappings() const
{
    const juce::ScopedLock sl (lock);
    return mappings.size();
}

// Counts the replaced mappings that still wait for OnDeferredUpdate to delete them.
int ControlMappingManager::GetNumRetired() const
{
    const juce::ScopedLock sl (lock);
    return retired.size();
}

MappingTarget ControlMappingManager::GetLearnTarget() const
{
    const juce::ScopedLock sl (lock);
    // Returned by value, so the caller's copy stays usable after the lock is released.
    return learnTarget;
}
