#include "platform/FileInUse.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace olvane::platform
{
FileOpenResult tryOpenExclusively (const juce::File& file)
{
    if (! file.exists())
        return FileOpenResult::missing;

    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    // A program that is running cannot be opened for writing at all ("text file busy"): it is in
    // use just as surely as a locked file.
    if (fd < 0)
        return errno == ETXTBSY ? FileOpenResult::inUse : FileOpenResult::otherFailure;

    auto locked = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    auto error = errno;
    ::close (fd);   // closing the descriptor also drops the lock we may have taken

    if (locked)
        return FileOpenResult::available;

    return error == EWOULDBLOCK ? FileOpenResult::inUse : FileOpenResult::otherFailure;
}

ScopedFileLock::ScopedFileLock (const juce::File& file)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        fd = -1;
    }
}

ScopedFileLock::~ScopedFileLock()
{
    if (fd >= 0)
        ::close (fd);
}

} // namespace olvane::platform
