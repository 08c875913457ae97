#pragma once

#include "framework/host/InstanceModuleHost.h"
#include "framework/host/KeyboardSlotHandler.h"
#include "framework/modular/midi/MyMidiKeyboardComponent.h"

class ZTCore;
class ZTKeyboard;

/** The module host's keyboard slots of one plugin instance. Every slot but the create slot looks
    its keyboard up by id in the module container and does nothing (answering 0 or false) for an
    id that names no keyboard.

    Threads: the note slots (KeyboardNoteOn, KeyboardNoteOff, KeyboardProcessMidiBuffer) and
    KeyboardAllNotesOff may come from a module's own thread: they only queue on the widget (under
    its lock) unless called on the message thread. IsKeyboardNoteOn reads the state. The others
    change the widget directly and belong on the message thread. Every slot uses its keyboard
    through the host's rule for any-thread entries (ModuleHost::useComponent): off the message
    thread the container's registry lock is held for as long as the keyboard is used, so a
    keyboard the module deletes meanwhile waits for the call to end. */
class KeyboardSlots : public KeyboardSlotHandler,
                      public InstanceModuleHost::Part
{
public:
    KeyboardSlots (ZTCore& core, ModuleHost& host);

    /** Registers a new handler with the host, which keeps it: the host factory's hook. */
    static void Install (ZTCore& core, InstanceModuleHost& host);

    /** 1 faces left, 2 faces right, any other value is horizontal. */
    static MyMidiKeyboardComponent::Orientation OrientationFrom (int value) noexcept;

    /** The range a module asks for, made valid: both ends inside 0..127, the high end above the low. */
    static juce::Range<int> ValidRange (int lowest, int highest) noexcept;

    int CreateKeyboard (ZTControlDescriptor* descriptor, int orientation) override;
    void SetKeyboardColours (int id, juce::uint32 colour1, juce::uint32 colour2, juce::uint32 colour3, juce::uint32 colour4,
                             juce::uint32 colour5, juce::uint32 colour6, juce::uint32 colour7, juce::uint32 colour8,
                             juce::uint32 colour9, juce::uint32 colour10) override;
    void SetKeyboardKeyWidth (int id, float keyWidth, float blackWidthRatio, float blackLengthRatio) override;
    void SetKeyboardRange (int id, int lowest, int highest) override;
    void SetKeyboardScrollButtonsVisible (int id, bool visible) override;
    void SetKeyboardScrollButtonWidth (int id, int width) override;
    void SetKeyboardVelocity (int id, float velocity, bool usePointerPosition) override;
    void SetKeyboardMidiChannel (int id, int channel) override;
    bool IsKeyboardNoteOn (int id, int channel, int note) override;
    void KeyboardNoteOn (int id, int channel, int note, float velocity) override;
    void KeyboardNoteOff (int id, int channel, int note, float velocity) override;
    void KeyboardAllNotesOff (int id, int channel) override;
    void SetKeyboardKeyLabel (int id, int note, const char* text) override;
    void RemoveKeyboardKeyLabel (int id, int note) override;
    void ClearKeyboardKeyLabels (int id) override;
    void SetKeyboardKeyMapping (int id, int keyCode, int noteOffset) override;
    void RemoveKeyboardKeyMapping (int id, int noteOffset) override;
    void SetKeyboardKeyMappingOctave (int id, int octave) override;
    void SetKeyboardShowKeyLabels (int id, bool show) override;
    void SetKeyboardOctaveForMiddleC (int id, int octave) override;
    int GetKeyboardOctaveForMiddleC (int id) override;
    void SetKeyboardOrientation (int id, int orientation) override;
    void KeyboardProcessMidiBuffer (int id, juce::MidiBuffer* buffer) override;

private:
    /** Runs action (ZTKeyboard&) when the id names a keyboard, while it cannot be deleted. */
    template <typename Action>
    void withKeyboard (int id, Action&& action);

    ZTCore& core;
    ModuleHost& host;
};
