/*
 * Lets keyboard tests feed pointers and computer keys into a real keyboard component and compare
 * the notes that come out. DrivenKeyboard passes the input on, the keyboard changes its state
 * object, and a NoteRecorder added to that state as a listener keeps the notes in order for
 * comparison with a list.
 */
#pragma once

#include "framework/modular/midi/MyMidiKeyboardComponent.h"
#include "framework/modular/midi/MyMidiKeyboardState.h"

#include <gtest/gtest.h>

#include <vector>

namespace olvane::test
{
/** One note that a state listener heard. */
struct HeardNote
{
    bool on;
    int channel, note;
    float velocity;

    bool operator== (const HeardNote& o) const
    {
        // Velocities are compared exactly, so an expected value must be the very float that was
        // set.
        return on == o.on && channel == o.channel && note == o.note && velocity == o.velocity;
    }
};

inline std::ostream& operator<< (std::ostream& os, const HeardNote& n)
{
    return os << (n.on ? "on " : "off ") << n.channel << "/" << n.note << " v" << n.velocity;
}

/** Records every note a keyboard state reports. */
struct NoteRecorder : MyMidiKeyboardStateListener
{
    void handleNoteOn (MyMidiKeyboardState*, int ch, int note, float v) override  { heard.push_back ({ true, ch, note, v }); }
    void handleNoteOff (MyMidiKeyboardState*, int ch, int note, float v) override { heard.push_back ({ false, ch, note, v }); }

    std::vector<HeardNote> heard;
};

/** A keyboard whose pointers and key-down test the test drives. */
struct DrivenKeyboard : MyMidiKeyboardComponent
{
    DrivenKeyboard (MyMidiKeyboardState& s, Orientation o = horizontalKeyboard) : MyMidiKeyboardComponent (s, o)
    {
        isKeyDown = [this] (const juce::KeyPress& k) { return downKeys.contains (k.getKeyCode()); };
        setVisible (true);
    }

    void pointer (juce::Point<float> p, bool down, int index = 0) { updateNoteUnderMouse (p, down, index); }
    // The list changes before keyStateChanged runs, because the keyboard reads it through
    // isKeyDown during that call.
    void press (juce::juce_wchar c)    { downKeys.addIfNotAlreadyThere ((int) c); keyStateChanged (true); }
    void release (juce::juce_wchar c)  { downKeys.removeFirstMatchingValue ((int) c); keyStateChanged (false); }
    juce::Point<float> centreOf (int note) const { return getRectangleForKey (note).getCentre(); }

    juce::Array<int> downKeys;
};

} // namespace olvane::test
