/*
 * Compares mapping records by value and checks that raw bytes form a whole MIDI message. Two
 * messages are equal when their bytes are, so their timestamps don't count.
 */
#include "framework/modular/midi/MappingData.h"

#include <cstring>

bool MappingTarget::operator== (const MappingTarget& other) const noexcept
{
    return controlName == other.controlName
        && controlId == other.controlId
        && controller_min == other.controller_min
        && controller_max == other.controller_max
        && curve == other.curve;
}

bool MappingData::operator== (const MappingData& other) const noexcept
{
    // Once both sides agree here, testing one of them is enough before reading both messages.
    if (midiMessage.has_value() != other.midiMessage.has_value())
        return false;

    if (midiMessage.has_value())
    {
        const auto size = midiMessage->getRawDataSize();

        // The sizes are compared first because memcmp reads that many bytes from both messages.
        if (size != other.midiMessage->getRawDataSize()
            || std::memcmp (midiMessage->getRawData(), other.midiMessage->getRawData(), (size_t) size) != 0)
            return false;
    }

    return type == other.type
        && keycode == other.keycode
        && perfControllerName == other.perfControllerName
        && isGlobal == other.isGlobal
        && target == other.target;
}

bool MappingData::IsCompleteMessage (const void* data, size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto status = bytes[0];

    // A first byte below 0x80 is data, so a message relying on running status is refused.
    if (status < 0x80)
        return false;

    if (status == 0xF0)
    {
        if (size < 6 || bytes[1] != 0x7F || bytes[size - 1] != 0xF7)
            return false;

        for (size_t i = 1; i + 1 < size; ++i)
            if (bytes[i] >= 0x80)
                return false;

        return true;
    }

    // A note-on (0x90) must have 3 bytes, a program change (0xC0) 2.
    if (size != (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (status))
        return false;

    for (size_t i = 1; i < size; ++i)
        if (bytes[i] >= 0x80)
            return false;

    return true;
}
