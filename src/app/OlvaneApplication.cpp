#include "app/OlvaneApplication.h"

#include "app/StartupArguments.h"
#include "services/SystemHelpers.h"
#include "services/UserDataFolder.h"

namespace
{
constexpr int relaunchLockTimeoutMs = 15000;
} // namespace

NewProjectApplication::~NewProjectApplication()
{
    mainWindow.reset();
}

bool NewProjectApplication::moreThanOneInstanceAllowed()
{
    // The relaunched copy takes the lock itself, with a time-out (see waitForSingleInstanceLock).
    return IsRelaunchedCopy (getCommandLineParameterArray());
}

bool NewProjectApplication::waitForSingleInstanceLock()
{
    // The same lock that JUCE takes for single-instance programs, so later starts see it held.
    relaunchLock = std::make_unique<juce::InterProcessLock> ("juceAppLock_" + getApplicationName());
    return relaunchLock->enter (relaunchLockTimeoutMs);
}

void NewProjectApplication::initialise (const juce::String& commandLine)
{
    if (IsRelaunchedCopy (getCommandLineParameterArray()) && ! waitForSingleInstanceLock())
    {
        quit();
        return;
    }

    if (! IsRunningAsAdmin())
    {
        if (ElevateToAdmin())
            return;
    }
    else if (auto folder = FindAppDataPathArgument (commandLine);
             folder.isNotEmpty() && folder != GetUserDataFolder (false, false))
    {
        juce::Logger::writeToLog ("Setting app data path to " + folder);
        ForceUserFolder (folder);
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void NewProjectApplication::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->setVisible (false);

    mainWindow.reset();
}
