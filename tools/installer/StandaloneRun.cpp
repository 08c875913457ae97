#include "StandaloneRun.h"

#include "ExitCodes.h"
#include "InstallerLog.h"
#include "PackedProgram.h"
#include "ParentWatch.h"

#include "platform/FileInUse.h"

#include <csignal>
#include <ctime>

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

    ParentWatch parent;
    auto self = PackedProgram::getRunningProgram();
    platform::ScopedFileLock lock (self);

    juce::NamedValueSet details { { "path", self.getFullPathName() },
                                  { "productId", manifest.productId },
                                  { "version", manifest.version } };

    if (! lock.isLocked())
    {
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

        if (parent.hasParentQuit())
        {
            reason = "parentQuit";
            break;
        }
    }

    details.set ("reason", reason);
    InstallerLog::append ("standalone", "stopped", details);
    return exitSuccess;
}

} // namespace olvane::installer
