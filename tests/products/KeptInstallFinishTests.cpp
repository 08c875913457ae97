// The finish of an install that a run did not live to end: its installer went on to its end after
// the program was gone, and the next start puts the plug-in files in place from the whole
// downloads the run left in the cache.
#include "InstallFixture.h"

#include "platform/FileInUse.h"
#include "support/StalledPaths.h"

#include <condition_variable>
#include <mutex>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace olvane::test;

namespace
{
/** The products manager whose database writes off the message thread wait, while armed, until
    the test lets them go: a write held as a slow disk holds it, at a known point of the finish
    (the stalled-folder helper cannot tell it from the download looks, which lie in the same
    cache folder). */
struct HeldWritesManager : ProductsManager
{
    using ProductsManager::ProductsManager;

    bool SaveProducts() override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            std::unique_lock lock (mutex);

            if (armed)
            {
                ++held;
                changed.notify_all();
                changed.wait (lock, [this] { return ! armed; });
            }
        }

        return ProductsManager::SaveProducts();
    }

    void arm()                  { const std::scoped_lock lock (mutex); armed = true; }
    void release()              { const std::scoped_lock lock (mutex); armed = false; changed.notify_all(); }
    bool waitUntilHeld()        { std::unique_lock lock (mutex); return changed.wait_for (lock, std::chrono::seconds (300), [this] { return held > 0; }); }

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    int held = 0;
};

