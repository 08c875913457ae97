#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** A sound held in memory, played from a read position, optionally looping. A store with fewer
    channels than the destination repeats its last channel, so a mono sound fills both sides.

    Threads: the audio thread reads blocks (moving the position) while the message thread may ask
    for or set the position and the looping flag; both are atomic. The samples themselves are
    fixed once the source is made. */
class MemoryPositionableSource : public juce::PositionableAudioSource
{
public:
    /** The sound's samples and where reading goes on. */
    struct MemorySoundData
    {
        juce::AudioBuffer<float> buffer;
        std::atomic<int> position { 0 };
        int length = 0;
    };

    /** Copies `numSamples` of every channel of `samples` (no more than it holds). */
    MemoryPositionableSource (const juce::AudioBuffer<float>& samples, int numSamples);

    void prepareToPlay (int, double) override                  {}
    void releaseResources() override                            {}

    /** Fills the requested part of the buffer from the position on, wrapping to the start while
        looping. Without looping, what lies past the end of the sound is cleared: a block that
        straddles the end would otherwise replay stale samples. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override            { return data.position.load(); }
    juce::int64 getTotalLength() const override                 { return data.length; }
    bool isLooping() const override                             { return looping.load(); }
    void setLooping (bool shouldLoop) override                  { looping = shouldLoop; }

    int getNumChannels() const noexcept                         { return data.buffer.getNumChannels(); }
    const juce::AudioBuffer<float>& getSamples() const noexcept { return data.buffer; }

private:
    MemorySoundData data;
    std::atomic<bool> looping { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryPositionableSource)
};
