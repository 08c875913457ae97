/*
 * Runs the plug-in as a desktop program from launch to quit, with one running copy for each
 * instance folder. The copy that gets the lock opens the channel, stores its command line, builds
 * the window and places it; a copy that doesn't get it sends its command line through the pipe and
 * quits. Lines from later copies come in through the channel and take the same path as the first
 * one. The title, session and shutdown code test mainWindow, because it is null before the window
 * is built and after shutdown.
 */
#include "framework/plugin/StandaloneFilterApp.h"

#include "catalog/Catalog.h"
#include "framework/plugin/StandaloneCommandLine.h"
#include "framework/plugin/StandaloneInstanceChannel.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "framework/plugin/ZtpluginAudioProcessorEditor.h"
#include "platform/InstanceLock.h"
#include "platform/TerminationSignals.h"
#include "platform/UserFiles.h"
#include "services/UserDataFolder.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

#include <cstdlib>

namespace
{
// A second launch waits this long for the running copy to take its command line.
constexpr int standaloneHandOverTimeoutMs = 5000;

// An unset variable and one set to nothing both come back as an empty string.
juce::String standaloneEnvironment (const char* variable)
{
    const auto* value = std::getenv (variable);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace

ZTStandaloneFilterApp::ZTStandaloneFilterApp (juce::String appName, juce::String appVersion,
                                              ZTStandalonePluginHolder::ProcessorFactory createProcessor)
    : name (std::move (appName)), version (std::move (appVersion)), factory (std::move (createProcessor))
{
}

// Defined here because the header only forward-declares the lock and channel classes, and
// unique_ptr needs their full types to delete them.
ZTStandaloneFilterApp::~ZTStandaloneFilterApp() = default;

ZTStandaloneFilterApp* ZTStandaloneFilterApp::GetInstance()
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        return nullptr;

    // The cast gives null both when no application object exists and when the running one is
    // another class.
    return dynamic_cast<ZTStandaloneFilterApp*> (juce::JUCEApplicationBase::getInstance());
}

juce::File ZTStandaloneFilterApp::GetInstanceFolder() const
{
    // createLegalFileName drops characters such as "/", so the application's name can't add a
    // folder level: "A/B" becomes "AB".
    return juce::File (GetUserDataFolder (false, true)).getChildFile (juce::File::createLegalFileName (name));
}

void ZTStandaloneFilterApp::initialise (const juce::String& commandLine)
{
    const auto folder = GetInstanceFolder();
    // The lock file and the pipe both live in this folder, so it is created before either is used.
    olvane::platform::createPrivateFolder (folder);
    const auto pipe = folder.getChildFile ("Standalone.pipe");

    instanceLock = std::make_unique<olvane::platform::InstanceLock> (folder.getChildFile ("Standalone.lock"));

    if (! instanceLock->enter (0))
    {
        // An empty line isn't worth sending, as takeCommandLine ignores it on the other side too.
        if (commandLine.isNotEmpty())
        {
            const bool handed = StandaloneInstanceChannel::Send (pipe, commandLine, standaloneHandOverTimeoutMs);
            juce::Logger::outputDebugString (juce::String ("ZTStandaloneFilterApp: another copy runs; command line ")
                                             + (handed ? "handed over" : "could not be handed over"));
        }

        // quit() only asks the message loop to end, so the return below is what keeps this copy
        // from making a pipe and a window. JUCE still calls shutdown(), which copes with having
        // neither.
        instanceLock.reset();
        setApplicationReturnValue (0);
        quit();
        return;
    }

    // Made only once the lock is held, so two copies don't listen on the same pipe. The callback
    // captures this; shutdown() deletes the channel, and with it the lines still queued, while the
    // application is alive.
    channel = std::make_unique<StandaloneInstanceChannel> (pipe, [this] (const juce::String& line)
                                                           { anotherInstanceStarted (line); });

    // A logout, `kill` or Ctrl+C ends the session as closing the window does: the last session,
    // the preferences and the window's size are kept, saved before anything else happens.
    olvane::platform::QuitOnTerminationSignals ([this] { SaveSession(); });

    // Done before the window exists, so that the processor and editor can read the parameters
    // while they are being built. A listener registered after this call doesn't get its message
    // and has to read them itself.
    takeCommandLine (commandLine);

    mainWindow.reset (createWindow());

    const auto* options = ZTPrefs::GetInterfaceOptions();

    // -1 in either coordinate means no stored place, so (-1, 200) centres the window while (0, 0)
    // is used as it is.
    if (options->windowX != -1 && options->windowY != -1)
        mainWindow->setTopLeftPosition (options->windowX, options->windowY);
    else
        mainWindow->centreWithSize (mainWindow->getWidth(), mainWindow->getHeight());

    mainWindow->setVisible (true);
    buildWindowTitle();
    startTestQuitSwitches();
}

void ZTStandaloneFilterApp::anotherInstanceStarted (const juce::String& commandLine)
{
    takeCommandLine (commandLine);
}

void ZTStandaloneFilterApp::takeCommandLine (const juce::String& commandLine)
{
    // An empty line leaves the earlier parameters in place and sends no message.
    if (commandLine.isEmpty())
        return;

    commandLineParameters = StandaloneCommandLine::Tokenize (commandLine);
    // "-user me -pass x" is logged as 4 parameters, "-user|me|-pass|********".
    juce::Logger::writeToLog ("ZTStandaloneFilterApp - new command line with "
                              + juce::String (commandLineParameters.size()) + " parameter(s): "
                              + StandaloneCommandLine::ForLog (commandLineParameters));
    // The message carries no parameters: listeners fetch them from the application, so they are
    // stored first.
    sendActionMessage ("APP_NEW_COMMAND_LINE");
}

// The caller owns the returned window. The factory is passed as a copy, so the member stays
// usable.
ZTStandaloneFilterWindow* ZTStandaloneFilterApp::createWindow()
{
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    return new ZTStandaloneFilterWindow (getApplicationName(), background, factory);
}

// "Name", "1.2", 34 and true give "Name 1.2 (B34) (TEST SERVER!)". An empty version or a build
// number of 0 or less leaves its part out.
juce::String ZTStandaloneFilterApp::MakeWindowTitle (const juce::String& productName, const juce::String& productVersion,
                                                     int buildNumber, bool testServer)
{
    auto title = productName;

    if (productVersion.isNotEmpty())
        title << " " << productVersion;

    if (buildNumber > 0)
        title << " (B" << buildNumber << ")";

    if (testServer)
        title << " (TEST SERVER!)";

    return title;
}

void ZTStandaloneFilterApp::buildWindowTitle()
{
    if (mainWindow == nullptr)
        return;

    auto* prefs = ZTPrefs::getInstance();
    ProductRecord plugin;

    // The instance's core keeps the store client alive as long as the processor lives.
    if (mainWindow->getAudioProcessor() != nullptr)
        ZTInternet::getInstance()->GetCatalog().GetPluginItem (plugin);

    mainWindow->setName (MakeWindowTitle (prefs->GetFullProductName(), prefs->GetVersion(), plugin.revisionNumber,
                                          ZTPrefs::GetInterfaceOptions()->useTestServer));
}

// Needs a window: both callers test for one first.
void ZTStandaloneFilterApp::rememberWindowPosition()
{
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->windowX = mainWindow->getX();
    options->windowY = mainWindow->getY();
}

void ZTStandaloneFilterApp::shutdown()
{
    stopTimer();

    if (mainWindow != nullptr)
    {
        // Read while the window still exists; the next line destroys it together with its editor
        // and audio holder.
        rememberWindowPosition();
        mainWindow = nullptr;
    }

    // The channel goes before the lock. Otherwise a new copy could take the lock and make its pipe
    // at the same path while this one is still removing its own.
    channel = nullptr;
    instanceLock = nullptr;
}

void ZTStandaloneFilterApp::SaveSession()
{
    if (mainWindow == nullptr)
        return;

    // In the order the window's end keeps them: its place, the editor's size, then the processor
    // notes the last session and writes the preferences.
    rememberWindowPosition();

    auto* processor = dynamic_cast<ZtpluginAudioProcessor*> (mainWindow->getAudioProcessor());

    if (processor == nullptr)
        return;

    // The cast fails when there is no active editor or it is another class; the session is saved
    // all the same.
    if (auto* editor = dynamic_cast<ZtpluginAudioProcessorEditor*> (processor->getActiveEditor()))
        editor->RememberWindowInPrefs();

    processor->SaveSession();
}

void ZTStandaloneFilterApp::systemRequestedQuit()
{
    // Cancelled modal components finish through the message loop, so the quit is tried again 100
    // ms later, and again until none is left to cancel.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            // Looked up afresh because the application may be gone when the delay ends.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

//==============================================================================
void ZTStandaloneFilterApp::startTestQuitSwitches()
{
    const auto afterMs = standaloneEnvironment ("OLVANE_STANDALONE_QUIT_AFTER_MS");
    const auto file = standaloneEnvironment ("OLVANE_STANDALONE_QUIT_FILE");

    // Digits only: "1500" sets a quit 1500 ms from now, while "-5" and "2s" are ignored.
    if (afterMs.containsOnly ("0123456789") && afterMs.isNotEmpty())
        quitAt = juce::Time::getMillisecondCounter() + (juce::uint32) afterMs.getLargeIntValue();

    if (juce::File::isAbsolutePath (file))
        quitFile = juce::File (file);

    // A quitAt of 0 and a default File mean that switch is off; with both off, no timer runs.
    if (quitAt != 0 || quitFile != juce::File())
        startTimer (50);
}

void ZTStandaloneFilterApp::timerCallback()
{
    const bool due = (quitAt != 0 && juce::Time::getMillisecondCounter() >= quitAt)
                     || (quitFile != juce::File() && quitFile.exists());

    if (! due)
        return;

    // Stopped first, since systemRequestedQuit() may need several rounds and each further tick
    // would start another request.
    stopTimer();
    juce::Logger::writeToLog ("ZTStandaloneFilterApp - test quit");
    systemRequestedQuit();
}
