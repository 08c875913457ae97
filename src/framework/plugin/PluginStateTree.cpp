/*
 * Turns the plug-in instance's settings and sound into a value tree for the host and applies such
 * a tree again. Saving writes plain properties for the window, cables and quality, then two
 * children: "curpreset" with the preset's record and "pt" with the sound. Loading reads the same
 * names, checks the numbers, and goes through applyTree in a fixed order: settings first, then the
 * sound, then the record, then the dirty flag. While no module is loaded, both directions go
 * through the failed state kept in the window root instead.
 */
#include "framework/plugin/PluginStateTree.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/patch/CableMgr.h"
#include "services/ZTPrefs.h"

#include <cmath>

namespace
{
void stateTreeLog (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

// The property names are the saved format: applyPresetRecord reads the same ones, so renaming one
// here loses that field in states already saved. The location is written twice, as "file_location"
// and as "location". No undo manager is passed, so none of this can be undone.
juce::ValueTree stateTreePresetRecord (const PresetInfo& preset)
{
    juce::ValueTree record ("curpreset");
    record.setProperty ("file_location", preset.location, nullptr);
    record.setProperty ("preset_ID", preset.presetID, nullptr);
    record.setProperty ("displayName", preset.displayName, nullptr);
    record.setProperty ("name", preset.name, nullptr);
    record.setProperty ("category", preset.category, nullptr);
    record.setProperty ("collection", preset.collection, nullptr);
    record.setProperty ("keywords", preset.keywords, nullptr);
    record.setProperty ("location", preset.location, nullptr);
    record.setProperty ("presetType", preset.presetType, nullptr);
    record.setProperty ("bIsDeletedFactoryPreset", preset.isDeletedFactoryPreset, nullptr);
    record.setProperty ("bIsEditedFactoryPreset", preset.isEditedFactoryPreset, nullptr);
    return record;
}
} // namespace

PluginStateTree::PluginStateTree (ZTCore& owner, ProcessorLink* processorLink)
    : core (owner), processor (processorLink)
{
}

bool PluginStateTree::usesOversampling()
{
    // The user count is tested first, so the preferences are not asked for when nobody holds them.
    return ZTPrefs::GetUserCount() > 0 && ZTPrefs::getInstance()->GetFrameworkSwitches().HasOversampling;
}

//==============================================================================
void PluginStateTree::SavePluginStateToValueTree (juce::ValueTree& tree)
{
    stateTreeLog ("GuiManager::SavePluginStateToValueTree() Enter");

    auto* gui = core.GetGuiManager();

    if (core.GetModule() == nullptr || gui == nullptr)
    {
        // Assigning a ValueTree moves the handle and does not copy the contents. The caller's
        // variable then refers to the kept state, and the tree it passed in stays unfilled.
        tree = gui != nullptr ? gui->GetFailedState() : juce::ValueTree();
        stateTreeLog ("GuiManager::SavePluginStateToValueTree -> Module was not loaded.");

        if (tree.isValid() && tree.getNumProperties() > 0)
            stateTreeLog ("GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host.");

        stateTreeLog ("GuiManager::SavePluginStateToValueTree() Exit");
        return;
    }

    const auto* options = ZTPrefs::GetInterfaceOptions();

    // A hidden window root carries no transform yet: the zoom it will get is the one kept.
    const double zoom = gui->isShowing() ? gui->GetTransformScale() : gui->GetZoom();

    // These two come from the shared interface options, while "showtab" and "lasttab" below come
    // from this window. They are separate values and are restored to separate places.
    tree.setProperty ("showingTab", options->showingTab, nullptr);
    tree.setProperty ("currentTab", options->lastTabShowing, nullptr);
    tree.setProperty ("bDirty", gui->IsDirty(), nullptr);
    tree.setProperty ("bUsingMPEInPreset", gui->IsUsingMPEInPreset(), nullptr);
    tree.setProperty ("zoom", zoom, nullptr);
    stateTreeLog ("GuiManager::SavePluginStateToValueTree() Saving Zoom of " + juce::String (zoom));
    tree.setProperty ("showtab", gui->GetShowTab(), nullptr);
    tree.setProperty ("lasttab", gui->GetCurrentTabMember(), nullptr);

    // Without the oversampling switch the property is left out, and a later load of that state
    // reads it as 1.
    if (usesOversampling())
        tree.setProperty ("quality", core.GetAudio().qualityFactor, nullptr);

    if (auto* cables = dynamic_cast<CableMgr*> (core.GetCableMgr()))
        cables->SaveState (tree);

    if (auto* presets = core.GetPresetManager())
    {
        auto current = presets->GetCurrentPreset();
        // appendChild adds without replacing, and loading takes the first child of each name, so
        // the tree must arrive without children of these names.
        tree.appendChild (stateTreePresetRecord (current), nullptr);

        juce::ValueTree sound ("pt");
        presets->SavePresetToValueTree (sound, current, true, true);
        tree.appendChild (sound, nullptr);
    }

    stateTreeLog ("GuiManager::SavePluginStateToValueTree() Exit");
}

//==============================================================================
void PluginStateTree::LoadPluginStateFromValueTree (const juce::ValueTree& tree)
{
    stateTreeLog ("GuiManager::LoadPluginStateFromValueTree() Enter");
    auto* gui = core.GetGuiManager();

    // The window root holds every value the state touches; without it nothing can be applied.
    if (gui == nullptr)
        return;

    // A host that gives a state needs no fresh start.
    gui->hostStartPending = false;

    if (core.GetModule() == nullptr)
    {
        // A deep copy, so later changes to the caller's tree do not reach it. The root's type
        // becomes "failedState" whatever it was before; that does no harm, because applyTree reads
        // properties and children by name and does not look at the root's type.
        juce::ValueTree kept ("failedState");
        kept.copyPropertiesAndChildrenFrom (tree, nullptr);
        gui->SetFailedState (kept);
        stateTreeLog ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not loaded.  Saving for later.");
    }
    else
    {
        applyTree (*gui, tree);
    }

    stateTreeLog ("GuiManager::LoadPluginStateFromValueTree() Exit");
}

// Needs a loaded module; LoadPluginStateFromValueTree checks that first. A missing property takes
// the default given beside it: the interface options keep their present values, while the window's
// own settings go back to fixed ones.
void PluginStateTree::applyTree (GuiManager& gui, const juce::ValueTree& tree)
{
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->showingTab = tree.getProperty ("showingTab", options->showingTab);
    options->lastTabShowing = tree.getProperty ("currentTab", options->lastTabShowing);

    // Read here but applied near the end, so whatever loading the sound and the record does to the
    // dirty flag does not count.
    const bool loadedDirty = tree.getProperty ("bDirty", false);

    // The bytes come from outside: a zoom or tab the window cannot show falls back to its default
    // instead of sizing the window to nothing or to thousands of screens.
    double zoom = tree.getProperty ("zoom", 1.0);
    // A finite zoom is held to the range: 3.0 becomes 1.5 and 0.1 becomes 0.5. NaN would pass
    // through jlimit because all its comparisons are false, so it is caught first and, like
    // infinity, becomes 1.0.
    zoom = std::isfinite (zoom) ? juce::jlimit (minZoom, maxZoom, zoom) : 1.0;
    const bool showTab = tree.getProperty ("showtab", false);
    int tab = tree.getProperty ("lasttab", 2);
    // Tabs run from 0 to 2, so both -1 and 7 become 2.
    tab = tab >= 0 && tab <= 2 ? tab : 2;

    if (usesOversampling())
    {
        // Each step of quality multiplies the module's work, so only the qualities the processor
        // offers are taken.
        const int quality = tree.getProperty ("quality", 1);
        auto& audio = core.GetAudio();

        // A quality out of range is ignored, not clamped: with 2 in use, a state asking for 8
        // leaves it at 2. An unchanged quality is skipped too, so the processor is told only of a
        // real change.
        if (quality >= minQuality && quality <= maxQuality && quality != audio.qualityFactor)
        {
            audio.qualityFactor = quality;

            if (processor != nullptr)
                processor->SetOversamplingQuality (quality);
        }
    }

    if (auto* cables = dynamic_cast<CableMgr*> (core.GetCableMgr()))
        cables->LoadState (tree);

    stateTreeLog ("GuiManager::LoadPluginStateFromValueTree() Loading Zoom of " + juce::String (zoom));
    gui.SetTabMembers (showTab, tab);
    gui.SetZoomMember (zoom);
    gui.SetMPEMode (tree.getProperty ("bUsingMPEInPreset", false));

    // The state's sound brings its own mappings; none of the old ones may survive it.
    if (auto* mappings = dynamic_cast<ControlMappingManager*> (core.GetControlMapping()))
        mappings->ClearMappings (false);

    auto* presets = core.GetPresetManager();
    const auto sound = tree.getChildWithName ("pt");

    // A state without a "pt" child leaves the loaded sound alone, but its record is still applied
    // below.
    if (presets != nullptr && sound.isValid())
        presets->LoadPreset (sound, false);

    // Comes after the sound, so the saved record has the last word on the current preset's fields.
    applyPresetRecord (tree);

    // Marks the window only when its flag differs from the saved one.
    if (gui.IsDirty() != loadedDirty)
    {
        if (loadedDirty)
            gui.MarkDirty();
        else
            gui.MarkPresetClean();
    }

    gui.RefreshToolbar();

    // An active editor with a hidden window root means the window is open but not on screen yet,
    // so the zoom and side panel are left to the window's deferred work. Without an editor nothing
    // is raised.
    const bool hasEditor = processor != nullptr && processor->GetAudioProcessor().getActiveEditor() != nullptr;

    if (! gui.isShowing() && hasEditor)
        gui.RaisePending (gui.delayedZoomPending);
}

void PluginStateTree::applyPresetRecord (const juce::ValueTree& tree)
{
    auto* presets = core.GetPresetManager();
    const auto record = tree.getChildWithName ("curpreset");

    if (presets == nullptr || ! record.isValid())
        return;

    // Works on a copy of the current preset: fields the record lacks keep their present value, and
    // the preset service gets the result in one call.
    auto preset = presets->GetCurrentPreset();
    const auto text = [&record] (const char* key, const juce::String& current)
    { return record.getProperty (key, current).toString(); };

    preset.location = text ("file_location", preset.location);
    preset.presetID = text ("preset_ID", preset.presetID);
    preset.displayName = text ("displayName", preset.displayName);
    preset.name = text ("name", preset.name);
    preset.category = text ("category", preset.category);
    preset.collection = text ("collection", preset.collection);
    preset.keywords = text ("keywords", preset.keywords);
    // Overrides "file_location" when both are present; a record with only "file_location" keeps
    // the value read above.
    preset.location = text ("location", preset.location);
    preset.presetType = record.getProperty ("presetType", preset.presetType);
    preset.isDeletedFactoryPreset = record.getProperty ("bIsDeletedFactoryPreset", preset.isDeletedFactoryPreset);
    preset.isEditedFactoryPreset = record.getProperty ("bIsEditedFactoryPreset", preset.isEditedFactoryPreset);
    presets->SetCurrentPreset (preset);
}
