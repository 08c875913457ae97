/*
 * Logs the start of a self-update, blocks until the parent process has quit or the manifest's wait
 * runs out, and turns that outcome into the exit code.
 */
#include "SelfUpdateRun.h"

#include "ExitCodes.h"
#include "InstallerLog.h"

namespace olvane::installer
{
SelfUpdateRun::SelfUpdateRun (InstallerManifest manifestOfInstaller, juce::StringArray arguments)
    : manifest (std::move (manifestOfInstaller)), commandLine (std::move (arguments))
{
}

int SelfUpdateRun::run()
{
    InstallerLog::append ("selfUpdate", "started", { { "argv", InstallerLog::toList (commandLine) },
                                                     { "productId", manifest.productId },
                                                     { "version", manifest.version } });

    // The wait takes milliseconds, so 30 seconds in the manifest become 30000. With 0 the parent
    // is still checked once before giving up.
    if (! parent.waitForParentToQuit (manifest.parentWaitSeconds * 1000))
    {
        InstallerLog::append ("selfUpdate", "parentStillRunning");
        return exitInUse;
    }

    InstallerLog::append ("selfUpdate", "parentQuit");
    return exitSuccess;
}

} // namespace olvane::installer
