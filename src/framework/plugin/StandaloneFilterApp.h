#pragma once

#include "framework/plugin/StandaloneFilterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class StandaloneInstanceChannel;
namespace olvane::platform { class InstanceLock; }

/** The framework's plug-in as a desktop application. One copy runs per user: a later launch
    hands its command line to the running copy through StandaloneInstanceChannel and leaves; the
    running copy keeps the tokens and broadcasts "APP_NEW_COMMAND_LINE".

    Test switches: OLVANE_STANDALONE_QUIT_AFTER_MS quits that long after the start,
    OLVANE_STANDALONE_QUIT_FILE quits once that file exists; both go the way of a system quit.

    Message thread only. */
class ZTStandaloneFilterApp : public juce::JUCEApplication,
                              public juce::ActionBroadcaster,
                              private juce::Timer
{
public:
    ZTStandaloneFilterApp (juce::String name, juce::String version,
                           ZTStandalonePluginHolder::ProcessorFactory createProcessor);
    ~ZTStandaloneFilterApp() override;

    /** The running application, when it is this class; null in a plug-in host. */
    static ZTStandaloneFilterApp* GetInstance();

    const juce::String getApplicationName() override             { return name; }
    const juce::String getApplicationVersion() override          { return version; }

    /** The copies meet through the instance lock and the channel, which work on Linux. */
    bool moreThanOneInstanceAllowed() override                   { return true; }

    void initialise (const juce::String& commandLine) override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    virtual ZTStandaloneFilterWindow* createWindow();

    /** Sets the main window's title: product name, version, build, test-server mark. */
    void buildWindowTitle();

    ZTStandaloneFilterWindow* GetMainWindow() const noexcept    { return mainWindow.get(); }

    /** The parameters of the last non-empty command line (the first launch's or a later one's). */
    const juce::StringArray& GetCommandLineParameters() const noexcept { return commandLineParameters; }

    /** What the title is made of, for any preferences. */
    static juce::String MakeWindowTitle (const juce::String& productName, const juce::String& version,
                                         int buildNumber, bool testServer);

    /** The folder of the lock and the channel: the user's own data folder of this product. */
    juce::File GetInstanceFolder() const;

    /** Keeps what closing the window keeps (the window's place and size, the side panel, the last
        session and the preferences file) and ends nothing: a signal's quit runs it first, before a
        second signal could end the process the plain way. */
    void SaveSession();

private:
    void rememberWindowPosition();
    void takeCommandLine (const juce::String& commandLine);
    void startTestQuitSwitches();
    void timerCallback() override;

    const juce::String name, version;
    ZTStandalonePluginHolder::ProcessorFactory factory;
    std::unique_ptr<olvane::platform::InstanceLock> instanceLock;
    std::unique_ptr<StandaloneInstanceChannel> channel;
    std::unique_ptr<ZTStandaloneFilterWindow> mainWindow;
    juce::StringArray commandLineParameters;

    juce::File quitFile;
    juce::uint32 quitAt = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTStandaloneFilterApp)
};
