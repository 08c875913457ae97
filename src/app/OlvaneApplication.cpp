#include "app/OlvaneApplication.h"

#include "app/StartupArguments.h"
#include "app/StartupDecision.h"
#include "catalog/CatalogReadAhead.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramCopy.h"
#include "platform/SystemRoot.h"
#include "platform/TerminationSignals.h"
#include "platform/UserFiles.h"
#include "products/ProductDatabaseReadAhead.h"
#include "services/ExitGate.h"
#include "services/LogFiles.h"
#include "services/SystemHelpers.h"
#include "services/UserDataFolder.h"
#include "store/HttpStream.h"
#include "ui/ZTLookAndFeel.h"

#include <iostream>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
// The relaunched copy may start while the first copy still looks at the lock to learn that the
// copy runs.
constexpr int relaunchLockTimeoutMs = 15000;

juce::File makerDataFolder()
{
    return juce::File (GetUserDataFolder (false, true));
}
} // namespace

NewProjectApplication::~NewProjectApplication()
{
    mainWindow.reset();
}

juce::File NewProjectApplication::getInstanceLockFile()
{
    return makerDataFolder().getChildFile ("Olvane").getChildFile ("Olvane.lock");
}

void NewProjectApplication::initialise (const juce::String& commandLine)
{
    // A logout, `kill` or Ctrl+C quits as the window's close does, keeping what the program
    // keeps at its end (the catalog, the products, the preferences).
    olvane::platform::QuitOnTerminationSignals();

    // The window system's first look at the displays waits for a child process. Meanwhile the
    // fonts are listed and the HTTP library, which the store client needs first, sets itself up,
    // each on a thread of its own; nothing draws text before the displays are known. The log's
    // language is read there too, before the caches' threads fill the heap (see displayLanguage).
    ZTLookAndFeel::ListFontsAhead();
    std::thread httpSetUp;

    try
    {
        httpSetUp = std::thread ([]
        {
            HttpStream::InitialiseCurl();
            olvane::logfiles::displayLanguage();
        });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the store client sets the library up when it is made.
    }

    StartupFacts facts;
    facts.displayAvailable = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    ZTLookAndFeel::AwaitFontList();

    if (httpSetUp.joinable())
        httpSetUp.join();

    facts.runningAsAdmin = IsRunningAsAdmin();
    facts.carriesAppDataPath = IsRelaunchedCopy (getCommandLineParameterArray());
    facts.appDataPathArgument = FindAppDataPathArgument (commandLine);
    facts.userDataFolder = GetUserDataFolder (false, false);

    auto decision = DecideStartup (facts);

    if (decision.action == StartupAction::reportNoDisplay)
    {
        reportNoDisplay();
        return;
    }

    if (decision.action == StartupAction::elevate)
    {
        // A second start while a copy runs ends here, before anyone is asked for a password.
        if (anotherCopyRuns (0))
        {
            quit();
            return;
        }

        // The elevated copy takes the lock as its first act: that is how it confirms it runs.
        instanceLock->exit();
        facts.elevation = ElevateToAdmin ([this] { return instanceLock->isHeldElsewhere(); })
                              ? ElevationOutcome::copyRuns
                              : ElevationOutcome::declined;
        decision = DecideStartup (facts);

        if (decision.action == StartupAction::quit)
            return;   // the quit is already asked for
    }

    if (decision.folderToForce.isNotEmpty())
    {
        juce::Logger::writeToLog ("Setting app data path to " + decision.folderToForce);
        ForceUserFolder (decision.folderToForce);
    }

    if (anotherCopyRuns (decision.waitForInstanceLock ? relaunchLockTimeoutMs : 0))
    {
        quit();
        return;
    }

    // The caches are read on threads of their own while the window is made; the window takes what
    // was read only if its files are the same. Not before the displays are known: busy threads
    // slow that child process down by more than they gain.
    auto cache = makerDataFolder().getChildFile ("Olvane").getChildFile ("Cache");
    MainComponent::Options windowOptions;
    windowOptions.catalogReadAhead = std::make_shared<CatalogReadAhead> (cache.getChildFile ("Catalog.db"));
    windowOptions.databaseReadAhead = std::make_shared<ProductDatabaseReadAhead> (cache.getChildFile ("VaskelProducts.xml"));

    prepareUserFolders();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), std::move (windowOptions));
}

