#pragma once

#include <juce_core/juce_core.h>

namespace olvane::catalog
{
/** Copies at most maxBytes of the stream (all of it when maxBytes is negative) and returns how
    many bytes were copied, or -1 as soon as the output refuses a write. Unlike
    juce::OutputStream::writeFromInputStream, a write that fails is never counted as copied. */
juce::int64 CopyStream (juce::InputStream& in, juce::OutputStream& out, juce::int64 maxBytes);

/** Flushes a file stream and tells whether every byte written to it reached the file.
    FileOutputStream::flush drops the result of its last write, so a disk that fills up (or a
    file-size limit) during the flush goes unnoticed unless the file's size is compared with the
    stream's position. */
bool FlushWhole (juce::FileOutputStream& out);

} // namespace olvane::catalog
