#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace olvane::test
{
/** A child process that holds a preset folder's write lock (flock on ".presetdb.lock"), as
    another copy of the program writing that folder does (or one stopped in a debugger), until
    it is let go. The lock is released when letGo() returns: the child has ended by then. */
class OtherLockHolder
{
public:
    explicit OtherLockHolder (const juce::File& folder)
    {
        const auto path = folder.getChildFile (".presetdb.lock").getFullPathName().toStdString();
        int ready[2] = { -1, -1 }, release[2] = { -1, -1 };

        if (::pipe2 (ready, O_CLOEXEC) != 0 || ::pipe2 (release, O_CLOEXEC) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            // Nothing but system calls after a fork of a process with threads.
            ::close (ready[0]);
            ::close (release[1]);
            const auto fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            char byte = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 'y' : 'n';
            [[maybe_unused]] const auto written = ::write (ready[1], &byte, 1);

            // A byte, or the end when the test process is gone.
            [[maybe_unused]] const auto read = ::read (release[0], &byte, 1);
            ::_exit (0);
        }

        ::close (ready[1]);
        ::close (release[0]);
        releaseFd = release[1];

        char byte = 0;
        holding = pid > 0 && ::read (ready[0], &byte, 1) == 1 && byte == 'y';
        ::close (ready[0]);
    }

    ~OtherLockHolder()
    {
        letGo();
    }

    bool isHolding() const noexcept   { return holding; }

    void letGo()
    {
        if (releaseFd >= 0)
        {
            const char byte = 'x';
            [[maybe_unused]] const auto written = ::write (releaseFd, &byte, 1);
            ::close (releaseFd);
            releaseFd = -1;
        }

        if (pid > 0)
        {
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
        }

        holding = false;
    }

private:
    pid_t pid = -1;
    int releaseFd = -1;
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE (OtherLockHolder)
};

} // namespace olvane::test
