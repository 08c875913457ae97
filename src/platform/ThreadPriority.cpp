#include "platform/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace olvane::platform
{

bool LowerThisThreadsPriority (int lowerBy) noexcept
{
    // On Linux a nice value belongs to a thread: PRIO_PROCESS with a thread's id changes only it.
    const auto self = (id_t) gettid();
    errno = 0;
    const auto current = getpriority (PRIO_PROCESS, self);

    if (current == -1 && errno != 0)
        return false;

    return setpriority (PRIO_PROCESS, self, current + lowerBy) == 0;
}

} // namespace olvane::platform
