#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ZTComponent;

/** The instance's MIDI-learn mappings as the framework sees them. The patching subsystem
    implements it; the core owns it, null until then, and learning is simply unavailable.
    Message thread, except IsLearning, which any thread may read, and ProcessMidiMessage, which
    the audio thread calls. */
class ControlMappingService
{
public:
    virtual ~ControlMappingService() = default;

    virtual bool IsLearning() = 0;
    virtual void SetLearning (bool on) = 0;

    /** True when the control became the learn target (the widget then ignores the press). */
    virtual bool SetLearnTarget (ZTComponent* control, bool switchLearningOn) = 0;

    /** Removes the control's mapping as one undoable step. */
    virtual void UnlearnControl (ZTComponent* control) = 0;

    /** Removes every mapping. */
    virtual void UnlearnAll() = 0;

    /** A short description of the control's mapping; empty when it has none. */
    virtual juce::String GetMappingDescription (ZTComponent* control) = 0;

    virtual void PaintLearnHighlight (juce::Graphics& g, juce::Component& component) = 0;

    /** Offers one incoming MIDI message to the mappings (audio thread): true when a mapping or
        the learning consumed it, and it must not reach the module. */
    virtual bool ProcessMidiMessage (const juce::MidiMessage& /*message*/) { return false; }
};
