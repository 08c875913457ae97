#pragma once

#include "framework/modular/midi/MappingData.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ZTComponent;
class ZTCore;

/** One controller mapping: a source (a MIDI message kind, a key, or a named performance
    controller) bound to a control of the loaded module, found by name each time it is needed, so
    a mapping outlives a module reload.

    Threads: a mapping has no lock of its own. Its owner, the ControlMappingManager, guards every
    mapping in its list with its lock; the MIDI processing reads them on the audio thread under
    that lock. GetControl takes the module container's registry lock for the search only: a caller
    off the message thread that uses the control holds that lock around the search and the use. */
class DrovixMapping
{
public:
    DrovixMapping (ZTCore* owner, const juce::ValueTree& tree);
    DrovixMapping (ZTCore* owner, const juce::MidiMessage& message, const MappingTarget& learnTarget);
    DrovixMapping (ZTCore* owner, int keyCode, const MappingTarget& learnTarget);
    DrovixMapping (ZTCore* owner, const MappingData& data);

    /** Copies the owner and the record; the last controller value starts unknown again. */
    DrovixMapping (const DrovixMapping& other);
    DrovixMapping& operator= (const DrovixMapping&) = delete;

    virtual ~DrovixMapping() = default;

    //==============================================================================
    /** Whether the message comes from this mapping's source; the channel never counts. Only a MIDI
        mapping that holds a message matches anything. */
    bool Matches (const juce::MidiMessage& message) const noexcept;

    /** The control of that name in the owner's module container; null when absent. */
    ZTComponent* GetControl() const;
    juce::String GetControlDisplayName() const;
    void UpdateControlId();

    bool IsPerformMapping (const juce::String& controllerName) const;
    bool IsKeyMapping (int keyCode) const noexcept;
    bool IsForControl (const juce::String& controlName) const;

    int GetType() const noexcept                                  { return data.type; }
    void SetType (int newType) noexcept                           { data.type = newType; }
    int GetKeycode() const noexcept                               { return data.keycode; }
    void SetKeycode (int newKeyCode) noexcept                     { data.keycode = newKeyCode; }
    const juce::MidiMessage* GetMidiMessage() const noexcept      { return data.midiMessage ? &*data.midiMessage : nullptr; }
    void SetMidiMessage (const juce::MidiMessage* message);

    MappingData& GetData() noexcept                               { return data; }
    const MappingData& GetData() const noexcept                   { return data; }
    ZTCore* GetOwner() const noexcept                             { return owner; }

    //==============================================================================
    /** The type name, for a MIDI mapping followed by its message's kind ("MIDI CC"). */
    juce::String GetSourceName() const;

    /** The note, controller, command or key the source is; the short form leaves out a
        controller's name. */
    juce::String GetSourceDetail (bool shortForm) const;

    /** The source name and the short detail ("MIDI Note C4"), as the control's menu shows it. */
    juce::String GetDescription() const;

    /** The name of a machine-control command; empty for one without a name. */
    static juce::String GetMMCCommandName (int command);

    /** The learn label drawn in a control's area while learning: squared or narrowed to fit,
        yellow when highlighted, outlined, with the short detail in the caller's font. */
    void PaintLabel (juce::Graphics& g, juce::Rectangle<int> area, bool highlighted) const;

    /** The area PaintLabel fills inside a control's area. */
    static juce::Rectangle<int> GetLabelArea (juce::Rectangle<int> area) noexcept;

    void SaveToValueTree (juce::ValueTree& tree) const;

    /** The stored form of a record, as SaveToValueTree writes it. */
    static void SaveRecordToValueTree (const MappingData& record, juce::ValueTree& tree);

    /** Reads a stored record. A control the module does not have leaves the mapping inert
        (type 0); a "data" block that is not one whole message leaves a MIDI mapping without a
        message, which matches nothing. */
    void LoadFromValueTree (const juce::ValueTree& tree);

    /** The last controller value this mapping received, -1 while none has come. */
    int lastCCValue = -1;

    static bool IsMachineControl (const juce::MidiMessage& message) noexcept;

private:
    void makeTypeNames();

    juce::StringArray typeNames;
    ZTCore* owner = nullptr;
    MappingData data;

    JUCE_LEAK_DETECTOR (DrovixMapping)
};
