#pragma once

#include "services/PresetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the framework asks of the instance's preset manager. The presets subsystem implements it;
    the GUI manager holds it, null until one exists, and the callers then do without.
    Message thread, except the two flags, which any thread may read. */
class PresetService
{
public:
    virtual ~PresetService() = default;

    virtual PresetInfo GetCurrentPreset() = 0;

    /** Set while a preset is being loaded. */
    virtual bool IsLoading() = 0;

    /** Set while the last session's preset is being restored. */
    virtual bool IsRestoringLastSession() = 0;

    virtual bool IsFavorite (const juce::String& presetId) = 0;
    virtual void SetFavorite (const juce::String& presetId, bool favourite) = 0;

    virtual void LoadPresetFile (const juce::File& file) = 0;

    /** Loads the file as LoadPresetFile does, when it is there; done runs on the message thread
        once the load ended: whether the file was applied, and whether its disk answered in time.
        A service that reads off the message thread returns before that; this one, without a
        disk thread of its own, looks at the file and loads it at once. */
    virtual void LoadPresetFileThen (const juce::File& file, std::function<void (bool loaded, bool answered)> done)
    {
        const bool there = file.existsAsFile();

        if (there)
            LoadPresetFile (file);

        if (done != nullptr)
            done (there && GetCurrentPreset().location == file.getFullPathName(), true);
    }

    /** -1 loads the previous preset, +1 the next one. */
    virtual void LoadAdjacentPreset (int step) = 0;

    /** A host program or MIDI program change: the preset at that index of the current category. */
    virtual void LoadProgram (int /*index*/) {}
    virtual bool SavePreset (const PresetInfo& preset, bool updateDatabase, bool selectSaved) = 0;

    /** The file a user preset of that collection, category and name is saved to; no file when
        the service has no user preset folder. */
    virtual juce::File GetUserPresetFile (const juce::String& /*collection*/, const juce::String& /*category*/,
                                          const juce::String& /*name*/)          { return {}; }

    /** Opens the save dialog of a preset that has no file yet. */
    virtual void ShowSaveDialog() = 0;

    /** Save (Ctrl+S): writes the current preset over its own file, or opens the save dialog
        for a preset without one. A service with a preset library writes only over a preset file
        of it: a location from a host's state or a drop is no more than a claim. */
    virtual void SaveCurrentPreset()
    {
        const auto current = GetCurrentPreset();

        if (current.location.isNotEmpty())
            SavePreset (current, true, true);
        else
            ShowSaveDialog();
    }

    virtual bool IsDropListShowing() = 0;
    virtual void ShowDropList (juce::Point<int> bottomLeftOfDisplay) = 0;
    virtual void HideDropList (bool clearSearch) = 0;

    /** The drop list's component, which takes the keyboard focus when the toolbar shows it;
        null when the service has none. */
    virtual juce::Component* GetDropListComponent()                     { return nullptr; }

    /** Broadcasts whenever the current preset changes; null when the service does not tell. */
    virtual juce::ChangeBroadcaster* GetChangeBroadcaster()              { return nullptr; }

    /** Re-sends the drop list's "preset-drop-showing" and "preset-drop-hiding"; null when the
        service does not tell. */
    virtual juce::ActionBroadcaster* GetActionBroadcaster()              { return nullptr; }

    //==============================================================================
    // The plug-in state and the host's programs. A service without them answers as an empty
    // category whose sound is not saved with the plug-in state.

    /** The presets of the selected category, which the host sees as its programs. */
    virtual int GetNumPresetsInCategory() const                          { return 0; }
    virtual int GetCurrentPresetIndex() const                            { return -1; }
    virtual PresetInfo GetPresetInCategory (int /*index*/)               { return {}; }

    /** Replaces the current preset's record without loading any sound. */
    virtual bool SetCurrentPreset (const PresetInfo& /*preset*/)         { return false; }

