#include "platform/InstanceLock.h"

#include "platform/UserFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
    /** An open descriptor holding the lock, or -1 (errno EWOULDBLOCK when someone else holds it). */
    int tryLock (const juce::File& file)
    {
        createPrivateFolder (file.getParentDirectory());

        // Read-only is enough for flock, and lets a copy run by root lock the user's own file.
        auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);

        if (fd < 0)
            return -1;

        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            auto error = errno;
            ::close (fd);
            errno = error;
            return -1;
        }

        return fd;
    }
} // namespace

InstanceLock::InstanceLock (const juce::File& lockFile)
    : file (lockFile)
{
}

InstanceLock::~InstanceLock()
{
    exit();
}

bool InstanceLock::enter (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (fd < 0)
    {
        fd = tryLock (file);

        if (fd >= 0 || juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (20);
    }

    return fd >= 0;
}

void InstanceLock::exit()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

bool InstanceLock::isHeldElsewhere() const
{
    if (fd >= 0)
        return false;

    auto probe = tryLock (file);

    if (probe >= 0)
    {
        ::close (probe);
        return false;
    }

    return errno == EWOULDBLOCK;
}

} // namespace olvane::platform
