#pragma once

#include <juce_core/juce_core.h>

namespace olvane::store
{
/** Appends a download's chunks to its partial file through one open file for the whole download,
    instead of opening and closing the file for every chunk. The file is opened again whenever
    another file or another start of the download (its generation) comes, so a chunk never lands
    in a file a cancelled or restarted download had open.

    Not synced to the disk: a chunk lost to a crash shows as a size that differs from the recorded
    one, and the download starts over.

    Threads: used by the client's thread only; the caller holds the partial-file lock while it
    appends, as for every other change of a partial file. */
class PartialFileWriter
{
public:
    PartialFileWriter() = default;
    ~PartialFileWriter();

    /** Appends all the bytes; false when the file could not be opened or written, or is a
        symbolic link (ELOOP), which is never followed. */
    bool Append (const juce::File& file, juce::uint32 generation, const void* data, size_t numBytes);

    /** The system's error (errno) of the open or write that made the last Append fail, such as
        ENOSPC for a full disk; 0 after an Append that succeeded. */
    int GetLastError() const noexcept   { return lastError; }

    /** Closes the file (a later Append opens it again). */
    void Close();

    bool IsOpen() const noexcept    { return fd >= 0; }

private:
    int fd = -1;
    juce::File openFile;
    juce::uint32 openGeneration = 0;
    int lastError = 0;

    JUCE_DECLARE_NON_COPYABLE (PartialFileWriter)
};
} // namespace olvane::store
