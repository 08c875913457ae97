/*
 * Starts a child process and follows it by polling waitpid without blocking. isRunning is the hub:
 * it records the end in the shared state, and waitForEnd, stop, release and the destructor all go
 * through it. The process id is set by start and stays set after the child has ended, until
 * release clears it.
 */
#include "platform/ChildRun.h"

#include "platform/LibraryThreads.h"
#include "platform/Spawn.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace olvane::platform
{
juce::String ChildRun::End::describe() const
{
    return signalled ? "signal " + juce::String (code) : "exit code " + juce::String (code);
}

ChildRun::~ChildRun()
{
    if (isRunning())
        stop (0);
}

bool ChildRun::start (const juce::StringArray& arguments)
{
    if (pid != 0 || arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    const auto child = spawnQuietly (arguments, false);

    if (child == 0)
        return false;

    pid = (int) child;
    return true;
}

void ChildRun::collect (int status)
{
    if (WIFEXITED (status))
        end = End { false, WEXITSTATUS (status) };
    else if (WIFSIGNALED (status))
        end = End { true, WTERMSIG (status) };
}

bool ChildRun::isRunning()
{
    if (pid == 0 || end.has_value())
        return false;

    int status = 0;
    auto result = ::waitpid ((pid_t) pid, &status, WNOHANG);

    if (result == 0)
        return true;

    if (result == (pid_t) pid)
    {
        collect (status);
        return ! end.has_value();     // stopped or continued children still run
    }

    // An interrupted call says nothing about the child, so it counts as running and the next poll
    // asks again.
    if (errno == EINTR)
        return true;

    end = End { false, 0 };   // collected elsewhere: nothing more can be learnt
    return false;
}

bool ChildRun::waitForEnd (int timeoutMs)
{
    // A time-out of 0 still polls once before giving up; a negative one never looks at the
    // deadline.
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (isRunning())
    {
        if (timeoutMs >= 0 && juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

void ChildRun::release()
{
    if (isRunning())
    {
        // The thread gets a copy of the id, since this object may be destroyed before the child
        // ends.
        auto child = (pid_t) pid;
        keepLibraryLoaded ("a released child's reaper may outlive the last instance");
        std::thread ([child] { ::waitpid (child, nullptr, 0); }).detach();
    }

    pid = 0;
}

bool ChildRun::stop (int graceMs)
{
    if (! isRunning())
        return true;

    ::kill ((pid_t) pid, SIGTERM);

    if (waitForEnd (graceMs))
        return true;

    ::kill ((pid_t) pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
    waitForEnd (-1);
    return false;
}

} // namespace olvane::platform
