#pragma once

#include "framework/component/ControlMappingService.h"
#include "framework/modular/midi/DrovixMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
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
      thread switches learning off after a one-shot learn. The audio thread does no GUI work: a
      learn there only raises `highlightsChanged`, and the deferred update repaints the module
      container and tells the change listeners.
    - Everything else (keys, unlearning, clearing, loading, saving, undo and redo, the held keys)
      runs on the message thread. The controllers files are written outside the lock, from a
      snapshot taken under it, so the audio thread never waits for the disk.
    - TriggerUpdate and the change message may be sent from any thread.
    - The table model, its cell editors' listeners, the value meters (timer) and the learn
      highlight run on the message thread. The table shows `tableRows`, copies of the records
      taken under `lock` and built into rows after it (RefreshTable), so the table's cells, paints
      and meters never hold `lock`. The rows, the meter levels, the sort order and the curve
      presses belong to the message thread alone; edits of a mapping take `lock`. The highlight
      paints from a copy taken under `lock`, so a paint never holds it. Loading makes its
      mappings before taking `lock`, and mappings taken out of the list are deleted after it. */
class ControlMappingManager : public juce::TableListBoxModel,
                              public ControlMappingService,
                              public juce::KeyListener,
                              public juce::ChangeBroadcaster,
                              public juce::ChangeListener,
                              public juce::ComboBox::Listener,
                              public juce::Timer,
                              public juce::Slider::Listener,
                              public juce::Button::Listener,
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

    /** Marks a learnable widget while learning: the target blue and outlined, the others purple
        (none during a one-shot learn), and the control's mapping label. */
    void PaintLearnHighlight (juce::Graphics& g, juce::Component& component) override;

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
        global mappings. A failed write keeps the old file and is logged. A file is written only
        once this manager has read it (or found none): until then the list does not hold what
        the file holds, and writing it would lose every mapping in it. */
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

    /** The deferred update: refreshes the table, performs the learned undo steps, repaints what
        a learn on the audio thread changed, rewrites "controllers-new-plugins" (not in the
        standalone application) and deletes the retired mappings. Message thread. */
    void OnDeferredUpdate();

    //==============================================================================
    /** The table that shows the list; null for none. Message thread. */
    void SetTable (juce::TableListBox* newTable);

    /** Copies the records under the lock, then builds the table's rows from them and updates
        the table. Message thread. */
    void RefreshTable();

    const juce::CriticalSection& GetLock() const noexcept       { return lock; }

    //==============================================================================
    // The mapping table: one row per mapping, in list order. Message thread.
    enum Column { nameColumn = 1, typeColumn, valueColumn, presetColumn, minColumn, maxColumn, curveColumn };

    /** The source kind of a mapping: the Type combo's item ids. */
    enum SourceKind { unsetKind = 1, noteKind, ccKind, mmcKind, pressureKind, keyKind };
    static int GetSourceKindIndex (const DrovixMapping& mapping);
    static juce::String GetSourceKindName (int kind);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int column, const juce::MouseEvent& e) override;
    void sortOrderChanged (int column, bool forwards) override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The value meters, every 20 ms while the mapping tab is shown. */
    void timerCallback() override;

    /** The text a sort compares: the control's display name, the source name or its detail. */
    static juce::String GetCellText (const DrovixMapping& mapping, int column);

    /** Negative when `a` goes first in the stored sort column and direction. */
    int CompareMappings (const DrovixMapping& a, const DrovixMapping& b) const;

    /** The meter level of a row (0..35), 0 for a row without one. */
    int GetMeterLevel (int row) const                           { return meterLevels[row]; }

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
    void repaintLearnHighlights();
    void takeMappings (juce::OwnedArray<DrovixMapping>& into, bool presetOnly);
    int findFirstForControlName (const juce::String& name) const;
    juce::ValueTree snapshotGlobalMappings();
    bool writeControllersFile (bool global, const juce::ValueTree& mappingsTree);
    static bool isSwitchLike (ZTComponent& control);
    static bool isToggleOn (ZTComponent& control);
    static bool newMappingsAreGlobal();
    static bool remembersControllersForNewPlugins();

    // The table's cells and edits (ControlMappingTable.cpp).
    juce::Component* typeCell (const DrovixMapping& m, juce::Component* existing);
    juce::Component* valueCell (const DrovixMapping& m, juce::Component* existing);
    juce::Component* presetCell (const DrovixMapping& m, juce::Component* existing);
    juce::Component* knobCell (const DrovixMapping& m, int column, juce::Component* existing);
    juce::Component* curveCell (const DrovixMapping& m, juce::Component* existing);
    ZTComponent* findEdited (const juce::Component& widget, const juce::Identifier& property, int& index);
    void replaceMapping (int index, std::unique_ptr<DrovixMapping> copy, ZTComponent& control);
    void beginTransaction (const juce::String& name);

    ZTCore& core;
    juce::CriticalSection lock;
    juce::OwnedArray<DrovixMapping> mappings;
    juce::OwnedArray<DrovixMapping> retired;
    std::vector<LearnedStep> learnedSteps;
    MappingTarget learnTarget;
    std::atomic<bool> learning { false }, learnOnce { false };
    std::atomic<bool> highlightsChanged { false };  // raised off the message thread, cleared by the deferred update
    std::atomic<bool> controllersFileRead[2] {};    // [global]; set on the message thread
    juce::Array<int> heldKeys;
    juce::TableListBox* table = nullptr;
    juce::OwnedArray<DrovixMapping> tableRows;
    juce::Array<int> meterLevels;
    int sortColumn = 0;
    bool sortForwards = true;
    std::map<juce::ChangeBroadcaster*, float> curvePresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
