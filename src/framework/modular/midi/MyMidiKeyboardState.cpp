/*
 * Keeps a 16-bit mask per note in which bit channel - 1 is set while that channel holds the note.
 * noteOn and noteOff change the mask before calling the listeners, so a listener that queries the
 * state from its callback sees the new value. allNotesOff works through noteOff, so the notes it
 * ends are reported the same way.
 */
#include "framework/modular/midi/MyMidiKeyboardState.h"

namespace
{
    bool isValidNote (int note) noexcept     { return note >= 0 && note < 128; }
    bool isValidChannel (int ch) noexcept    { return ch >= 1 && ch <= 16; }
}

MyMidiKeyboardState::MyMidiKeyboardState()
{
    for (auto& mask : noteStates)
        mask.store (0, std::memory_order_relaxed);
}

void MyMidiKeyboardState::noteOn (int channel, int note, float velocity)
{
    const juce::ScopedLock sl (lock);

    if (! isValidNote (note))
        return;

    // Channel 3 sets bit 2 (0x0004); with channel 1 also holding the note the mask is 0x0005, and
    // either can end without the other.
    if (isValidChannel (channel))
        noteStates[(size_t) note].fetch_or ((std::uint16_t) (1u << (channel - 1)));

    // Counting down lets a listener remove itself in its callback: the entries that shift were
    // already called.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->handleNoteOn (this, channel, note, velocity);
}

void MyMidiKeyboardState::noteOff (int channel, int note, float velocity)
{
    const juce::ScopedLock sl (lock);

    // Also rejects notes and channels out of range, so the index and shift below stay valid.
    if (! isNoteOn (channel, note))
        return;

    noteStates[(size_t) note].fetch_and ((std::uint16_t) ~(1u << (channel - 1)));

    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->handleNoteOff (this, channel, note, velocity);
}

void MyMidiKeyboardState::allNotesOff (int channel)
{
    const juce::ScopedLock sl (lock);

    if (channel <= 0)
    {
        for (int ch = 1; ch <= 16; ++ch)
            allNotesOff (ch);

        // Clears what a listener turned on again during the passes, without a callback.
        for (auto& mask : noteStates)
            mask.store (0);
        return;
    }

    for (int note = 0; note < 128; ++note)
        noteOff (channel, note, 0.0f);
}

bool MyMidiKeyboardState::isNoteOn (int channel, int note) const noexcept
{
    return isValidNote (note) && isValidChannel (channel)
        && (noteStates[(size_t) note].load (std::memory_order_relaxed) & (1u << (channel - 1))) != 0;
}

bool MyMidiKeyboardState::isNoteOnForChannels (int channelMask, int note) const noexcept
{
    return isValidNote (note)
        && (noteStates[(size_t) note].load (std::memory_order_relaxed) & (unsigned) channelMask) != 0;
}

void MyMidiKeyboardState::addListener (MyMidiKeyboardStateListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void MyMidiKeyboardState::removeListener (MyMidiKeyboardStateListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}
