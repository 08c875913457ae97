#pragma once

#include <sys/types.h>

namespace olvane::installer
{
/** Tells when the process that started this one has quit. A process whose parent ends is handed
    to another (init or a subreaper), so the parent's id changing is the sign. */
class ParentWatch
{
public:
    ParentWatch();

    bool hasParentQuit() const;

    /** Waits until the parent quits or the time is up; true when it quit. */
    bool waitForParentToQuit (int timeoutMs) const;

private:
    pid_t parent;
};

} // namespace olvane::installer