    /** Fills `tree` with the instance's sound as a preset file's root holds it; false when the
        service writes none. */
    virtual bool SavePresetToValueTree (juce::ValueTree& /*tree*/, PresetInfo& /*preset*/, bool /*clearDirty*/,
                                        bool /*includeGlobalMappings*/) { return false; }

    /** Applies a sound written by SavePresetToValueTree. */
    virtual bool LoadPreset (const juce::ValueTree& /*tree*/, bool /*deferFinish*/) { return false; }

    /** Raised while a host's saved state (or a remembered preset file) is applied. */
    virtual void SetLoadingHostState (bool /*loading*/)                  {}

    //==============================================================================
    // The window's preset and file actions. A service without them starts no preset, loads no
    // file and imports nothing.

    /** A blank preset replaces the sound. */
    virtual void StartNewPreset()                                        {}

    /** Whether the current preset is the edited copy of a factory preset: answer runs on the
        message thread once that is known (a service that asks its disk answers later, false when
        the disk did not answer in time). */
    virtual void HasFactoryOriginalThen (std::function<void (bool has)> answer)
    {
        if (answer != nullptr)
            answer (false);
    }

    /** Reads and checks a preset file, and only then replaces the sound with a blank preset and
        applies the file. done runs on the message thread once that ended: false, changing
        nothing, for a file that is no preset or whose folder did not answer in time (that is
        said). The message thread does not wait for the read. */
    virtual void ReplaceWithPresetFileThen (const juce::String& /*path*/, std::function<void (bool loaded)> done)
    {
        if (done != nullptr)
            done (false);
    }

    /** The extension of preset files, dot included; empty when the service has none. */
    virtual juce::String GetPresetExtensionWithDot()                     { return {}; }

    /** The user and the factory preset folders (each may be empty). */
    virtual juce::StringArray GetPresetFolders()                         { return {}; }

    /** What a dropped collection archive holds, read and checked off the message thread. */
    struct ZipCheck
    {
        bool accepted = false;   // presets in a layout the import takes
        juce::String error;      // why not, for the user
        int presetCount = 0;
        juce::String collectionName;   // the name the archive proposes
        std::shared_ptr<const juce::MemoryBlock> archive;   // the bytes checked: what an import of it takes
    };

    /** Reads and checks a collection archive without the message thread waiting: then runs on
        the message thread once the disk answered (refused, with the reason, when its folder did
        not answer in time), never when the service is gone by then. */
    virtual void CheckPresetZipThen (const juce::String& /*zipPath*/, std::function<void (const ZipCheck&)> then)
    {
        ZipCheck refused;
        refused.error = "No preset collections can be imported here.";

        if (then != nullptr)
            then (refused);
    }

    /** How an archive's import ended. */
    struct ZipImport
    {
        bool imported = false;
        juce::String folder;       // the collection's folder the presets went to
        bool folderLeft = false;   // it lies in a user preset folder the user left before the import ended:
                                   // the presets are there, not in the folder in use, and not listed
    };

    /** Imports a checked archive's bytes as a user collection of that name into the user preset
        folder in use now, without the message thread waiting for the disk or the scanner, and
        shows it; then runs on the message thread with how it ended, never when the service is
        gone by then. */
    virtual void ImportPresetZipThen (std::shared_ptr<const juce::MemoryBlock> /*archive*/, const juce::String& /*collectionName*/,
                                      std::function<void (const ZipImport&)> then)
    {
        if (then != nullptr)
            then ({});
    }

    /** Whether an archive's check or import has not answered yet. */
    virtual bool IsImporting() const                                     { return false; }

    /** The category names that are views over the presets, not folders. */
    static bool IsSpecialCategory (const juce::String& name)
    {
        return name.equalsIgnoreCase ("<All Presets>") || name.equalsIgnoreCase ("<Recent>")
            || name.equalsIgnoreCase ("<Favorites>");
    }
};
