#include "StandaloneRun.h"

#include "ExitCodes.h"
#include "InstallerLog.h"
#include "PackedProgram.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace olvane::installer
{
StandaloneRun::StandaloneRun (InstallerManifest manifestOfApplication, juce::StringArray arguments)
    : manifest (std::move (manifestOfApplication)), commandLine (std::move (arguments))
{
}

int StandaloneRun::run()
{
    int seconds = 300;
    if (auto index = commandLine.indexOf ("--seconds"); index > 0)
        seconds = juce::jlimit (0, 86400, commandLine[index + 1].getIntValue());

    // The stop signals are taken synchronously below rather than by a handler.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGHUP);
    sigprocmask (SIG_BLOCK, &stopSignals, nullptr);

    auto self = PackedProgram::getRunningProgram();

    // A running program's file cannot be opened for writing, so the lock is taken on a read-only
    // descriptor; flock does not mind. Closing it at exit lets go of the lock.
    auto fd = ::open (self.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    const auto locked = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;

    juce::NamedValueSet details { { "path", self.getFullPathName() },
                                  { "productId", manifest.productId },
                                  { "version", manifest.version } };

    if (! locked)
    {
        if (fd >= 0)
            ::close (fd);

        InstallerLog::append ("standalone", "alreadyRunning", details);
        return exitInUse;
    }

    InstallerLog::append ("standalone", "running", details);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    juce::String reason = "timeLimit";

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const timespec pollInterval { 0, 100 * 1000 * 1000 };

        if (sigtimedwait (&stopSignals, nullptr, &pollInterval) > 0)
        {
            reason = "signal";
            break;
        }
    }

    details.set ("reason", reason);
    InstallerLog::append ("standalone", "stopped", details);
    ::close (fd);
    return exitSuccess;
}

} // namespace olvane::installer
