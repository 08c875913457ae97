#pragma once

#include "framework/host/ZTHost.h"

/** The host slots of the on-screen keyboard, answered by the subsystem that owns them once it
    registers an implementation with the module host (ModuleHost::SetKeyboardSlotHandler). Every
    operation answers nothing (0, false, null) here, which is also what the host answers while no
    handler is registered. Threads: each slot comes on the thread the module calls it from; the
    handler is set on the message thread before a module loads and must outlive the host's use of
    it. */
class KeyboardSlotHandler
{
public:
    virtual ~KeyboardSlotHandler() = default;

    /** 151 */
    virtual int CreateKeyboard (ZTControlDescriptor* /*descriptor*/, int /*orientation*/) { return zthost::nothing<int>(); }
    /** 152 */
    virtual void SetKeyboardColours (int /*id*/, juce::uint32 /*colour1*/, juce::uint32 /*colour2*/, juce::uint32 /*colour3*/, juce::uint32 /*colour4*/, juce::uint32 /*colour5*/, juce::uint32 /*colour6*/, juce::uint32 /*colour7*/, juce::uint32 /*colour8*/, juce::uint32 /*colour9*/, juce::uint32 /*colour10*/) {}
    /** 153 */
    virtual void SetKeyboardKeyWidth (int /*id*/, float /*keyWidth*/, float /*blackWidthRatio*/, float /*blackLengthRatio*/) {}
    /** 154 */
    virtual void SetKeyboardRange (int /*id*/, int /*lowest*/, int /*highest*/) {}
    /** 155 */
    virtual void SetKeyboardScrollButtonsVisible (int /*id*/, bool /*visible*/) {}
    /** 156 */
    virtual void SetKeyboardScrollButtonWidth (int /*id*/, int /*width*/) {}
    /** 157 */
    virtual void SetKeyboardVelocity (int /*id*/, float /*velocity*/, bool /*usePointerPosition*/) {}
    /** 158 */
    virtual void SetKeyboardMidiChannel (int /*id*/, int /*channel*/) {}
    /** 159 */
    virtual bool IsKeyboardNoteOn (int /*id*/, int /*channel*/, int /*note*/) { return zthost::nothing<bool>(); }
    /** 160 */
    virtual void KeyboardNoteOn (int /*id*/, int /*channel*/, int /*note*/, float /*velocity*/) {}
    /** 161 */
    virtual void KeyboardNoteOff (int /*id*/, int /*channel*/, int /*note*/, float /*velocity*/) {}
    /** 162 */
    virtual void KeyboardAllNotesOff (int /*id*/, int /*channel*/) {}
    /** 163 */
    virtual void SetKeyboardKeyLabel (int /*id*/, int /*note*/, const char* /*text*/) {}
    /** 164 */
    virtual void RemoveKeyboardKeyLabel (int /*id*/, int /*note*/) {}
    /** 165 */
    virtual void ClearKeyboardKeyLabels (int /*id*/) {}
    /** 166 */
    virtual void SetKeyboardKeyMapping (int /*id*/, int /*keyCode*/, int /*noteOffset*/) {}
    /** 167 */
    virtual void RemoveKeyboardKeyMapping (int /*id*/, int /*noteOffset*/) {}
    /** 168 */
    virtual void SetKeyboardKeyMappingOctave (int /*id*/, int /*octave*/) {}
    /** 169 */
    virtual void SetKeyboardShowKeyLabels (int /*id*/, bool /*show*/) {}
    /** 170 */
    virtual void SetKeyboardOctaveForMiddleC (int /*id*/, int /*octave*/) {}
    /** 171 */
    virtual int GetKeyboardOctaveForMiddleC (int /*id*/) { return zthost::nothing<int>(); }
    /** 230 */
    virtual void SetKeyboardOrientation (int /*id*/, int /*orientation*/) {}
    /** 231 */
    virtual void KeyboardProcessMidiBuffer (int /*id*/, juce::MidiBuffer* /*buffer*/) {}
};
