#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class ControlMappingService;

namespace olvane::test
{
/** The processor's MIDI filter as tests drive it: each event of the block goes to the mapping
    service in order, on the calling thread, and the events it takes are left out of the block
    that is passed on. Returns how many events were taken. */
int FilterMidiBlock (ControlMappingService& mapping, juce::MidiBuffer& block);

} // namespace olvane::test
