#pragma once

#include "app/MainWindow.h"
#include "platform/InstanceLock.h"

/** The application object: relaunches the program with administrator rights when it lacks them,
    takes the user data folder from the command line in the relaunched copy, and opens the main
    window. One copy runs per user: a lock in the user's own data folder decides, so another
    user's copy never ends yours. Everything here runs on the message thread.
*/
class NewProjectApplication : public juce::JUCEApplication
{
public:
    NewProjectApplication() = default;
    ~NewProjectApplication() override;

    const juce::String getApplicationName() override { return "Vaskel Audio Olvane"; }
    const juce::String getApplicationVersion() override { return "1.0.24"; }

    /** JUCE's own single-instance lock is one for the whole machine; the program takes its
        per-user lock itself in initialise. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    /** The lock file of the per-user single instance, in the user's data folder as it is now. */
    static juce::File getInstanceLockFile();

private:
    /** Takes the per-user lock (trying for timeoutMs); true when another copy holds it. */
    bool anotherCopyRuns (int timeoutMs);
    void reportNoDisplay();
    void prepareUserFolders();

    std::unique_ptr<olvane::platform::InstanceLock> instanceLock;
    std::unique_ptr<MainWindow> mainWindow;

    // An elevated copy working in another user's data folder hands what it wrote there back to
    // that user: their uid and gid, or -1 when the folder is our own.
    std::pair<int, int> dataFolderOwner { -1, -1 };
};
