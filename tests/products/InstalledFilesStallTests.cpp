// Clicks on Install and Uninstall while every call below the installed files is held, as a hung
// plug-in or program folder on a network share holds them: the window answers meanwhile.
#include "InstallFixture.h"
#include "support/StalledPaths.h"

#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using namespace olvane::test;

namespace
{
/** Holds an exclusive lock on a file, as a host that runs the plug-in holds it. */
struct InstalledFileLock
{
    explicit InstalledFileLock (const juce::File& file) : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY))
    {
        locked = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    }

    ~InstalledFileLock() { if (fd >= 0) ::close (fd); }

    int fd;
    bool locked = false;
};

/** A message posted and a timer started now both run: what a window needs to paint and take
    clicks. The flags are shared, so a late call after a failed wait touches nothing freed. */
bool messageThreadAnswers()
{
    auto posted = std::make_shared<std::atomic<bool>>(), timed = std::make_shared<std::atomic<bool>>();
    juce::MessageManager::callAsync ([posted] { *posted = true; });
    juce::Timer::callAfterDelay (1, [timed] { *timed = true; });
    return EventRecorder::pumpUntil ([&] { return posted->load() && timed->load(); }, InstallTest::patience);
}

int stalledUninstallerRuns()   { return olvane::installer::InstallerLog::find ("uninstaller", "started").size(); }
int stalledInstallerRuns()     { return olvane::installer::InstallerLog::find ("installer", "started").size(); }
} // namespace

struct InstalledFilesStall : InstallTest
{
    /** Glasswing Reverb installed by a real install. */
    VaskelProduct* installedGlasswing()
    {
        startStore();
        chooseOptions();
        auto* glasswing = product ("5001");

        if (glasswing == nullptr || ! installAndWait (glasswing) || managerEvents.count ("Installed_5001") != 1)
            throw std::runtime_error ("the install before the test failed");

        return glasswing;
    }

    /** Glasswing Reverb installed at 2.0.0, with the files of its update in the cache already, so
        that a click goes straight to the install's start. */
    VaskelProduct* outdatedGlasswingWithItsUpdateInTheCache (juce::File& exe)
    {
        leaveDownloadsToTheProducts();
        startStore();
        chooseOptions();
        exe = installFile ("Program Files/Vaskel Audio/Glasswing Reverb/Glasswing Reverb.exe", "2.0.0");
        ResetInstalledExeFolders();
        auto* glasswing = product ("5001");

        if (glasswing == nullptr)
            throw std::runtime_error ("no product 5001");

        glasswing->CheckInstallation();
        EventRecorder fetched;
        client->addActionListener (&fetched);
        client->DownloadProduct (glasswing->GetInstallerRecord());
        client->DownloadProducts ({ glasswing->GetPluginRecord (0) }, 9);
        const auto saved = fetched.waitFor ("product_saved_3101", patience) && fetched.waitFor ("product_saved_1001", patience);
        client->removeActionListener (&fetched);

        if (! saved || glasswing->GetInstalledPaths().exe != exe.getFullPathName())
            throw std::runtime_error ("the outdated install or its cached update is missing");

        return glasswing;
    }
};

TEST_F (InstalledFilesStall, AnUninstallClickAnswersWhileTheInstalledFilesAreHeldAndEndsAsBeforeOnceTheyAnswer)
{
    auto* glasswing = installedGlasswing();
    const auto exe = juce::File (glasswing->GetInstalledPaths().exe);
    ASSERT_TRUE (exe.existsAsFile());

    struct Case
    {
        bool inUse;
        const char* outcome;
    };

    // First with the program in use (the click is refused), then free (it goes).
    for (auto c : { Case { true, "Uninstall_Failed_5001" }, Case { false, "Uninstalled_5001" } })
    {
        SCOPED_TRACE (c.outcome);
        managerEvents.clear();
        const auto uninstallsBefore = stalledUninstallerRuns();
        std::optional<InstalledFileLock> lock;

        if (c.inUse)
        {
            ASSERT_TRUE (lock.emplace (exe).locked);
        }

        {
            // Every call below the system root waits: the program's folder, the plug-in folders,
            // the registry.
            StalledPaths stall (root.systemRoot());

            // The tile's Yes in the confirm dialog.
            manager->AddProductToUninstall (glasswing->GetProductRecord());
            manager->ShowFirstInstallOptionsIfNeeded();
            ASSERT_EQ (stall.heldOnArmingThread(), 0) << "the click looked at the installed files on the message thread: "
                                                      << stall.pathsHeldOnArmingThread().joinIntoString (", ");
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }, patience));

            EXPECT_TRUE (messageThreadAnswers());
            EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the window was seen answering";
            EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked at the installed files";
            EXPECT_EQ (manager->GetCurrentUninstall(), glasswing);
            EXPECT_TRUE (manager->IsBusy());
            EXPECT_EQ (managerEvents.count (c.outcome), 0);

            stall.release();
            ASSERT_TRUE (stall.waitUntilNoneHeld());
        }

        ASSERT_TRUE (managerEvents.waitFor (c.outcome, patience)) << glasswing->GetErrorMessage();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy(); }, patience));
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
        EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);

        if (c.inUse)
        {
            EXPECT_EQ (glasswing->GetErrorMessage(),
                       "Product was in use. Ensure it is not being used before uninstalling! Try again after it has been closed.");
            EXPECT_EQ (managerEvents.count ("Uninstalled_5001"), 0);
            EXPECT_EQ (stalledUninstallerRuns(), uninstallsBefore);
            EXPECT_TRUE (exe.existsAsFile());
            EXPECT_EQ (glasswing->IsInstalled(), Detected::yes);
        }
        else
        {
            EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 0);
            EXPECT_EQ (stalledUninstallerRuns(), uninstallsBefore + 1);
            EXPECT_FALSE (exe.exists());
            EXPECT_EQ (glasswing->IsInstalled(), Detected::no);
        }
    }
}

