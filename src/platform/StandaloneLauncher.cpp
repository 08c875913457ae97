#include "platform/StandaloneLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace olvane::platform
{
namespace
{
bool isExecutableRegularFile (const juce::File& file)
{
    struct stat info {};
    auto path = file.getFullPathName();

    return ::stat (path.toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode)
        && ::access (path.toRawUTF8(), X_OK) == 0;
}
} // namespace

bool startDetachedProgram (const juce::File& program, const juce::StringArray& arguments)
{
    if (! isExecutableRegularFile (program))
        return false;

    std::vector<std::string> texts { program.getFullPathName().toStdString() };

    for (auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> pointers;

    for (auto& text : texts)
        pointers.push_back (text.data());

    pointers.push_back (nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = 0;
    auto result = posix_spawn (&pid, pointers[0], &files, &attributes, pointers.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&files);

    if (result != 0)
        return false;

    std::thread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();
    return true;
}

} // namespace olvane::platform
