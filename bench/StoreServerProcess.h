#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace olvane::bench
{
/** The store stand-in as a child process on a free loopback port, serving a data folder; gone with
    this object. Its CPU time is not the benchmark process's. */
struct StoreServerProcess
{
    pid_t pid = -1;
    int port = 0;

    /** extraArguments: more options of the program, e.g. "--synthetic-products", "20000". */
    bool start (const juce::File& data, const std::vector<std::string>& extraArguments = {})
    {
        int fromChild[2];

        if (pipe2 (fromChild, O_CLOEXEC) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

        std::vector<std::string> arguments { OLVANE_STORE_SERVER_PATH, "--port", "0", "--data", data.getFullPathName().toStdString() };
        arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        argv.push_back (nullptr);
        auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (fromChild[1]);

        // The program prints its address on its first line once it listens.
        std::string line;
        char c = 0;
        pollfd waiting { fromChild[0], POLLIN, 0 };

        while (error == 0 && ::poll (&waiting, 1, 60000) > 0 && ::read (fromChild[0], &c, 1) == 1 && c != '\n')
            line += c;

        ::close (fromChild[0]);
        port = juce::String (line).fromLastOccurrenceOf (":", false, false).getIntValue();
        return error == 0 && port > 0;
    }

    ~StoreServerProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }
};

} // namespace olvane::bench