TEST_F (InstalledFilesStall, AnInstallClickAnswersWhileTheInstalledFilesAreHeldAndEndsAsBeforeOnceTheyAnswer)
{
    juce::File exe;
    auto* glasswing = outdatedGlasswingWithItsUpdateInTheCache (exe);

    struct Case
    {
        bool inUse;
        const char* outcome;
    };

    for (auto c : { Case { true, "Install_Failed_5001" }, Case { false, "Installed_5001" } })
    {
        SCOPED_TRACE (c.outcome);
        managerEvents.clear();
        const auto installsBefore = stalledInstallerRuns();
        std::optional<InstalledFileLock> lock;

        if (c.inUse)
        {
            ASSERT_TRUE (lock.emplace (exe).locked);
        }

        {
            StalledPaths stall (root.systemRoot());

            // The tile's Install.
            ASSERT_TRUE (manager->AddProductToInstall (glasswing, -1));
            manager->ShowFirstInstallOptionsIfNeeded();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0 || stall.heldOnArmingThread() > 0; }, patience));
            ASSERT_EQ (stall.heldOnArmingThread(), 0) << "the install's start looked at the installed files on the message thread: "
                                                      << stall.pathsHeldOnArmingThread().joinIntoString (", ");

            EXPECT_TRUE (messageThreadAnswers());
            EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the window was seen answering";
            EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked at the installed files";
            EXPECT_EQ (manager->GetCurrentInstall(), glasswing);
            EXPECT_EQ (managerEvents.count (c.outcome), 0);

            stall.release();
            ASSERT_TRUE (stall.waitUntilNoneHeld());
        }

        ASSERT_TRUE (waitForEnd (glasswing));
        EXPECT_EQ (managerEvents.count (c.outcome), 1) << glasswing->GetErrorMessage();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy(); }, patience));
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
        EXPECT_EQ (manager->GetCurrentInstall(), nullptr);

        if (c.inUse)
        {
            EXPECT_EQ (glasswing->GetErrorMessage(),
                       "Product was in use. Ensure it is not being used before installing! Try again after it has been closed.");
            EXPECT_EQ (stalledInstallerRuns(), installsBefore);
            EXPECT_EQ (olvane::platform::readFileVersion (exe), "2.0.0");
        }
        else
        {
            EXPECT_EQ (stalledInstallerRuns(), installsBefore + 1);
            EXPECT_EQ (glasswing->GetInstalledVersionText(), "2.1.0");
        }
    }
}

TEST_F (InstalledFilesStall, AnUninstallCancelledWhileItsLookAtTheInstalledFilesIsHeldRunsNothingAndFreesTheQueueAtOnce)
{
    auto* glasswing = installedGlasswing();
    const auto exe = juce::File (glasswing->GetInstalledPaths().exe);
    const auto uninstallsBefore = stalledUninstallerRuns();
    managerEvents.clear();

    {
        StalledPaths stall (root.systemRoot());
        manager->AddProductToUninstall (glasswing->GetProductRecord());
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0 || stall.heldOnArmingThread() > 0; }, patience));
        ASSERT_EQ (stall.heldOnArmingThread(), 0) << stall.pathsHeldOnArmingThread().joinIntoString (", ");
        ASSERT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL);

        // The tile's Cancel: the product reads normal and the queue is idle at once.
        EXPECT_TRUE (manager->RemoveProductFromQueues (glasswing));
        EXPECT_TRUE (messageThreadAnswers());
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
        EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);
        EXPECT_FALSE (manager->IsBusy());
        EXPECT_GT (stall.heldNow(), 0);

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The look answers: the thread ends without running the uninstaller or telling an outcome.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! glasswing->isThreadRunning(); }, patience));
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (managerEvents.count ("Uninstalled_5001") + managerEvents.count ("Uninstall_Failed_5001"), 0);
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_EQ (stalledUninstallerRuns(), uninstallsBefore);
    EXPECT_TRUE (exe.existsAsFile());
    EXPECT_EQ (glasswing->IsInstalled(), Detected::yes);
}

