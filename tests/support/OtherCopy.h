#pragma once

#include "support/EventRecorder.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace olvane::test
{
/** Another process of a test program, its standard output and error written to a file.

    Started with posix_spawn, never with a fork that runs code before its exec: a test process
    has threads, and a fork taken while one of them holds the sanitizer's allocator lock leaves
    the child waiting for that lock for good before it reaches its exec (juce::ChildProcess
    builds its arguments after its fork). Ended and reaped when this object goes, whatever the
    test did meanwhile, and its output file goes with it. Owned by the thread that made it. */
class OtherCopy
{
public:
    OtherCopy (const juce::StringArray& arguments, const juce::File& output)
        : outputFile (output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        std::vector<char*> argv;

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));

        argv.push_back (nullptr);

        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~OtherCopy()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            reap (0);
        }

        outputFile.deleteFile();
    }

    bool started() const noexcept            { return pid > 0; }

    bool isRunning()
    {
        return started() && ! ended && ! reap (WNOHANG);
    }

    /** Handles this process's messages until the other one ended or timeoutMs passed. */
    bool waitForEnd (int timeoutMs)
    {
        return EventRecorder::pumpUntil ([this] { return ! isRunning(); }, timeoutMs);
    }

    /** Its exit code once it ended by itself; -1 otherwise. */
    int exitCode() const noexcept            { return ended && WIFEXITED (status) ? WEXITSTATUS (status) : -1; }

    juce::String output() const              { return outputFile.loadFileAsString(); }

private:
    bool reap (int options)
    {
        if (ended)
            return true;

        int result = 0;

        do
            result = ::waitpid (pid, &status, options);
        while (result < 0 && errno == EINTR);

        ended = result == pid || result < 0;
        return ended;
    }

    juce::File outputFile;
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};
} // namespace olvane::test
