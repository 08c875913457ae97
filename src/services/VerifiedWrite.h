#pragma once

#include <juce_core/juce_core.h>

namespace olvane
{
/** Writes bytes to a stream and, for a file, checks that all of them reached it.

    juce::FileOutputStream::flush drops the result of a short write (a full disk, a file-size
    limit) and sets no error, so a truncated file would otherwise pass for a complete one. */
inline bool writeAllBytes (juce::OutputStream& out, const void* data, size_t size)
{
    if (! out.write (data, size))
        return false;

    out.flush();

    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (&out))
        return fileStream->getStatus().wasOk()
               && fileStream->getFile().getSize() == fileStream->getPosition();

    return true;
}

} // namespace olvane
