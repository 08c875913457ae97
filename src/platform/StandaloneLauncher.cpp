/*
 * Checks that a file can be executed, spawns it and leaves a detached thread waiting for its end.
 * Each failure returns before the thread is made, so only a successful start leaves one behind.
 */
#include "platform/StandaloneLauncher.h"

#include "platform/LibraryThreads.h"
#include "platform/Spawn.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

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

    juce::StringArray all { program.getFullPathName() };
    all.addArray (arguments);

    const auto pid = spawnQuietly (all, true);

    if (pid == 0)
        return false;

    keepLibraryLoaded ("a started program's reaper may outlive the last instance");
    // The id is captured by value because the thread can go on long after this call has returned.
    std::thread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();
    return true;
}

} // namespace olvane::platform
