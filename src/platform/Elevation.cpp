/*
 * Splits parameter strings into arguments, and starts the command named in the environment with a
 * program path and its arguments. start hands the new process id to an ElevatedLaunch, whose
 * exitStatus then polls for the end and keeps the result.
 */
#include "platform/Elevation.h"

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace olvane::platform
{
juce::StringArray splitCommandLine (const juce::String& parameters)
{
    juce::StringArray result;
    juce::String current;
    // haveToken tells an empty quoted argument from no argument at all: a "b c"d "" gives three
    // results, a, b cd and an empty one.
    bool inQuotes = false, haveToken = false;

    for (auto c : parameters)
    {
        if (c == '"')
        {
            inQuotes = ! inQuotes;
            haveToken = true;
        }
        else if (! inQuotes && juce::CharacterFunctions::isWhitespace (c))
        {
            if (haveToken)
                result.add (current);

            current.clear();
            haveToken = false;
        }
        else
        {
            current += juce::String::charToString (c);
            haveToken = true;
        }
    }

    // The last argument has no white space after it to end it; an unclosed quote also ends here,
    // with everything after it in one argument.
    if (haveToken)
        result.add (current);

    return result;
}

bool isElevationAvailable()
{
    const char* command = std::getenv ("OLVANE_ELEVATE_COMMAND");
    return command != nullptr && *command != 0;
}

std::unique_ptr<ElevatedLaunch> ElevatedLaunch::start (const juce::File& program, const juce::StringArray& arguments)
{
    if (! isElevationAvailable())
        return nullptr;

    std::vector<std::string> storage { std::getenv ("OLVANE_ELEVATE_COMMAND"),
                                       program.getFullPathName().toStdString() };

    for (auto& a : arguments)
        storage.push_back (a.toStdString());

    // Pointers are taken only once storage is complete, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> pointers;

    for (auto& s : storage)
        pointers.push_back (s.data());

    pointers.push_back (nullptr);

    // The copy must outlive this process, which quits once the copy runs: it gets its own process
    // group, so that signals sent to ours (a Ctrl+C in the terminal) do not reach it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = 0;
    // The variable's whole value is the command name, not split at spaces; without a slash it is
    // looked up in PATH.
    auto result = posix_spawnp (&pid, pointers[0], nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy (&attributes);

    if (result != 0)
        return nullptr;

    return std::unique_ptr<ElevatedLaunch> (new ElevatedLaunch ((int) pid));
}

std::optional<int> ElevatedLaunch::exitStatus()
{
    // waitpid reports an ended child only once, so later calls must answer from the stored status.
    if (status)
        return status;

    int raw = 0;

    if (::waitpid ((pid_t) pid, &raw, WNOHANG) == (pid_t) pid)
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);

    return status;
}

} // namespace olvane::platform
