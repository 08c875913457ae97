#include "framework/plugin/ThumbnailCacheFormat.h"

std::optional<juce::MemoryBlock> ThumbnailCacheFormat::CheckedCopy (const void* data, size_t size, int maxEntries)
{
    if (data == nullptr || size < 4)
        return std::nullopt;

    juce::MemoryInputStream in (data, size, false);

    if (in.readInt() != magic)
        return std::nullopt;

    const int count = in.getNumBytesRemaining() >= 4 ? in.readInt() : 0;
    const int wanted = juce::jlimit (0, juce::jmax (0, maxEntries), count);

    juce::MemoryOutputStream entries (size);
    int kept = 0;

    for (int i = 0; i < wanted && in.getNumBytesRemaining() >= 16; ++i)
    {
        const auto hash = in.readInt64();
        const auto length = in.readInt64();

        if (length < 0 || length > in.getNumBytesRemaining())
            break;

        const auto* entry = static_cast<const char*> (data) + in.getPosition();
        in.skipNextBytes (length);

        if (! IsWellFormedThumbnail (entry, (size_t) length))
            continue;

        entries.writeInt64 (hash);
        entries.writeInt64 (length);
        entries.write (entry, (size_t) length);
        ++kept;
    }

    juce::MemoryOutputStream out (entries.getDataSize() + 8);
    out.writeInt (magic);
    out.writeInt (kept);
    out << entries.getMemoryBlock();
    return out.getMemoryBlock();
}

bool ThumbnailCacheFormat::IsWellFormedThumbnail (const void* data, size_t size)
{
    // An empty entry is what JUCE stores for a thumbnail that saved nothing; loadFrom then
    // refuses it at the magic.
    if (size == 0)
        return true;

    if (data == nullptr || size < (size_t) thumbnailHeaderBytes || std::memcmp (data, "jatm", 4) != 0)
        return false;

    juce::MemoryInputStream in (data, size, false);
    in.skipNextBytes (4);

    const auto samplesPerThumbSample = in.readInt();
    const auto totalSamples = in.readInt64();
    in.readInt64();   // samples finished: any value only changes what is redrawn
    const auto thumbSamples = in.readInt();
    const auto channels = in.readInt();
    const auto sampleRate = in.readInt();

    if (samplesPerThumbSample <= 0 || totalSamples < 0 || totalSamples > maxThumbnailLength || thumbSamples < 0
        || sampleRate < 0 || channels < 1 || channels > maxThumbnailChannels)
        return false;

    // JUCE makes one thumbnail sample per samplesPerThumbSample of the sound, and one over; its
    // reader walks every one it is told of, even with no channel to read them into.
    if (thumbSamples > 1 + totalSamples / samplesPerThumbSample)
        return false;

    // One min/max pair of two bytes per thumbnail sample and channel, and nothing more.
    return (juce::int64) size == thumbnailHeaderBytes + (juce::int64) thumbSamples * channels * 2;
}
