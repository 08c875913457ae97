#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::platform
{
/** A child process that this program starts and waits for, the stand-in for a process handle
    with WaitForSingleObject and GetExitCodeProcess. Unlike juce::ChildProcess it knows the
    child's id, can ask it to stop before killing it, and tells an exit code apart from the signal
    that ended the child (JUCE reports a killed child as exit code 0).

    The child's standard streams go to /dev/null; it stays in this program's process group.
    A ChildRun belongs to the one thread that started it: nothing in it is locked.
*/
class ChildRun
{
public:
    /** How the child ended: exited with a code, or was ended by a signal. */
    struct End
    {
        bool signalled = false;
        int code = 0;       ///< the exit code, or the signal number when signalled

        juce::String describe() const;
    };

    ChildRun() = default;

    /** A child that still runs is killed and collected, so none is left behind. */
    ~ChildRun();

    /** Starts arguments[0] (a path, not looked up in PATH) with the other arguments, each passed
        as it is, empty ones included. False when it could not be started. */
    bool start (const juce::StringArray& arguments);

    /** Whether the child runs; once it has ended, its end is known. Does not block. */
    bool isRunning();

    /** Waits up to timeoutMs for the child to end (a negative time-out waits for ever). */
    bool waitForEnd (int timeoutMs);

    /** Asks the child to stop (SIGTERM), gives it graceMs to do so, then kills it (SIGKILL) and
        collects it. Returns true when it ended within the grace period. */
    bool stop (int graceMs);

    /** Stops watching a child that still runs and leaves it running; a background thread
        collects it when it ends, so that it never lingers as a zombie. */
    void release();

    /** How the child ended; nothing while it runs or when it never started. */
    std::optional<End> getEnd() const noexcept     { return end; }

    int getProcessId() const noexcept               { return pid; }

private:
    void collect (int status);

    int pid = 0;
    std::optional<End> end;

    JUCE_DECLARE_NON_COPYABLE (ChildRun)
};

} // namespace olvane::platform
