#pragma once

#include "services/SoundFileCheck.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

/** The layout of the sound views' thumbnail cache file, as juce::AudioThumbnailCache writes and
    reads it (little-endian): "ThmC", an int32 count, then per thumbnail an int64 hash, an int64
    size and that many bytes of juce::AudioThumbnail data ("jatm", a header, min/max pairs).

    JUCE's reader trusts every count and size in it, and AudioThumbnail::loadFrom trusts the
    thumbnail's own header, so a damaged file could make either allocate without bound, divide
    by zero or walk a billion thumbnail samples of no channel. CheckedCopy walks the bytes first and hands back a copy JUCE may read safely. */
struct ThumbnailCacheFormat
{
    static constexpr juce::int32 magic = 0x436D6854;      // "ThmC" read as a little-endian int32
    static constexpr int thumbnailHeaderBytes = 52;
    /** A thumbnail of a sound the sound check let through. */
    static constexpr int maxThumbnailChannels = olvane::services::SoundFileCheck::maxChannels;

    /** A sound's length in its own samples fits an int (ZTSound refuses longer ones), so a
        thumbnail of a longer one was never written by this program. */
    static constexpr juce::int64 maxThumbnailLength = std::numeric_limits<int>::max();

    /** Nothing when the bytes do not start with the magic. Otherwise the same layout holding at
        most `maxEntries` entries in file order: the read stops at a count that is used up, at an
        entry whose size is negative or runs past the end of the bytes, or at a short entry header
        (the entries read so far stay); an entry whose thumbnail data is damaged is left out. */
    static std::optional<juce::MemoryBlock> CheckedCopy (const void* data, size_t size, int maxEntries);

    /** Whether one entry's bytes hold a thumbnail AudioThumbnail::loadFrom reads within them: 1 to
        maxThumbnailChannels channels, a length up to maxThumbnailLength, and no more thumbnail
        samples than that length makes. */
    static bool IsWellFormedThumbnail (const void* data, size_t size);
};
