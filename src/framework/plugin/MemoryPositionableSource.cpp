/*
 * Copies a sound into its own buffer, then serves audio blocks from an atomic read position that
 * callers may also set.
 */
#include "framework/plugin/MemoryPositionableSource.h"

MemoryPositionableSource::MemoryPositionableSource (const juce::AudioBuffer<float>& samples, int numSamples)
{
    const int length = juce::jlimit (0, samples.getNumSamples(), numSamples);
    data.buffer.setSize (samples.getNumChannels(), length);

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        data.buffer.copyFrom (channel, 0, samples, channel, 0, length);

    data.length = length;
}

void MemoryPositionableSource::setNextReadPosition (juce::int64 newPosition)
{
    // Limited in 64 bits first, so the narrowing to int cannot overflow.
    data.position = (int) juce::jlimit ((juce::int64) 0, (juce::int64) data.length, newPosition);
}

void MemoryPositionableSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& destination = *info.buffer;
    const int storedChannels = data.buffer.getNumChannels();
    int position = data.position.load();
    int remaining = info.numSamples;
    int offset = info.startSample;

    while (storedChannels > 0)
    {
        // With length 100, position 90 and 32 samples wanted without looping, 10 are copied, 22
        // are cleared below and the position ends at 100.
        const int n = juce::jmin (data.length - position, remaining);

        // An empty sound gives 0 here and leaves the loop.
        if (n < 1)
            break;

        // A stereo destination reading a mono store uses stored channel 0 twice.
        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
            destination.copyFrom (channel, offset, data.buffer, juce::jmin (channel, storedChannels - 1), position, n);

        position += n;
        offset += n;
        remaining -= n;

        if (remaining < 1 || ! looping.load())
            break;

        position = 0;
    }

    if (remaining > 0)
        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
            destination.clear (channel, offset, remaining);

    data.position = position;
}
