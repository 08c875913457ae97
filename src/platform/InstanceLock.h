#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** The lock that lets one copy of the program run per user: an exclusive flock on a file in the
    user's own data folder. Another user's copy locks another file, so it never ends yours; a
    copy that dies drops the lock with its open file.

    The file is created readable by its owner alone. The lock is not handed to child processes.
    Used on the message thread only.
*/
class InstanceLock
{
public:
    explicit InstanceLock (const juce::File& lockFile);
    ~InstanceLock();

    /** Takes the lock, trying until timeoutMs have passed (0: once). True when this object holds
        it, also when it held it already. */
    bool enter (int timeoutMs = 0);

    /** Gives the lock up (a relaunched copy is to take it). */
    void exit();

    bool isHeld() const noexcept  { return fd >= 0; }

    /** True while a process other than this object holds the lock. */
    bool isHeldElsewhere() const;

    const juce::File& getFile() const noexcept  { return file; }

private:
    const juce::File file;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};

} // namespace olvane::platform
