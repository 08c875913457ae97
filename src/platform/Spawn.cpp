/*
 * Turns a list of strings into a C argument vector and starts it through posix_spawn with this
 * process's environment. The file actions and attributes are built first, read by the spawn call
 * and destroyed whether or not it succeeded.
 */
#include "platform/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace olvane::platform
{
pid_t spawnQuietly (const juce::StringArray& arguments, bool ownProcessGroup)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return 0;

    std::vector<std::string> texts;

    for (auto& argument : arguments)
        texts.push_back (argument.toStdString());

    // These pointers lead into the strings of texts, so that vector must be complete first: a
    // later push_back could move the strings and leave them dangling.
    std::vector<char*> argv;

    for (auto& text : texts)
        argv.push_back (text.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);

    if (ownProcessGroup)
    {
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);
    }

    pid_t child = 0;
    // posix_spawn does not search PATH, and it returns its error number instead of setting errno.
    const auto result = posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    return result == 0 ? child : 0;
}
} // namespace olvane::platform
