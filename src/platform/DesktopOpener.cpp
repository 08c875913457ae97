#include "platform/DesktopOpener.h"

#include "platform/LibraryThreads.h"

#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace olvane::platform
{
namespace
{
    /** The file named by $OLVANE_OPEN_LOG, or none. */
    std::optional<juce::File> openLog()
    {
        const char* path = std::getenv ("OLVANE_OPEN_LOG");

        if (path == nullptr || *path == 0)
            return std::nullopt;

        return juce::File (juce::String::fromUTF8 (path));
    }

    bool record (const juce::File& log, const juce::String& line)
    {
        return log.appendText (line + "\n", false, false, "\n");
    }

    /** Runs "xdg-open <argument>" without a shell and reaps it in the background. */
    bool launchOpener (const juce::String& argument)
    {
        std::string program ("xdg-open"), arg = argument.toStdString();
        char* argv[] = { program.data(), arg.data(), nullptr };

        // Its own process group: a signal sent to the program does not take the browser with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        pid_t pid = 0;
        const auto result = posix_spawnp (&pid, argv[0], nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy (&attributes);

        if (result != 0)
        {
            juce::Logger::writeToLog ("Cannot start xdg-open to open " + argument + ": " + juce::String (strerror (result)));
            return false;
        }

        // The reaper waits for as long as the opener runs, which may be past the library's end.
        keepLibraryLoaded ("a link opener's reaper may outlive the last instance");
        juce::Thread::launch ([pid] { waitpid (pid, nullptr, 0); });
        return true;
    }
} // namespace

bool isOpenableWebAddress (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (! (trimmed.startsWithIgnoreCase ("http://") || trimmed.startsWithIgnoreCase ("https://")))
        return false;

    return juce::URL (trimmed).getDomain().isNotEmpty();
}

bool openWebAddress (const juce::String& address)
{
    if (! isOpenableWebAddress (address))
    {
        juce::Logger::writeToLog ("Refused to open an address that is not http or https: " + address.quoted());
        return false;
    }

    const auto trimmed = address.trim();

    if (auto log = openLog())
        return record (*log, trimmed);

    return launchOpener (trimmed);
}

bool revealFile (const juce::File& file)
{
    if (! file.exists())
        return false;

    if (auto log = openLog())
        return record (*log, file.getFullPathName());

    return launchOpener ((file.isDirectory() ? file : file.getParentDirectory()).getFullPathName());
}

} // namespace olvane::platform