void NewProjectApplication::shutdown()
{
    // The exit begins: a thread left to end on its own (the disk holds it) posts and logs nothing
    // from now on, while this thread takes down the window, the logger and then the message queue.
    olvane::services::ExitGate::close();

    if (mainWindow != nullptr)
        mainWindow->setVisible (false);

    mainWindow.reset();

    if (dataFolderOwner.first >= 0)
        olvane::platform::giveTreeToOwner (makerDataFolder(), dataFolderOwner.first, dataFolderOwner.second);

    instanceLock.reset();
}

bool NewProjectApplication::anotherCopyRuns (int timeoutMs)
{
    if (instanceLock == nullptr || instanceLock->getFile() != getInstanceLockFile())
        instanceLock = std::make_unique<olvane::platform::InstanceLock> (getInstanceLockFile());

    if (instanceLock->enter (timeoutMs))
        return false;

    if (instanceLock->isHeldElsewhere())
        return true;

    // A data folder we cannot write to must not keep the program from starting.
    juce::Logger::writeToLog ("Cannot take the instance lock " + instanceLock->getFile().getFullPathName()
                              + "; starting without it");
    return false;
}

void NewProjectApplication::reportNoDisplay()
{
    auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    std::cerr << "cannot open display " << (display.isNotEmpty() ? display : juce::String ("(DISPLAY is not set)"))
              << std::endl;

    setApplicationReturnValue (1);
    quit();
}

void NewProjectApplication::prepareUserFolders()
{
    using namespace olvane::platform;

    // Everything below the maker's folder is the user's alone (logs hold whole store replies);
    // folders an earlier run left open are closed.
    auto maker = makerDataFolder();
    createPrivateFolder (maker.getChildFile ("Olvane"));

    for (auto* sub : { "", "Olvane", "Olvane/Settings", "Olvane/Logs", "Olvane/Cache", "Olvane/Cache/Images",
                       "Olvane/Cache/Sounds", "Olvane/Plugin" })
        makeFolderPrivate (maker.getChildFile (sub));

    // Writes cut short by a killed process leave their temporaries; no writer of ours runs yet.
    auto preferences = getSpecialFolder (SpecialFolder::applicationData).getChildFile ("VaskelAudio");

    // The downloads folder, large and possibly on a slow share, is swept by a thread of its own
    // that neither the window nor a quit waits for.
    const auto downloads = maker.getChildFile ("Olvane/Cache/Downloads");
    removeStaleTemporaries (maker, true, { downloads });
    removeStaleTemporariesAside (downloads);

    // Only this program writes its two settings files, and holding the instance lock, no other
    // copy of it runs: every temporary of theirs is left by a killed writer, also one whose
    // process id has come round again or whose process was not yet reaped.
    if (instanceLock != nullptr && instanceLock->isHeld())
    {
        auto settings = maker.getChildFile ("Olvane/Settings");

        for (auto* target : { "OlvanePrefs.xml", "Vaskel Audio Olvane.settings" })
            for (auto& left : settings.findChildFiles (juce::File::findFiles, false, "." + juce::String (target) + ".tmp-*"))
                left.deleteFile();
    }

    if (preferences != maker)
        removeStaleTemporaries (preferences, true);

    // The registry lies below the system root, in the user's home by default: a slow or hung
    // share holds it as it holds the downloads folder.
    removeStaleTemporariesAside (getSystemRoot().getChildFile ("Registry"));

    // The private copies of installers that a killed install left in the temporary folder (a
    // copy that is running keeps its own).
    ProgramCopy::removeLeftovers();

    // An elevated copy works in the starting user's folder: what it writes there stays theirs.
    if (IsUserFolderForced())
    {
        auto owner = getOwner (juce::File (GetUserDataFolder (false, false)));

        if (owner.first >= 0 && owner.first != (int) ::geteuid())
        {
            dataFolderOwner = owner;
            giveTreeToOwner (maker, owner.first, owner.second);
        }
    }
}
