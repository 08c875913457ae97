#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace olvane::services
{
/** A regular file from outside, opened once and read through streams that each keep a position of
    their own (positional reads of the one open file). What a check read through one stream is what
    every other stream reads, even when the path is replaced or removed meanwhile; a second open of
    the path could meet another file.

    The open never waits (a pipe or a device put in the file's place cannot hold it), and anything
    but a regular file is refused. A stream never reads past the length the file had at the open,
    and it ends where the file ends now: a file cut in place after the open (an editor saving over
    it) ends its streams there, and a read that comes short is the end, so that a reader walking
    the file meets its end instead of reading nothing at the same place for ever.

    Threads: the open file is immutable and may be shared by any threads; each stream is used by
    one thread at a time. The file closes when the last stream and the last reference have gone. */
class OpenedFile : public std::enable_shared_from_this<OpenedFile>
{
public:
    /** The file opened for reading; null when it is no regular file of at most maxBytes or cannot
        be opened, with the reason in problem. */
    static std::shared_ptr<const OpenedFile> open (const juce::File& file, juce::int64 maxBytes, juce::String& problem);

    ~OpenedFile();

    /** A new stream at the start of the file; it keeps the file open while it lives. */
    std::unique_ptr<juce::InputStream> createStream() const;

    /** Reads up to n bytes at a position; fewer at the end of the file, -1 on an error. */
    int readAt (juce::int64 position, void* destination, int n) const;

    /** The length at the open. */
    juce::int64 getSize() const noexcept            { return size; }

    /** The length now, never more than at the open; 0 when the file cannot be looked at. */
    juce::int64 getCurrentSize() const noexcept;

    /** The path it was opened by, for its name; never to be opened again. */
    const juce::File& getFile() const noexcept      { return file; }

private:
    OpenedFile (int descriptor, juce::int64 length, const juce::File& path);

    const int fd;
    const juce::int64 size;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE (OpenedFile)
};
} // namespace olvane::services
