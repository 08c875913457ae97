#pragma once

#include "app/MainWindow.h"

/** The application object: relaunches the program with administrator rights when it lacks them,
    takes the user data folder from the command line in the relaunched copy, and opens the main
    window. Only one instance runs at a time. */
class NewProjectApplication : public juce::JUCEApplication
{
public:
    NewProjectApplication() = default;
    ~NewProjectApplication() override;

    const juce::String getApplicationName() override { return "Vaskel Audio Olvane"; }
    const juce::String getApplicationVersion() override { return "1.0.24"; }
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

private:
    /** The relaunched copy starts while the copy that launched it still holds the single-instance
        lock, so it waits for the lock for a while instead of giving up at once. */
    bool waitForSingleInstanceLock();

    std::unique_ptr<juce::InterProcessLock> relaunchLock;
    std::unique_ptr<MainWindow> mainWindow;
};
