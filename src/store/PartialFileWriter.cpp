#include "store/PartialFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace olvane::store
{
PartialFileWriter::~PartialFileWriter()
{
    Close();
}

void PartialFileWriter::Close()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
    openFile = juce::File();
}

bool PartialFileWriter::Append (const juce::File& file, juce::uint32 generation, const void* data, size_t numBytes)
{
    if (fd < 0 || file != openFile || generation != openGeneration)
    {
        Close();
        // Never through a link planted in the downloads folder: its target is not the download's.
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);

        if (fd < 0)
        {
            lastError = errno;
            return false;
        }

        openFile = file;
        openGeneration = generation;
    }

    auto* bytes = static_cast<const char*> (data);
    auto left = numBytes;
    lastError = 0;

    while (left > 0)
    {
        auto written = ::write (fd, bytes, left);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            // A write that took nothing without an error cannot be told apart from one that failed.
            lastError = written < 0 ? errno : EIO;
            break;
        }

        bytes += written;
        left -= (size_t) written;
    }

    // A file that failed once is opened afresh next time rather than trusted.
    if (left > 0)
        Close();

    return left == 0;
}
} // namespace olvane::store
