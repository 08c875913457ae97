/*
 * Copies stream bytes in blocks of at most 64 KiB and checks that a file stream's bytes arrived in
 * its file.
 */
#include "catalog/StreamCopy.h"

namespace olvane::catalog
{
juce::int64 CopyStream (juce::InputStream& in, juce::OutputStream& out, juce::int64 maxBytes)
{
    juce::HeapBlock<char> buffer (65536);
    juce::int64 copied = 0;

    while (maxBytes < 0 || copied < maxBytes)
    {
        // With maxBytes 100000 and a full first read, the requests are 65536 and then 34464 bytes.
        auto wanted = maxBytes < 0 ? 65536 : (int) juce::jmin ((juce::int64) 65536, maxBytes - copied);
        auto numRead = in.read (buffer, wanted);

        if (numRead <= 0)
            break;

        if (! out.write (buffer, (size_t) numRead))
            return -1;

        copied += numRead;
    }

    return copied;
}

bool FlushWhole (juce::FileOutputStream& out)
{
    if (out.failedToOpen())
        return false;

    out.flush();
    return out.getStatus().wasOk() && out.getFile().getSize() == out.getPosition();
}

} // namespace olvane::catalog
