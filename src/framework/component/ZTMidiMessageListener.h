#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Receives the MIDI messages that the on-screen keyboards play; the plug-in processor implements it
    and feeds them to its next audio block. Called on the message thread. */
class ZTMidiMessageListener
{
public:
    virtual ~ZTMidiMessageListener() = default;

    virtual void HandleMidiMessage (const juce::MidiMessage& message) = 0;
};
