#pragma once

#include "services/OpenedFile.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace olvane::services
{
/** Decides whether sound bytes from outside (a module's file or resource, a dropped or saved
    path) are safe to hand to JUCE's WAV and AIFF readers, which trust what the headers say: the
    AIFF reader divides by a frame of no bytes, reads no frame at all (for ever) when one is larger
    than its buffer, and allocates whatever length a metadata chunk names; both follow a walk of
    chunks that a wrong length puts out of step.

    A WAV (RIFF, or RF64 with its "ds64" size chunk first) or AIFF/AIFC file passes when it has
    one format chunk of 1 to maxChannels channels of 8, 16, 24 or 32 bits (float at 32) in a coding
    JUCE reads, and one chunk of samples; every other chunk lies within the file and within
    maxChunkBytes, and the chunks JUCE reads field by field hold what they count (AIFF markers,
    comments and categories; the WAV cue labels; XML through the shared XML check). The samples
    may run past the end of a cut file: JUCE reads silence there. The rate is the caller's to
    check, from the reader.

    Bytes of any other format pass as Format::other: JUCE's WAV and AIFF readers refuse them at
    their first bytes, and the other readers check their own.

    Only the chunk headers and the small chunks are read, never the samples. Stateless; any
    thread. */
class SoundFileCheck
{
public:
    enum class Format { other, wav, aiff };

    struct Result
    {
        Format format = Format::other;
        int channels = 0;
        int bitsPerSample = 0;
        juce::String problem;      // empty when the sound may be read

        bool isOk() const noexcept      { return problem.isEmpty(); }
    };

    /** Sound bytes in memory. */
    static Result check (const void* data, size_t size);

    /** A sound file opened once, and the check of it read through that open file. */
    struct Opened
    {
        Result check;
        std::shared_ptr<const OpenedFile> file;     // null when it could not be opened

        /** Whether JUCE's readers may read the file: only through streams of `file`, which read
            the bytes the check read, even when the path was replaced meanwhile. */
        bool isOk() const noexcept      { return file != nullptr && check.isOk(); }
    };

    /** Opens a sound file (a regular file of at most maxFileBytes: a pipe or a device could stall
        the reader) and walks it. */
    static Opened open (const juce::File& file);

    /** The walk over a stream of known length from its start; the stream is left anywhere. */
    static Result check (juce::InputStream& in);

    /** Also the bound of the sound views' thumbnail cache (ThumbnailCacheFormat). Second and
        third order ambisonics (9 and 16 channels) lie within it; JUCE's readers go to about 1,440. */
    static constexpr int maxChannels = 64;

    /** A metadata chunk beyond this is damage: JUCE reads several whole into memory. */
    static constexpr juce::int64 maxChunkBytes = 16 * 1024 * 1024;

    /** Far above any sound a module plays (an int's worth of 8-channel 32-bit frames, a sixteenth
        of the 64-channel ones); only the headers are read, so the size itself costs nothing. */
    static constexpr juce::int64 maxFileBytes = (juce::int64) 64 * 1024 * 1024 * 1024;
};
} // namespace olvane::services
