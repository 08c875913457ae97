#include "services/OpenedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::services
{
namespace
{
/** One reader's view of an open file: its own position, the file's bytes through positional reads,
    and its own end, which comes nearer when the file is cut. */
class OpenedFileStream final : public juce::InputStream
{
public:
    explicit OpenedFileStream (std::shared_ptr<const OpenedFile> f) : file (std::move (f)), end (file->getCurrentSize()) {}

    juce::int64 getTotalLength() override
    {
        end = juce::jmin (end, file->getCurrentSize());
        return end;
    }

    bool isExhausted() override                 { return position >= end; }
    juce::int64 getPosition() override          { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, end, newPosition);
        return true;
    }

    int read (void* destination, int n) override
    {
        const auto wanted = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, n), end - position);
        const auto got = juce::jmax (0, file->readAt (position, destination, wanted));

        // Fewer bytes than the end promised: the file was cut (or cannot be read) here.
        if (got < wanted)
            end = position + got;

        position += got;
        return got;
    }

private:
    std::shared_ptr<const OpenedFile> file;
    juce::int64 position = 0, end;
};
} // namespace

OpenedFile::OpenedFile (int descriptor, juce::int64 length, const juce::File& path)
    : fd (descriptor), size (length), file (path)
{
}

OpenedFile::~OpenedFile()
{
    ::close (fd);
}

std::shared_ptr<const OpenedFile> OpenedFile::open (const juce::File& path, juce::int64 maxBytes, juce::String& problem)
{
    const auto name = path.getFullPathName();
    struct stat info {};

    // The type is looked at before the open: opening a device can have effects of its own.
    if (::stat (name.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        problem = "not a regular file";
        return {};
    }

    // Non-blocking, so that a pipe put in the file's place after the look cannot stall the open.
    const auto fd = ::open (name.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        problem = "cannot be opened: " + juce::String::fromUTF8 (std::strerror (errno));
        return {};
    }

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
    {
        ::close (fd);
        problem = "not a regular file of at most " + juce::String (maxBytes) + " bytes";
        return {};
    }

    return std::shared_ptr<const OpenedFile> (new OpenedFile (fd, (juce::int64) info.st_size, path));
}

juce::int64 OpenedFile::getCurrentSize() const noexcept
{
    struct stat info {};
    return ::fstat (fd, &info) == 0 ? juce::jlimit ((juce::int64) 0, size, (juce::int64) info.st_size) : 0;
}

std::unique_ptr<juce::InputStream> OpenedFile::createStream() const
{
    return std::make_unique<OpenedFileStream> (shared_from_this());
}

int OpenedFile::readAt (juce::int64 position, void* destination, int n) const
{
    int done = 0;

    while (done < n)
    {
        const auto got = ::pread (fd, static_cast<char*> (destination) + done, (size_t) (n - done), (off_t) (position + done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return done > 0 ? done : -1;

        if (got == 0)
            break;

        done += (int) got;
    }

    return done;
}
} // namespace olvane::services
