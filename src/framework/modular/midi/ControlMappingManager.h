#pragma once

#include "framework/component/ControlMappingService.h"
#include "framework/modular/midi/DrovixMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZTContainer;
class ZTCore;

/** The controller mappings of one plugin instance: MIDI events and keys drive the mapped controls,
    MIDI learn makes and replaces mappings, every change of the list is an undo step, and the list is
    stored in presets and in the two controllers files.

    Threads and locks:
    - `lock` (re-entrant) guards the mapping list and every mapping in it, the retired mappings, the
      learned steps waiting for the undo manager, the learn target and the table pointer. Every
      reading or change of these takes it.
    - ProcessMidiMessage runs on the audio thread (the processor's MIDI filter) and holds `lock` for
      the whole call. It looks controls up and drives them with the module container's registry
      lock held inside: the order is always this lock, then the container's, never the reverse.
      It never deletes a mapping and never touches the undo manager: a mapping MIDI learn replaces
      goes to the retired list, and the learned (removed, added) records are queued; both are
      handled by OnDeferredUpdate on the message thread.
    - `learning` and `learnOnce` are atomic: widgets read them from the message thread, the audio
      thread switches learning off after a one-shot learn.
    - Everything else (keys, unlearning, clearing, loading, saving, undo and redo, the held keys)
      runs on the message thread. The controllers files are written outside the lock, from a
      snapshot taken under it, so the audio thread never waits for the disk.
    - TriggerUpdate and the change message may be sent from any thread. */
class ControlMappingManager : public ControlMappingService,
                              public juce::KeyListener,
                              public juce::ChangeBroadcaster,
                              private juce::AsyncUpdater
{
public:
    explicit ControlMappingManager (ZTCore& core);
    ~ControlMappingManager() override;

    //==============================================================================
    // ControlMappingService
    bool IsLearning() override                                  { return learning.load(); }
    void SetLearning (bool on) override;
    bool SetLearnTarget (ZTComponent* control, bool startLearning) override;
    void UnlearnControl (ZTComponent* control) override;
    void UnlearnAll() override;
    juce::String GetMappingDescription (ZTComponent* control) override;

    /** Draws nothing yet: the highlight and the learn labels belong with the mapping table. */
    void PaintLearnHighlight (juce::Graphics&, juce::Component&) override {}

    bool ProcessMidiMessage (const juce::MidiMessage& message) override;
    juce::KeyListener* GetKeyListener() override                { return this; }

    bool IsLearningOnce() const noexcept                        { return learnOnce.load(); }

    //==============================================================================
    /** Drives or learns Keyboard mappings; true when a mapping used the key. Message thread. */
    bool ProcessKey (int keyCode, bool isDown);

    /** A key the plugin editor saw: a mapped key drives its controls; any other reaches the module
        as event 37 (value 1.0 while it is held with the same modifiers). */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Releases the held keys of momentary mappings that are no longer down. */
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    /** The key-state and modifier queries keyPressed and keyStateChanged use; the system's own
        unless replaced (tests drive keys without a keyboard). */
    std::function<bool (int keyCode)> isKeyCurrentlyDown = [] (int k) { return juce::KeyPress::isKeyCurrentlyDown (k); };
    std::function<juce::ModifierKeys()> currentModifiers = [] { return juce::ModifierKeys::currentModifiers; };

    static constexpr int unusedKeyEvent = 37;

    //==============================================================================
    /** Removes every mapping without undo; with presetOnly only the preset mappings (not global,
        not inert). */
    void ClearMappings (bool presetOnly);

    /** One child "c_" + list index per mapping the scope admits: 0 preset mappings, 1 global
        ones, 2 all, any other none. Inert mappings are never written. */
    void SaveMappings (juce::ValueTree& tree, int scope);

    /** Appends a mapping per child, after clearing the preset mappings when asked. */
    void LoadMappings (const juce::ValueTree& tree, bool replacePresetMappings);

    /** "controllers" (global) or "controllers-new-plugins" in the product's "Settings" folder;
        the latter only while the user keeps controller info for new plugins. Both hold the
        global mappings. A failed write keeps the old file and is logged. */
    void SaveControllersFile (bool global);
    void LoadControllersFile (bool global);
    static juce::File GetControllersFile (bool global);

    //==============================================================================
    /** Index of the last mapping whose cached control id is `controlId`, else -1. Any thread. */
    int FindMappingIndexByControlId (int controlId);

    /** The last mapping of the control (by its id), or null. The pointer is valid only while the
        caller holds the lock. */
    DrovixMapping* FindMappingForControl (ZTComponent* control);

    /** Stores in each mapping the id of the control its name finds now. */
    void RebindControls();

    /** The list edits of the undo steps. Any thread. */
    void AddMappingFromData (const MappingData& record);
    void RemoveMatchingMapping (const MappingData& record);
    void ApplyMappingData (const MappingData& record);

    /** Posts one OnDeferredUpdate to the message thread. Any thread. */
    void TriggerUpdate()                                        { triggerAsyncUpdate(); }

    /** The deferred update: refreshes the table, performs the learned undo steps, rewrites
        "controllers-new-plugins" (not in the standalone application) and deletes the retired
        mappings. Message thread. */
    void OnDeferredUpdate();

    //==============================================================================
    /** The table that shows the list; null for none. Message thread. */
    void SetTable (juce::TableListBox* newTable);

    const juce::CriticalSection& GetLock() const noexcept       { return lock; }

    /** Copies of the records, in list order (for views and checks). Any thread. */
    std::vector<MappingData> GetMappingRecords() const;
    int GetNumMappings() const;
    int GetNumRetired() const;

    /** The learn target: name and id (id 0: none). Any thread. */
    MappingTarget GetLearnTarget() const;

private:
    /** A learn made on the audio thread, waiting for the undo manager. */
    struct LearnedStep
    {
        std::optional<MappingData> removed, added;
    };

    void handleAsyncUpdate() override                           { OnDeferredUpdate(); }

    bool driveFromMessage (const juce::MidiMessage& message);
    bool learnFromMessage (const juce::MidiMessage& message);
    bool learnFromKey (int keyCode);
    void applyToControl (ZTComponent& control, double value, bool throughHostParameter);
    static ZTComponent* findControl (ZTContainer& container, DrovixMapping& mapping);
    void recordUndo (juce::UndoableAction* action);
    void repaintGuiRoot();
    int findFirstForControlName (const juce::String& name) const;
    juce::ValueTree snapshotGlobalMappings();
    bool writeControllersFile (bool global, const juce::ValueTree& mappingsTree);
    static bool isSwitchLike (ZTComponent& control);
    static bool isToggleOn (ZTComponent& control);
    static bool newMappingsAreGlobal();
    static bool remembersControllersForNewPlugins();

    ZTCore& core;
    juce::CriticalSection lock;
    juce::OwnedArray<DrovixMapping> mappings;
    juce::OwnedArray<DrovixMapping> retired;
    std::vector<LearnedStep> learnedSteps;
    MappingTarget learnTarget;
    std::atomic<bool> learning { false }, learnOnce { false };
    juce::Array<int> heldKeys;
    juce::TableListBox* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