/** The names of the files deleted from a folder, and moved into it, while this lives. */
struct KeptFinishFolderChanges
{
    explicit KeptFinishFolderChanges (const juce::File& folder)
        : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        watching = fd >= 0 && ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_DELETE | IN_MOVED_TO) >= 0;
    }

    ~KeptFinishFolderChanges()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Takes the changes seen so far. */
    void take()
    {
        alignas (inotify_event) char buffer[8192];

        for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
        {
            for (ssize_t at = 0; at < got;)
            {
                auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                juce::String name (event->len > 0 ? event->name : "");
                ((event->mask & IN_DELETE) != 0 ? deleted : movedIn).add (name);
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
    }

    int fd;
    bool watching = false;
    juce::StringArray deleted, movedIn;
};

struct KeptInstallFinish : InstallTest
{
    ~KeptInstallFinish() override
    {
        if (auto* held = dynamic_cast<HeldWritesManager*> (manager.get()))
            held->release();
    }

    /** Glasswing Reverb installed through the stand-ins, then what a run killed after its
        installer's end and before the copy of the plug-in file leaves: the whole download of the
        plug-in in the cache, no plug-in file in place, and the product's entry marking an install
        under way. With copied, what a run ended after the copy and before the mark went leaves:
        the plug-in file in place at its new build as well. The manager is gone when this
        returns. */
    void leaveAKeptFinish (bool copied = false)
    {
        startStore();
        chooseOptions();
        auto* glasswing = product ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (installAndWait (glasswing));
        ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();

        // The plug-in's record still names the build it had before: the copy's turn never came.
        plugin = glasswing->GetPluginRecord (0);
        placed = VaskelProduct::GetPluginDataFile (plugin);
        whole.setSize ((size_t) plugin.download_size);

        for (size_t i = 0; i < whole.getSize(); ++i)
            whole[i] = (char) (i * 13);

        if (copied)
        {
            ASSERT_TRUE (placed.replaceWithData (whole.getData(), whole.getSize()));
        }
        else
        {
            ASSERT_TRUE (placed.deleteFile());
            auto before = plugin;
            before.revisionNumber = 0;
            catalog().AddOrUpdateProduct (before);
        }

        download = catalog().GetUnfinishedDownloadFile (plugin, true);
        ASSERT_TRUE (download.replaceWithData (whole.getData(), whole.getSize()));

        manager->StopAllActions();
        manager->removeActionListener (&managerEvents);
        manager.reset();

        juce::MemoryBlock bytes;
        ASSERT_TRUE (productsFile().loadFileAsData (bytes));
        auto root = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        bool marked = false;

        for (auto list : root)
        {
            for (auto entry : list)
            {
                if (entry["ProductID"].toString() == "5001")
                {
                    entry.setProperty ("InstallUnderWay", true, nullptr);

                    if (! copied)
                        entry.setProperty ("PluginFiles", juce::String(), nullptr);
                    marked = true;
                }
            }
        }

        ASSERT_TRUE (marked);
        juce::MemoryOutputStream out;
        root.writeToStream (out);
        ASSERT_TRUE (productsFile().replaceWithData (out.getData(), out.getDataSize()));
        managerEvents.clear();
    }

    /** The next start, on a manager of the given kind; the products are loaded when it returns,
        their downloads possibly not yet looked at. */
    template <typename Manager = ProductsManager>
    Manager& start()
    {
        if (manager != nullptr)
        {
            manager->StopAllActions();
            manager->removeActionListener (&managerEvents);
            manager.reset();
        }

        auto made = std::make_unique<Manager> (*client);
        auto& result = *made;
        manager = std::move (made);
        manager->addActionListener (&managerEvents);
        manager->SetInstallDriver ({});
        manager->SetFirstInstallOptionsHost (&optionsHost);
        manager->SetQuitRequest ([] {});
        return result;
    }

    juce::File productsFile() const     { return catalog().GetCacheFolder().getChildFile ("VaskelProducts.xml"); }

    /** The installed version the database keeps of the product, as the next start shows it. */
    juce::String keptVersionInTheDatabase() const
    {
        juce::MemoryBlock bytes;
        auto root = productsFile().loadFileAsData (bytes) ? juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()) : juce::ValueTree();

        for (auto list : root)
            for (auto entry : list)
                if (entry["ProductID"].toString() == "5001")
                    return entry["InstalledVersion"].toString();

        return "(no entry)";
    }

    bool databaseMarksAnInstall() const
    {
        juce::MemoryBlock bytes;
        auto root = productsFile().loadFileAsData (bytes) ? juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()) : juce::ValueTree();

        for (auto list : root)
            for (auto entry : list)
                if (entry.hasProperty ("InstallUnderWay"))
                    return true;

        return false;
    }

    /** The next start, closed while the finish copies the plug-in file: the copy stops within its
        first chunk, nothing of it is in place, and the download and the mark stay. */
    void quitDuringTheCopy()
    {
        VaskelProduct* finishing = nullptr;

        {
            // The copy waits at its first call on the file it writes beside the plug-in file (a
            // copy of gigabytes takes its time there); the program closes meanwhile.
            StalledPaths stall (placed.getSiblingFile (placed.getFileName() + ".copying"), StalledPaths::Match::namesStartingWith);
            ASSERT_TRUE (start().LoadProducts());
            finishing = manager->FindProduct ("5001");
            ASSERT_NE (finishing, nullptr);
            ASSERT_TRUE (stall.waitForHeldCall());
            finishing->signalThreadShouldExit();
            stall.release();
            ASSERT_TRUE (stall.waitUntilNoneHeld());
        }

        ASSERT_TRUE (waitForThreadEnd (*finishing));
        VaskelProduct::WaitUntilLeftCopiesEnded();
        EXPECT_FALSE (placed.exists());
        EXPECT_TRUE (placed.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").isEmpty());
        EXPECT_TRUE (download.existsAsFile());
        manager->StopAllActions();
        manager->removeActionListener (&managerEvents);
        manager.reset();
        EXPECT_TRUE (databaseMarksAnInstall());
    }

    /** The next start finishes the kept install with the whole download's bytes and deletes
        what it installed from. */
    void nextStartFinishesTheInstall()
    {
        ASSERT_TRUE (start().LoadProducts());
        ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", patience));
        ASSERT_TRUE (waitForThreadEnd (*manager->FindProduct ("5001")));
        juce::MemoryBlock copied;
        ASSERT_TRUE (placed.loadFileAsData (copied));
        EXPECT_EQ (copied, whole);
        EXPECT_FALSE (download.exists());
        EXPECT_FALSE (databaseMarksAnInstall());
    }

    /** The next start, once its finish of the kept install is done and the product reads
        normal; null when that did not come. */
    VaskelProduct* finishTheKeptInstall()
    {
        leaveAKeptFinish();

        if (::testing::Test::HasFatalFailure() || ! start().LoadProducts())
            return nullptr;

        auto* finished = manager->FindProduct ("5001");

        if (finished == nullptr || ! managerEvents.waitFor ("Installed_5001", patience) || ! waitForThreadEnd (*finished)
            || finished->GetStage() != CP_NORMAL)
            return nullptr;

        return finished;
    }

    /** Has the library's scan take the product and holds it there (its detection on a slow disk)
        while the hold lives; the product reads as scanning when this returns true. */
    bool scanHeld (HeldLogLine& hold, VaskelProduct& scanned)
    {
        manager->MarkAllProductsForRescan();
        manager->ScanProducts();
        return hold.waitUntilHeld() && scanned.GetStage() == CP_SCANNING;
    }

    static juce::String scanHoldLine()  { return "Product Name: Glasswing Reverb (5001)"; }

    /** How often the stand-in uninstaller has started. */
    static int uninstallerRuns()    { return olvane::installer::InstallerLog::find ("uninstaller", "started").size(); }

    /** The uninstall a click queued during a scan runs once the scan ends: the uninstaller runs
        once more than before, and the product is gone. */
    void expectUninstalledOnceTheScanEnds (VaskelProduct& glasswing, int uninstallsBefore)
    {
        ASSERT_TRUE (managerEvents.waitFor ("Uninstalled_5001", patience)) << glasswing.GetErrorMessage();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy() && ! manager->IsScanning(); }, patience));
        EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 0);
        EXPECT_EQ (uninstallerRuns(), uninstallsBefore + 1);
        EXPECT_EQ (glasswing.IsInstalled(), Detected::no);
        EXPECT_FALSE (placed.exists());
        EXPECT_EQ (glasswing.GetStage(), CP_NORMAL);
    }

    bool waitForThreadEnd (VaskelProduct& p)
    {
        return EventRecorder::pumpUntil ([&p] { return ! p.isThreadRunning(); }, patience);
    }

    /** Waits until the finish a start readied has run: its thread starts once the product's
        detection has answered. */
    bool waitForTheFinish (VaskelProduct& p)
    {
        return waitForDetections (*manager) && waitForThreadEnd (p);
    }

    ProductRecord plugin;
    juce::File placed, download;
    juce::MemoryBlock whole;
};
} // namespace

