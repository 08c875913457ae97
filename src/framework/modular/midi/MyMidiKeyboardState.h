#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class MyMidiKeyboardState;

/** Told of every note that goes on or off in a keyboard state, on the thread that changed it and
    with the state's lock held. */
class MyMidiKeyboardStateListener
{
public:
    virtual ~MyMidiKeyboardStateListener() = default;

    virtual void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) = 0;
    virtual void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) = 0;
};

/** Which of the 128 notes are on for which of the 16 channels, shared by the on-screen keyboards.

    Threads: the keyboards change it on the message thread; a module may end all notes from its own
    thread. Every change takes `lock` (recursive, so a listener may query or change the state from its
    callback) and calls the listeners with it held. isNoteOn and isNoteOnForChannels read one mask
    without the lock; the masks are atomics so those reads are well-defined. */
class MyMidiKeyboardState
{
public:
    MyMidiKeyboardState();

    /** Sets the channel's bit (no bit for a channel outside 1..16) and tells the listeners, even when
        the note was already on. Notes outside 0..127 are ignored. */
    void noteOn (int channel, int note, float velocity);

    /** Clears the bit and tells the listeners, only when the note was on for that channel. */
    void noteOff (int channel, int note, float velocity);

    /** Channel 1..16: every note of it off, ascending. 0 or less: channels 1 to 16 in turn, then every
        mask cleared. */
    void allNotesOff (int channel);

    bool isNoteOn (int channel, int note) const noexcept;
    bool isNoteOnForChannels (int channelMask, int note) const noexcept;

    /** Listeners are called last-registered first. */
    void addListener (MyMidiKeyboardStateListener* listener);
    void removeListener (MyMidiKeyboardStateListener* listener);

private:
    juce::CriticalSection lock;
    std::array<std::atomic<std::uint16_t>, 128> noteStates;
    juce::Array<MyMidiKeyboardStateListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (MyMidiKeyboardState)
};
