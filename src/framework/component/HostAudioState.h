#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

struct BiquadSection;

/** The audio state of one plugin instance that the host's audio slots read: the processor's
    current buffer, its bus tables, the MIDI that arrives at the current sample, the oversampling
    factor and filter sections, and the index of the sample the module is processing.

    Threads: the audio processor writes it on the audio thread (or while the instance is being
    prepared, when no processing runs), and the audio slots read it on the audio thread while the
    module processes a sample; nothing else touches it, so it needs no lock. */
struct HostAudioState
{
    static constexpr int numBuses = 24;

    struct Bus
    {
        int numChannels = 0;   ///< 0 when the bus does not exist
        int firstChannel = 0;  ///< its first channel in the processor's buffer
    };

    /** One of the two is set: the host application works in float or in double. */
    juce::AudioBuffer<float>* floatBuffer = nullptr;
    juce::AudioBuffer<double>* doubleBuffer = nullptr;

    std::array<Bus, numBuses> inputBuses {}, outputBuses {};
    int numInputChannels = 0, numOutputChannels = 0;

    /** The events of the current sample, null when none arrive. */
    juce::MidiBuffer* midiInput = nullptr;

    int currentSample = 0;

    /** Samples the module has processed since the last prepare, sub-samples included. */
    juce::int64 sampleCounter = 0;

    /** Inverted after every call of the module's process entry; true after a prepare. */
    bool phase = true;

    /** The rate the module runs at: the host's times the oversampling factor. */
    double moduleSampleRate = 48000.0;

    /** Where the host's (or the standalone clock's) transport stands in the current block. */
    struct Transport
    {
        double tempo = 120.0;
        int numerator = 4, denominator = 4;
        double timeInSeconds = 0.0;
        double ppqPosition = 0.0;
        bool playing = false;

        /** The play head's sample position and the length of the block before: a block that
            does not start where they say means the transport jumped. */
        double lastTimeInSamples = 0.0;
        int lastBlockSize = 0;
    };

    Transport transport;

    /** Module factor times quality factor; output is filtered from 2 on. */
    int totalOversampling = 1;

    /** Set by the processor on the one sub-sample whose output it keeps. */
    bool keepThisSubSample = true;

    /** Per-bus filter sections, owned by the processor. */
    BiquadSection* leftSections = nullptr;
    BiquadSection* rightSections = nullptr;
};