TEST_F (KeptInstallFinish, TheStartAnswersWhileEveryCallOnTheDownloadsFolderIsHeld)
{
    leaveAKeptFinish();

    VaskelProduct* finishing = nullptr;

    {
        // As a hung home share holds the cache's downloads folder: every call below it waits.
        StalledPaths stall (downloads());
        ASSERT_TRUE (start().LoadProducts());
        finishing = manager->FindProduct ("5001");
        ASSERT_NE (finishing, nullptr);
        ASSERT_TRUE (stall.waitForHeldCall());

        // The loaded products answer, and a message posted now is handled, while the look is held.
        EXPECT_TRUE (answered());
        EXPECT_EQ (finishing->GetStage(), CP_INSTALLING);
        EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the start was seen answering";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked at the downloads folder";

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", patience));
    ASSERT_TRUE (waitForThreadEnd (*finishing));
    juce::MemoryBlock copied;
    ASSERT_TRUE (placed.loadFileAsData (copied));
    EXPECT_EQ (copied, whole);
    EXPECT_FALSE (download.exists());
    EXPECT_FALSE (databaseMarksAnInstall());
}

TEST_F (KeptInstallFinish, UntilTheFinishsFirstLookAnswersTheProductAwaitsItsDetectionAndShowsAndKeepsTheLastRunsInstall)
{
    leaveAKeptFinish();
    ASSERT_EQ (keptVersionInTheDatabase(), "2.1.0");

    {
        // The first look at the installed files waits, as a hung share holds the system root.
        StalledPaths stall (root.systemRoot());
        ASSERT_TRUE (start().LoadProducts());
        auto* glasswing = manager->FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (stall.waitForHeldCall());

        // What a click acts on is not known; the veil is up.
        EXPECT_EQ (glasswing->IsInstalled(), Detected::pending);
        EXPECT_EQ (glasswing->HasUpdate(), Detected::pending);
        EXPECT_EQ (glasswing->GetStage(), CP_SCANNING);

        // The tile and the order show what the last run found, never "not installed".
        const auto shown = glasswing->GetShownInstall();
        EXPECT_TRUE (shown.known && shown.lastKnown && shown.installed);
        EXPECT_EQ (shown.versionText, "2.1.0");
        EXPECT_TRUE (glasswing->GetViewKeys().shownInstalled);

        // The bulk button offers nothing until the answer.
        const auto counts = manager->CountBulkProducts (1);
        EXPECT_EQ (counts.awaiting, 1);
        EXPECT_EQ (counts.installable + counts.updatable, 0) << "the bulk button counted the product before its look answered";

        // A write meanwhile keeps what the database kept.
        ASSERT_TRUE (manager->SaveProducts());
        EXPECT_EQ (keptVersionInTheDatabase(), "2.1.0");

        EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the product was seen";
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Then the finish goes on as before.
    ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", patience));
    auto* glasswing = manager->FindProduct ("5001");
    ASSERT_TRUE (waitForThreadEnd (*glasswing));
    juce::MemoryBlock copied;
    ASSERT_TRUE (placed.loadFileAsData (copied));
    EXPECT_EQ (copied, whole);
    EXPECT_EQ (glasswing->IsInstalled(), Detected::yes);
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_FALSE (databaseMarksAnInstall());
}

TEST_F (KeptInstallFinish, AQuitWhileTheFinishsFirstLookIsHeldEndsAtOnceAndTheNextStartFinishesTheInstall)
{
    leaveAKeptFinish();

    // The program's exit, as its shutdown begins it on this thread; a new life for the tests after.
    struct ExitOfTheProgram
    {
        void begin()        { olvane::services::ExitGate::close(); }
        void end()          { olvane::services::ExitGate::open(); }
        ~ExitOfTheProgram() { end(); }
    } exit;

    {
        // The first look at the installed files is held; the program closes, and its exit has
        // begun by the time the disk answers.
        StalledPaths stall (root.systemRoot());
        ASSERT_TRUE (start().LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        manager->removeActionListener (&managerEvents);
        manager.reset();
        EXPECT_GT (stall.heldNow(), 0) << "the quit waited for the held look";

        exit.begin();
        log.clear();
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The left look ends on its own and tells nothing: no line, no file changed, nothing in place.
    ProductsManager::WaitUntilLeftScannersEnded();
    VaskelProduct::WaitUntilLeftThreadsEnded();
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (log.getLines(), juce::StringArray()) << "the left look logged during the exit";
    exit.end();
    EXPECT_FALSE (placed.exists());
    EXPECT_TRUE (download.existsAsFile());
    EXPECT_TRUE (databaseMarksAnInstall());
    EXPECT_EQ (keptVersionInTheDatabase(), "2.1.0");

    // What it would have told, the next start finds again.
    nextStartFinishesTheInstall();
}

TEST_F (KeptInstallFinish, AnUninstallThatCameWhileTheFinishsFirstLookWasHeldIsToldTheProductIsBusyOnceItAnswers)
{
    leaveAKeptFinish();
    const auto uninstallsBefore = uninstallerRuns();
    VaskelProduct* glasswing = nullptr;

    {
        StalledPaths stall (root.systemRoot());
        ASSERT_TRUE (start().LoadProducts());
        glasswing = manager->FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (stall.waitForHeldCall());

        // A click all the same (the tile offers none under the veil): it waits for the answer.
        manager->AddProductToUninstall (glasswing->GetProductRecord());
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (answered());
        EXPECT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL) << "the click was dropped";
        EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 0);

        EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the click";
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The answer starts the finish, which the click does not run beside: it is told, and the
    // queue is free again.
    ASSERT_TRUE (managerEvents.waitFor ("Uninstall_Failed_5001", patience));
    ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", patience));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy(); }, patience));
    EXPECT_EQ (glasswing->GetErrorMessage(), "The uninstall of Glasswing Reverb could not start: the product is still busy. Try again when it is done.");
    EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);
    EXPECT_EQ (uninstallerRuns(), uninstallsBefore);
    EXPECT_TRUE (placed.existsAsFile());
}

TEST_F (KeptInstallFinish, TheCatalogsOwnDownloadsWaitForTheStartsTidyOfTheDownloadsFolder)
{
    // A run that fetched its owned plug-ins and lost Glasswing Reverb's download since.
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }, patience));
    ASSERT_TRUE (manager->SaveProducts());
    auto plugin = glasswing->GetPluginRecord (0);
    ASSERT_TRUE (catalog().GetUnfinishedDownloadFile (plugin, false).deleteFile());
    const auto fetchedBefore = downloadRequestsFor ("1001");

    {
        // The next start's tidy is held in the downloads folder while the library comes again:
        // the catalog neither looks there nor starts a download that the tidy could cut.
        StalledPaths stall (downloads());
        ASSERT_TRUE (start().LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        EventRecorder catalogEvents;
        catalog().addActionListener (&catalogEvents);
        client->Start (&parent, true, true, false);
        EXPECT_EQ (waitForPagedSteps (catalogEvents, { &libraryStep }, patience), juce::String());
        catalog().removeActionListener (&catalogEvents);

        EXPECT_FALSE (client->IsDownloadingProduct ("1001"));
        EXPECT_GT (stall.heldNow(), 0) << "the held tidy ended before the library was seen";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked at the downloads folder";

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Once the tidy is done, the catalog's downloads go: the plug-in comes whole, once.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return downloadRequestsFor ("1001") > fetchedBefore && ! client->IsDownloading(); }, patience));
    EXPECT_EQ (downloadRequestsFor ("1001"), fetchedBefore + 1);
    EXPECT_NE (catalog().GetWholeDownloadFile (plugin), juce::File());
}

TEST_F (KeptInstallFinish, AnUninstallClickedWhileTheFinishWritesItsDatabaseWaitsForItAndThenRuns)
{
    leaveAKeptFinish();
    auto& held = start<HeldWritesManager>();
    held.arm();
    ASSERT_TRUE (manager->LoadProducts());
    auto* glasswing = manager->FindProduct ("5001");
    ASSERT_NE (glasswing, nullptr);

    // The copy is done and the finish's database write waits on the slow disk: the product still
    // reads as installing, so an Uninstall click is not taken, and the user is told why.
    const auto busy = "The uninstall of Glasswing Reverb could not start: the product is still busy. Try again when it is done.";
    ASSERT_TRUE (held.waitUntilHeld());
    EXPECT_TRUE (placed.existsAsFile());
    EXPECT_EQ (glasswing->GetStage(), CP_INSTALLING);
    manager->AddProductToUninstall (glasswing->GetProductRecord());
    manager->DoNextAction_InstallOrUninstall();
    ASSERT_TRUE (answered());
    EXPECT_EQ (glasswing->GetStage(), CP_INSTALLING);
    EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);
    EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 1);
    EXPECT_EQ (glasswing->GetErrorMessage(), busy);

    // An uninstall started past the queue while the thread is busy says so at once and frees its
    // slot, and the finish keeps its stage.
    glasswing->SetErrorMessage ({});
    glasswing->StartUninstall();
    ASSERT_TRUE (answered());
    EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 2);
    EXPECT_EQ (glasswing->GetErrorMessage(), busy);
    EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);
    EXPECT_EQ (glasswing->GetStage(), CP_INSTALLING);

    held.release();
    ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", patience));
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_FALSE (download.exists());

    // Then the click is taken, and the queue runs to its end.
    manager->AddProductToUninstall (glasswing->GetProductRecord());
    manager->DoNextAction_InstallOrUninstall();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy() && glasswing->IsInstalled() == Detected::no; }, patience))
        << glasswing->GetErrorMessage();
    EXPECT_EQ (managerEvents.count ("Uninstall_Failed_5001"), 2);
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_FALSE (placed.exists());
}