TEST_F (InstalledFilesStall, AnInstallCancelledWhileItsLookAtTheInstalledFilesIsHeldRunsNothingAndFreesTheQueueAtOnce)
{
    juce::File exe;
    auto* glasswing = outdatedGlasswingWithItsUpdateInTheCache (exe);
    const auto installsBefore = stalledInstallerRuns();
    managerEvents.clear();

    {
        StalledPaths stall (root.systemRoot());
        ASSERT_TRUE (manager->AddProductToInstall (glasswing, -1));
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0 || stall.heldOnArmingThread() > 0; }, patience));
        ASSERT_EQ (stall.heldOnArmingThread(), 0) << stall.pathsHeldOnArmingThread().joinIntoString (", ");
        ASSERT_EQ (manager->GetCurrentInstall(), glasswing);

        // The tile's Cancel returns while the look is still held: the window never waits for it.
        EXPECT_TRUE (manager->RemoveProductFromQueues (glasswing));
        EXPECT_GT (stall.heldNow(), 0) << "the Cancel waited for the held look";
        EXPECT_TRUE (messageThreadAnswers());
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
        EXPECT_EQ (manager->GetCurrentInstall(), nullptr);
        EXPECT_FALSE (manager->IsBusy());

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! glasswing->isThreadRunning(); }, patience));
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (managerEvents.count ("Installed_5001") + managerEvents.count ("Install_Failed_5001"), 0);
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_EQ (stalledInstallerRuns(), installsBefore);
    EXPECT_EQ (olvane::platform::readFileVersion (exe), "2.0.0");

    // A click after the look ended installs as any other.
    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (stalledInstallerRuns(), installsBefore + 1);
}

TEST_F (InstalledFilesStall, AQuitWhileAClicksLookAtTheInstalledFilesIsHeldEndsAtOnceAndTheLeftLookRunsNothing)
{
    auto* glasswing = installedGlasswing();
    const auto exe = juce::File (glasswing->GetInstalledPaths().exe);
    const auto uninstallsBefore = stalledUninstallerRuns();
    ASSERT_TRUE (manager->SaveProducts());

    {
        // The tile's Yes, its look at the installed files held; then the program closes.
        StalledPaths stall (root.systemRoot());
        manager->AddProductToUninstall (glasswing->GetProductRecord());
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0 || stall.heldOnArmingThread() > 0; }, patience));

        manager->removeActionListener (&managerEvents);
        manager.reset();
        EXPECT_GT (stall.heldNow(), 0) << "the quit waited for the held look";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << stall.pathsHeldOnArmingThread().joinIntoString (", ");

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Let go, the look ends on its own thread and starts nothing.
    VaskelProduct::WaitUntilLeftThreadsEnded();
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (stalledUninstallerRuns(), uninstallsBefore);
    EXPECT_TRUE (exe.existsAsFile());
    EXPECT_TRUE (log.contains ("VaskelProduct::run - the uninstall of Glasswing Reverb was cancelled before it began"));

    // The next start finds the product as it was, and uninstalls it.
    manager = std::make_unique<ProductsManager> (*client);
    manager->addActionListener (&managerEvents);
    manager->SetInstallDriver ({});
    manager->SetFirstInstallOptionsHost (&optionsHost);
    manager->SetQuitRequest ([] {});
    ASSERT_TRUE (manager->LoadProducts());
    auto* next = manager->FindProduct ("5001");
    ASSERT_NE (next, nullptr);
    ASSERT_TRUE (waitForDetections (*manager));
    EXPECT_EQ (next->IsInstalled(), Detected::yes);
    manager->AddProductToUninstall (next->GetProductRecord());
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (managerEvents.waitFor ("Uninstalled_5001", patience)) << next->GetErrorMessage();
    EXPECT_EQ (stalledUninstallerRuns(), uninstallsBefore + 1);
}

TEST_F (InstalledFilesStall, ALookLeftAtAQuitThatAnswersOnceTheExitHasBegunLogsAndPostsNothing)
{
    auto* glasswing = installedGlasswing();
    ASSERT_TRUE (manager->SaveProducts());

    // The program's exit, as its shutdown begins it on this thread; a new life for the tests after.
    struct ExitOfTheProgram
    {
        void begin()        { olvane::services::ExitGate::close(); }
        ~ExitOfTheProgram() { olvane::services::ExitGate::open(); }
    } exit;

    VaskelProduct::Ptr left (glasswing);

    {
        // The tile's Yes, its look at the installed files held; the program closes, and its exit
        // has begun by the time the disk answers.
        StalledPaths stall (root.systemRoot());
        manager->AddProductToUninstall (glasswing->GetProductRecord());
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0 || stall.heldOnArmingThread() > 0; }, patience));

        manager->removeActionListener (&managerEvents);
        manager.reset();
        ASSERT_GT (stall.heldNow(), 0) << "the quit waited for the held look";

        exit.begin();
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The left thread ends on its own: it logged nothing, and posted nothing that would let go of
    // its product on the message thread (its left list still holds it).
    ASSERT_TRUE (left->waitForThreadToExit (-1));
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_FALSE (log.containsSubstring ("was cancelled before it began")) << "the left thread logged during the exit";
    EXPECT_EQ (left->getReferenceCount(), 2) << "the left thread posted during the exit";

    VaskelProduct::WaitUntilLeftThreadsEnded();
    EXPECT_EQ (left->getReferenceCount(), 1);
}
