#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The notes the on-screen keyboards play, on their way from the message thread to the next
    audio block: a single-producer, single-consumer ring, so neither side waits for the other and
    the audio side never allocates. Messages longer than a short MIDI message are dropped (the
    keyboards send none); so are messages that find the ring full.

    Threads: Push on one producer thread (the message thread), DrainInto on one consumer thread
    (the audio thread); the juce::AbstractFifo orders them. */
class KeyboardMidiQueue
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maxMessageBytes = 8;

    /** False when the message was dropped. */
    bool Push (const juce::MidiMessage& message) noexcept;

    /** Adds every queued message to `buffer` at sample 0, in order, and empties the ring. */
    void DrainInto (juce::MidiBuffer& buffer) noexcept;

    bool IsEmpty() const noexcept              { return fifo.getNumReady() == 0; }

private:
    struct Entry
    {
        juce::uint8 bytes[maxMessageBytes];
        int size;
    };

    juce::AbstractFifo fifo { capacity };
    std::array<Entry, (size_t) capacity> entries {};
};