TEST_F (KeptInstallFinish, AQuitDuringTheCopyLeavesTheWholeFinishToTheNextStartWhichDeletesTheDownload)
{
    leaveAKeptFinish();
    quitDuringTheCopy();

    // The next start finishes the install and deletes what it installed from.
    nextStartFinishesTheInstall();
}

TEST_F (KeptInstallFinish, AQuitWhileTheDiskHoldsTheCopyEndsWithoutItAndTheLeftCopyNeverLands)
{
    leaveAKeptFinish();

    {
        // The copy's first call on the file it writes beside the plug-in file is held, as a hung
        // share holds it; the program closes meanwhile.
        StalledPaths stall (placed.getSiblingFile (placed.getFileName() + ".copying"), StalledPaths::Match::namesStartingWith);
        ASSERT_TRUE (start().LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        manager->removeActionListener (&managerEvents);
        manager.reset();
        EXPECT_GT (stall.heldNow(), 0) << "the manager's end waited for the held copy";

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Let go after the quit, the copy ends on its own: nothing of it is in place, and the
    // download and the mark stay for the next start, which finishes the install.
    VaskelProduct::WaitUntilLeftCopiesEnded();
    EXPECT_FALSE (placed.exists());
    EXPECT_TRUE (placed.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    EXPECT_TRUE (download.existsAsFile());
    EXPECT_TRUE (databaseMarksAnInstall());

    nextStartFinishesTheInstall();
}

TEST_F (KeptInstallFinish, ACopyCancelledWhileItsDiskIsHeldDeletesOnlyItsOwnPartAndTheNextInstallGoesIn)
{
    leaveAKeptFinish();

    // Beside the plug-in file: a part under the old name, which a copy of an earlier build left; the
    // part of a copy whose program still runs, which holds its lock; the part a killed run left.
    const auto partOf = [this] (long pid) { return placed.getSiblingFile (placed.getFileName() + ".copying-" + juce::String (pid) + "-1"); };
    auto ended = ::fork();
    if (ended == 0)
        ::_exit (0);
    ASSERT_GT (ended, 0);
    ::waitpid (ended, nullptr, 0);
    const auto stranger = placed.getSiblingFile (placed.getFileName() + ".copying");
    const auto running = partOf ((long) ::getppid()), left = partOf ((long) ended);

    for (auto& file : { stranger, running, left })
        ASSERT_TRUE (file.replaceWithText ("not this copy's"));

    const olvane::platform::ScopedFileLock runningCopy (running);
    ASSERT_TRUE (runningCopy.isLocked());

    {
        // The finish's copy is held at its first call on a part (a hung share); the tile's Cancel
        // gives it up, and an Install click's copy of the same plug-in is held there too.
        StalledPaths stall (stranger, StalledPaths::Match::namesStartingWith);
        ASSERT_TRUE (start().LoadProducts());
        auto* glasswing = manager->FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (stall.waitForHeldCall());
        glasswing->StopAction();
        ASSERT_TRUE (waitForThreadEnd (*glasswing));
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
        EXPECT_GT (stall.heldNow(), 0) << "the Cancel waited for the held copy";

        chooseOptions();
        managerEvents.clear();
        manager->AddProductToInstall (glasswing, -1);
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() >= 2; }, patience)) << "the second copy was not held";

        // Let go together: the given-up copy ends beside the one that installs.
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
        ASSERT_TRUE (waitForEnd (glasswing));
        EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
        EXPECT_EQ (managerEvents.count ("Install_Failed_5001"), 0);
        ASSERT_TRUE (waitForThreadEnd (*glasswing));
    }

    VaskelProduct::WaitUntilLeftCopiesEnded();
    juce::MemoryBlock copied;
    ASSERT_TRUE (placed.loadFileAsData (copied));
    EXPECT_EQ (copied, whole);
    EXPECT_FALSE (databaseMarksAnInstall());

    // Nothing of either copy stays, nor any part no copy holds; the part of a running copy stays.
    EXPECT_FALSE (stranger.exists());
    EXPECT_TRUE (running.existsAsFile()) << "a copy deleted the part of a running program";
    EXPECT_FALSE (left.exists());
    EXPECT_EQ (placed.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 2);
}

