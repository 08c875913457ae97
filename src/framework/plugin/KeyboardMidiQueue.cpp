/*
 * Copies short MIDI messages by value into preallocated slots on one side and moves them into an
 * audio block's buffer on the other.
 */
#include "framework/plugin/KeyboardMidiQueue.h"

bool KeyboardMidiQueue::Push (const juce::MidiMessage& message) noexcept
{
    const int size = message.getRawDataSize();

    if (size <= 0 || size > maxMessageBytes)
        return false;

    // The slot is published when this scope object is destroyed, after the entry has been filled.
    auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    auto& entry = entries[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::memcpy (entry.bytes, message.getRawData(), (size_t) size);
    entry.size = size;
    return true;
}

void KeyboardMidiQueue::DrainInto (juce::MidiBuffer& buffer) noexcept
{
    // Likewise, slots are released only after the copy.
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([&] (int index)
    {
        const auto& entry = entries[(size_t) index];
        buffer.addEvent (entry.bytes, entry.size, 0);
    });
}