TEST_F (KeptInstallFinish, ACopyDeletesThePartsBesideItsPlugInThatNoCopyHoldsWhoeverMadeThem)
{
    leaveAKeptFinish();

    // Beside the plug-in file before the next start copies it in.
    struct Case
    {
        const char* what;
        juce::String suffix;
        bool heldByACopy, stays;
    };

    const auto ownPid = juce::String ((long) ::getpid());
    const Case cases[] = {
        { "a killed run with this process's id (a pid namespace) left it", ".copying-" + ownPid + "-1", false, false },
        { "a killed run left it under an id that a running process has now", ".copying-" + juce::String ((long) ::getppid()) + "-4", false, false },
        { "a copy of an earlier build left it under the old name", ".copying", false, false },
        { "a copy under way in this process writes it", ".copying-" + ownPid + "-2", true, true },
        { "a copy under way in another process writes it", ".copying-" + juce::String ((long) ::getppid()) + "-5", true, true },
        { "it is no part", ".copying-notes", false, true },
    };

    std::vector<std::unique_ptr<olvane::platform::ScopedFileLock>> copiesUnderWay;

    for (auto& c : cases)
    {
        const auto file = placed.getSiblingFile (placed.getFileName() + c.suffix);
        ASSERT_TRUE (file.replaceWithText ("a part")) << c.what;

        if (c.heldByACopy)
            ASSERT_TRUE (copiesUnderWay.emplace_back (std::make_unique<olvane::platform::ScopedFileLock> (file))->isLocked());
    }

    managerEvents.clear();
    ASSERT_TRUE (start().LoadProducts());
    auto* glasswing = manager->FindProduct ("5001");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    ASSERT_TRUE (waitForThreadEnd (*glasswing));
    VaskelProduct::WaitUntilLeftCopiesEnded();

    juce::MemoryBlock copied;
    ASSERT_TRUE (placed.loadFileAsData (copied));
    EXPECT_EQ (copied, whole);

    for (auto& c : cases)
        EXPECT_EQ (placed.getSiblingFile (placed.getFileName() + c.suffix).existsAsFile(), c.stays) << c.what;
}

TEST_F (KeptInstallFinish, AFinishWhosePlugInIsInPlaceAlreadyDeletesTheDownloadItCameFrom)
{
    leaveAKeptFinish (true);
    ASSERT_TRUE (start().LoadProducts());
    auto* finishing = manager->FindProduct ("5001");
    ASSERT_NE (finishing, nullptr);
    ASSERT_TRUE (waitForTheFinish (*finishing));

    EXPECT_FALSE (download.exists());
    EXPECT_FALSE (databaseMarksAnInstall());
    juce::MemoryBlock kept;
    ASSERT_TRUE (placed.loadFileAsData (kept));
    EXPECT_EQ (kept, whole);
    EXPECT_EQ (finishing->GetStage(), CP_NORMAL);
}

TEST_F (KeptInstallFinish, TheDownloadOfAnInstallWhoseProductLeftTheCatalogIsDeletedAtTheNextStart)
{
    leaveAKeptFinish();
    quitDuringTheCopy();

    // The store no longer lists the product: the start drops it, and no finish takes its
    // download.
    ProductRecord gone;
    ASSERT_GE (catalog().FindProduct ("5001", gone), 0);
    gone.bHideProduct = true;
    catalog().AddOrUpdateProduct (gone);

    start().LoadProducts();
    manager->WaitUntilDownloadsTidied();
    EXPECT_EQ (manager->FindProduct ("5001"), nullptr);
    EXPECT_FALSE (download.exists());
    EXPECT_FALSE (download.getParentDirectory().exists()) << "the emptied folder goes too";
}

TEST_F (KeptInstallFinish, AnInstallClickedDuringTheStartsTidyWaitsForTheOptionsTheUserChooses)
{
    // A run that kept its products with their plug-ins, the install options never chosen: the
    // next start tidies their downloads, held here in the downloads folder.
    leaveDownloadsToTheProducts();
    startStore();
    ASSERT_NE (product ("5001"), nullptr);
    ASSERT_TRUE (manager->SaveProducts());
    ASSERT_TRUE (downloads().createDirectory());
    const auto fetchedBefore = downloadRequestsFor ("3101") + downloadRequestsFor ("1001");

    {
        StalledPaths stall (downloads());
        ASSERT_TRUE (start().LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        // The click asks for the options; the dialog stays open past the tidy's end.
        auto* glasswing = manager->FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (manager->AddProductToInstall (glasswing, -1));
        manager->ShowFirstInstallOptionsIfNeeded();
        EXPECT_EQ (optionsHost.shows, 1);

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (managerEvents.waitFor ("PM_DOWNLOADS_TIDIED", patience));
    auto* glasswing = manager->FindProduct ("5001");
    EXPECT_EQ (glasswing->GetStage(), CP_WAITING_TO_DOWNLOAD);
    EXPECT_EQ (manager->GetCurrentDownload(), nullptr);
    EXPECT_EQ (managerEvents.count ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION"), 0);
    EXPECT_EQ (managerEvents.count ("PM_DONE_INSTALLING"), 0) << "nothing was under way to be done";
    EXPECT_EQ (downloadRequestsFor ("3101") + downloadRequestsFor ("1001"), fetchedBefore);

    // The dialog's Continue, with the formats the user left on: the install runs with them.
    chooseOptions ([] (DMSettings& s) { s.InstallVST2 = false; });
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (waitForEnd (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_FALSE (glasswing->GetActionSettings().InstallVST2);

    // A start with nothing queued tidies and says nothing of installs.
    ASSERT_TRUE (waitForThreadEnd (*glasswing));
    ASSERT_TRUE (start().LoadProducts());
    managerEvents.clear();
    ASSERT_TRUE (managerEvents.waitFor ("PM_DOWNLOADS_TIDIED", patience));
    EXPECT_EQ (managerEvents.count ("PM_DONE_INSTALLING"), 0);
}

TEST_F (KeptInstallFinish, AFinishPutsTheNewPlugInOverTheOldWithoutEverLeavingNoneInPlace)
{
    // The plug-in of the build before is in place: a kill at any moment of the finish leaves one
    // whole plug-in or the other, so the old one is never deleted on its own.
    leaveAKeptFinish();
    ASSERT_TRUE (placed.replaceWithText ("the plug-in of the build before"));
    KeptFinishFolderChanges changes (placed.getParentDirectory());
    ASSERT_TRUE (changes.watching);

    ASSERT_TRUE (start().LoadProducts());
    ASSERT_TRUE (managerEvents.waitFor ("Installed_5001", patience));
    ASSERT_TRUE (waitForThreadEnd (*manager->FindProduct ("5001")));
    juce::MemoryBlock copied;
    ASSERT_TRUE (placed.loadFileAsData (copied));
    EXPECT_EQ (copied, whole);

    changes.take();
    EXPECT_TRUE (changes.movedIn.contains (placed.getFileName())) << changes.movedIn.joinIntoString (", ");
    EXPECT_FALSE (changes.deleted.contains (placed.getFileName())) << "the old plug-in went before the new one was in place";
}

TEST_F (KeptInstallFinish, AFinishThatFindsTheDiskFullSaysSoAndKeepsWhatAClickOrTheNextStartFinishesFrom)
{
    leaveAKeptFinish();
    const auto folder = placed.getParentDirectory();
    ASSERT_GT (whole.getSize(), (size_t) 4096);

    {
        // The plug-in folder on a disk of one page: the copy's writes fail for lack of space.
        SmallDisk disk (folder, "4k");

        if (! disk.mounted)
            GTEST_SKIP() << "mounting a small tmpfs needs root";

        ASSERT_TRUE (start().LoadProducts());
        auto* glasswing = manager->FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (waitForTheFinish (*glasswing));

        const auto message = glasswing->GetErrorMessage();
        ASSERT_TRUE (message.startsWith ("Could not move plugin file to " + placed.getFullPathName())) << message;
        EXPECT_TRUE (message.contains (". The disk is full: " + folder.getFullPathName() + " has ")) << message;
        ASSERT_TRUE (managerEvents.waitFor ("Install_Failed_5001", patience));
        EXPECT_EQ (managerEvents.count ("Installed_5001"), 0);
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "nothing of the copy stays";

        // What finishes it stays: the whole download, and the database's mark for the next start.
        EXPECT_TRUE (download.existsAsFile());
        EXPECT_TRUE (databaseMarksAnInstall());
    }

    // With room again, a click installs from the download, asking the store for nothing.
    const auto fetchedBefore = downloadRequestsFor ("1001") + downloadRequestsFor ("3101");
    auto* glasswing = manager->FindProduct ("5001");
    chooseOptions();
    managerEvents.clear();
    ASSERT_TRUE (installAndWait (glasswing));
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    ASSERT_TRUE (waitForThreadEnd (*glasswing));
    juce::MemoryBlock copied;
    ASSERT_TRUE (placed.loadFileAsData (copied));
    EXPECT_EQ (copied, whole);
    EXPECT_EQ (downloadRequestsFor ("1001") + downloadRequestsFor ("3101"), fetchedBefore);
    EXPECT_FALSE (download.exists());
    EXPECT_FALSE (databaseMarksAnInstall());
}

TEST_F (KeptInstallFinish, AnUninstallClickedTheMomentTheFinishReadsNormalRuns)
{
    leaveAKeptFinish();
    auto& held = start<HeldWritesManager>();
    held.arm();
    ASSERT_TRUE (manager->LoadProducts());
    auto* glasswing = manager->FindProduct ("5001");
    ASSERT_NE (glasswing, nullptr);
    EventRecorder own;
    glasswing->addActionListener (&own);
    const auto uninstallsBefore = uninstallerRuns();
    ASSERT_TRUE (held.waitUntilHeld());
    held.release();

    // The click comes as soon as the product reads normal, its thread still on its way out.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) patience;

    while (glasswing->GetStage() != CP_NORMAL && juce::Time::getMillisecondCounter() < deadline) {}

    ASSERT_EQ (glasswing->GetStage(), CP_NORMAL);
    manager->AddProductToUninstall (glasswing->GetProductRecord());
    manager->ShowFirstInstallOptionsIfNeeded();

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return own.count ("Uninstalled_5001") + own.count ("Uninstall_Failed_5001") > 0; }, patience))
        << "the click vanished: stage " << StageToString (glasswing->GetStage());
    glasswing->removeActionListener (&own);
    EXPECT_EQ (own.count ("Uninstalled_5001"), 1) << glasswing->GetErrorMessage();

    // The manager tells its listeners the outcome, as it does every other one.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy(); }, patience));
    EXPECT_TRUE (managerEvents.waitFor ("Uninstalled_5001", patience));
    EXPECT_EQ (uninstallerRuns(), uninstallsBefore + 1) << "the uninstaller never ran";
    EXPECT_EQ (glasswing->IsInstalled(), Detected::no);
    EXPECT_FALSE (placed.exists());
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
}

TEST_F (KeptInstallFinish, AnUninstallClickedAsTheScanTakesTheFinishedProductRunsOnceTheScanEnds)
{
    // The finish is done and the product reads normal; the library's scan takes it at that
    // moment and is held once it has.
    auto* glasswing = finishTheKeptInstall();
    ASSERT_NE (glasswing, nullptr);
    const auto uninstallsBefore = uninstallerRuns();

    {
        HeldLogLine scan (log, scanHoldLine());
        ASSERT_TRUE (scanHeld (scan, *glasswing));

        // The click, as the tile's Yes makes it: queued and shown so, and not run beside the scan.
        manager->AddProductToUninstall (glasswing->GetProductRecord());
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL) << "the click was dropped";
        ASSERT_TRUE (answered());
        EXPECT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL);
        EXPECT_EQ (manager->GetCurrentUninstall(), glasswing);
        EXPECT_FALSE (glasswing->isThreadRunning()) << "the uninstall started beside the scan";
        EXPECT_EQ (uninstallerRuns(), uninstallsBefore);
    }

    // The scan's end starts it: the uninstaller runs once and the product is gone.
    ASSERT_NO_FATAL_FAILURE (expectUninstalledOnceTheScanEnds (*glasswing, uninstallsBefore));
    EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);
}

TEST_F (KeptInstallFinish, UninstallAllDuringAScanQueuesTheProductTheScanHoldsAndUninstallsItOnceTheScanEnds)
{
    auto* glasswing = finishTheKeptInstall();
    ASSERT_NE (glasswing, nullptr);
    const auto uninstallsBefore = uninstallerRuns();

    {
        HeldLogLine scan (log, scanHoldLine());
        ASSERT_TRUE (scanHeld (scan, *glasswing));

        // The list toolbar's "Uninstall All", answered Yes, while the scan holds the product.
        manager->BuildCurrentView();
        ASSERT_TRUE (manager->GetFilteredView().contains (glasswing));
        manager->AddAllProductsToUninstallFromCurrentView();
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL) << "Uninstall All left the product out";
        ASSERT_TRUE (answered());
        EXPECT_EQ (manager->GetCurrentUninstall(), glasswing);
        EXPECT_FALSE (glasswing->isThreadRunning()) << "the uninstall started beside the scan";
        EXPECT_EQ (uninstallerRuns(), uninstallsBefore);
    }

    ASSERT_NO_FATAL_FAILURE (expectUninstalledOnceTheScanEnds (*glasswing, uninstallsBefore));
}

TEST_F (KeptInstallFinish, AnUninstallWaitingForAScanAndCancelledLeavesNothingRunAndTheQueueIdle)
{
    auto* glasswing = finishTheKeptInstall();
    ASSERT_NE (glasswing, nullptr);
    const auto uninstallsBefore = uninstallerRuns();

    {
        HeldLogLine scan (log, scanHoldLine());
        ASSERT_TRUE (scanHeld (scan, *glasswing));
        manager->AddProductToUninstall (glasswing->GetProductRecord());
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_EQ (manager->GetCurrentUninstall(), glasswing);

        // The tile's Cancel while the uninstall waits for the scan: the slot is free at once.
        ASSERT_TRUE (manager->RemoveProductFromQueues (glasswing));
        EXPECT_EQ (manager->GetCurrentUninstall(), nullptr);
        EXPECT_FALSE (manager->IsBusy());
        EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    }

    // The scan's end starts nothing.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsScanning(); }, patience));
    ASSERT_TRUE (answered());
    EXPECT_FALSE (glasswing->isThreadRunning());
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_EQ (glasswing->IsInstalled(), Detected::yes);
    EXPECT_EQ (uninstallerRuns(), uninstallsBefore);
    EXPECT_EQ (managerEvents.count ("Uninstalled_5001") + managerEvents.count ("Uninstall_Failed_5001"), 0);
}

TEST_F (KeptInstallFinish, ACancelledClicksThreadNeverRunsTheNextClicksUninstallBesideTheScanThatHoldsTheProduct)
{
    auto* glasswing = finishTheKeptInstall();
    ASSERT_NE (glasswing, nullptr);
    const auto uninstallsBefore = uninstallerRuns();

    {
        HeldLogLine scan (log, scanHoldLine());

        {
            // The first click's thread waits in its look at the installed files, which the disk holds.
            StalledPaths stall (root.systemRoot());
            manager->AddProductToUninstall (glasswing->GetProductRecord());
            manager->ShowFirstInstallOptionsIfNeeded();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0 && glasswing->isThreadRunning(); }, patience));

            // Its Cancel; then the library's scan takes the product (and waits for the disk too),
            // and the next click is queued for the scan's end.
            ASSERT_TRUE (manager->RemoveProductFromQueues (glasswing));
            manager->MarkAllProductsForRescan();
            manager->ScanProducts();
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return glasswing->GetStage() == CP_SCANNING; }, patience));
            manager->AddProductToUninstall (glasswing->GetProductRecord());
            manager->ShowFirstInstallOptionsIfNeeded();
            ASSERT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL) << "the click was dropped";
            EXPECT_GT (stall.heldNow(), 0) << "the held look ended before the next click";
            stall.release();
            ASSERT_TRUE (stall.waitUntilNoneHeld());
        }

        // The scan is held past its disk look; the first click's thread has seen its look's end.
        ASSERT_TRUE (scan.waitUntilHeld());
        ASSERT_TRUE (waitForThreadEnd (*glasswing));
        EXPECT_EQ (uninstallerRuns(), uninstallsBefore) << "the uninstall ran beside the scan";
        EXPECT_EQ (managerEvents.count ("Uninstalled_5001") + managerEvents.count ("Uninstall_Failed_5001"), 0);
        EXPECT_EQ (glasswing->GetStage(), CP_WAITING_TO_UNINSTALL);
    }

    // The scan's end starts the next click's uninstall: it runs once.
    ASSERT_NO_FATAL_FAILURE (expectUninstalledOnceTheScanEnds (*glasswing, uninstallsBefore));
}

namespace
{
/** A whole download of the item in the cache, as a run killed before its install leaves it. */
juce::File keptWholeDownload (Catalog& catalog, const juce::String& itemID)
{
    ProductRecord item;

    if (catalog.FindProduct (itemID, item) < 0 || item.download_size <= 0)
        return {};

    auto file = catalog.GetUnfinishedDownloadFile (item, true);
    juce::MemoryBlock bytes ((size_t) item.download_size, true);
    return file.replaceWithData (bytes.getData(), bytes.getSize()) ? file : juce::File();
}
} // namespace

TEST_F (KeptInstallFinish, AStartDeletesTheDownloadsOfAProductTheStoreHidesAndOnlyItsOwn)
{
    // A run that kept Glasswing Reverb, ended before it installed its whole download, with
    // Tidal Delay's plug-in whole in the cache as the catalog fetches an owned plug-in.
    leaveDownloadsToTheProducts();
    startStore();
    ASSERT_NE (product ("5001"), nullptr);
    ASSERT_TRUE (manager->SaveProducts());
    const auto glasswingPlugIn = keptWholeDownload (catalog(), "1001");
    const auto tidalPlugIn = keptWholeDownload (catalog(), "1002");
    ASSERT_TRUE (glasswingPlugIn.existsAsFile());
    ASSERT_TRUE (tidalPlugIn.existsAsFile());

    // A damaged mark names Tidal Delay's plug-in among Glasswing Reverb's downloads.
    ProductRecord tidal;
    ASSERT_GE (catalog().FindProduct ("1002", tidal), 0);
    manager->removeActionListener (&managerEvents);
    manager.reset();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (productsFile().loadFileAsData (bytes));
    auto root = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    for (auto list : root)
        for (auto entry : list)
            if (entry["ProductID"].toString() == "5001")
                entry.setProperty ("InstallUnderWay", true, nullptr).setProperty ("InstallDownloads", "1002-" + juce::String (tidal.compatibleBuild), nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    ASSERT_TRUE (productsFile().replaceWithData (out.getData(), out.getDataSize()));

    // The store hides Glasswing Reverb: nothing will install its download any more.
    ProductRecord hidden;
    ASSERT_GE (catalog().FindProduct ("5001", hidden), 0);
    hidden.bHideProduct = true;
    catalog().AddOrUpdateProduct (hidden);

    start().LoadProducts();
    manager->WaitUntilDownloadsTidied();
    EXPECT_EQ (manager->FindProduct ("5001"), nullptr);
    EXPECT_FALSE (glasswingPlugIn.exists());
    EXPECT_FALSE (glasswingPlugIn.getParentDirectory().exists()) << "the emptied folder goes too";
    EXPECT_TRUE (tidalPlugIn.existsAsFile()) << "a mark deleted another product's download";
}

TEST_F (KeptInstallFinish, TheStartsTidyFollowsNoLinkPlantedInTheDownloadsFolder)
{
    // A run that kept Glasswing Reverb; its plug-in's downloads folder is now a link to a folder
    // that holds a file of the same name, which is no part of the cache.
    leaveDownloadsToTheProducts();
    startStore();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (manager->SaveProducts());
    const auto partial = catalog().GetUnfinishedDownloadFile (glasswing->GetPluginRecord (0), false);
    auto elsewhere = root.root().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto named = elsewhere.getChildFile (partial.getFileName());
    ASSERT_TRUE (named.replaceWithText ("not a download"));
    ASSERT_TRUE (partial.getParentDirectory().getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (partial.getParentDirectory(), true));

    ASSERT_TRUE (start().LoadProducts());
    manager->WaitUntilDownloadsTidied();
    EXPECT_TRUE (named.existsAsFile());
    EXPECT_EQ (named.loadFileAsString(), "not a download");
}
