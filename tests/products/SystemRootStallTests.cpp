// The products manager while every call below the system root is held, as a hung home share holds
// it: a start's load, the library walk and the questions every tile and sort asks answer on the
// message thread, and what is installed shows once the disk answers.
#include "ManagerFixture.h"
#include "catalog/ProductCatalog.h"
#include "support/CapturingLogger.h"
#include "support/StalledPaths.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>
#include <memory>

using namespace olvane::test;

namespace
{
constexpr int stallPatience = 300000;

/** A message posted and a timer started now both run: what a window needs to paint and take
    clicks. The flags are shared, so a late call after a failed wait touches nothing freed. */
bool theLoopAnswersMeanwhile()
{
    auto posted = std::make_shared<std::atomic<bool>>(), timed = std::make_shared<std::atomic<bool>>();
    juce::MessageManager::callAsync ([posted] { *posted = true; });
    juce::Timer::callAfterDelay (1, [timed] { *timed = true; });
    return EventRecorder::pumpUntil ([&] { return posted->load() && timed->load(); }, stallPatience);
}

/** A time at which the file system's clock has moved past every write made so far: a mark below
    folder is written until its time changes. */
std::filesystem::file_time_type aFileTimeAfterEverySoFar (const juce::File& folder)
{
    const auto mark = std::filesystem::path (folder.getChildFile ("time mark").getFullPathName().toStdString());
    folder.getChildFile ("time mark").replaceWithText ("mark");
    const auto first = std::filesystem::last_write_time (mark);

    for (;;)
    {
        folder.getChildFile ("time mark").replaceWithText ("mark");

        if (auto now = std::filesystem::last_write_time (mark); now > first)
            return now;
    }
}

/** What was written, made or deleted below folder at or after since (the time mark aside). */
juce::StringArray writtenSince (const juce::File& folder, std::filesystem::file_time_type since)
{
    juce::StringArray written;
    std::error_code error;

    for (auto& entry : std::filesystem::recursive_directory_iterator (folder.getFullPathName().toStdString(), error))
        if (entry.path().filename() != "time mark" && entry.last_write_time (error) >= since)
            written.add (entry.path().string());

    return written;
}

/** Everything a tile's refresh and a view's build and sorts ask of the products. */
void askAsTheWindowDoes (ProductsManager& manager)
{
    for (auto& product : manager.GetProducts())
    {
        product->GetProductRecord();
        product->IsBound (false);
        product->IsInstalled();
        product->StandaloneExeExists();
        product->HasUpdate();
        product->GetInstalledVersionText();
        product->GetStage();
    }

    for (auto view : { 1, 5 })
    {
        for (auto order : { 1, 9, 10, 13 })
        {
            manager.SetView (view);
            manager.SetSortOrder (order);
            manager.BuildCurrentView();
            manager.SortCurrentView();
        }
    }

    manager.SetView (1);
}
} // namespace

struct SystemRootStall : ManagerTest
{
    /** Drovix Modular, installed at the installer's version (nothing to update), and Glasswing,
        owned and not installed. */
    void installedModularAndMissingGlasswing()
    {
        auto installer = makeRecord ("3154", "software", "Drovix Modular Installer (Windows)");
        installer.release_build = "3.1.4";
        add (installer);
        add (makeRecord (VaskelProduct::modularProductID, "bundles", "Drovix Modular Suite", { "3154" }));
        installFile ("Program Files/Drovix Modular/Drovix Modular.exe", "3.1.4.1");
        addProduct ("21", "Glasswing");
    }

    /** Both products made and written to the product database, and the manager that wrote it
        gone: a manager made next starts from that database. */
    void savedDatabaseOfBoth()
    {
        installedModularAndMissingGlasswing();
        savedDatabaseOf ({ "154", "21" });
    }

    void savedDatabaseOf (std::initializer_list<const char*> ids)
    {
        for (auto* id : ids)
        {
            ProductRecord record;
            ASSERT_GE (catalog().FindProduct (id, record), 0);
            create (record);
        }

        ASSERT_TRUE (manager->SaveProducts());
        manager->removeActionListener (&managerEvents);
        manager.reset();
    }

    void expectDetected (ProductsManager& m)
    {
        auto* modular = m.FindProduct (VaskelProduct::modularProductID);
        auto* glasswing = m.FindProduct ("21");
        ASSERT_NE (modular, nullptr);
        ASSERT_NE (glasswing, nullptr);
        EXPECT_EQ (modular->GetStage(), CP_NORMAL);
        EXPECT_EQ (modular->IsInstalled(), Detected::yes);
        EXPECT_TRUE (modular->StandaloneExeExists());
        EXPECT_EQ (modular->HasUpdate(), Detected::no);
        EXPECT_EQ (glasswing->IsInstalled(), Detected::no);
        EXPECT_FALSE (glasswing->StandaloneExeExists());
        EXPECT_EQ (glasswing->HasUpdate(), Detected::yes);
    }

    /** What holds the store client besides the manager: the fixture, and a product the manager
        keeps none of once it has gone. */
    static int storeClientHoldsBesides (ProductsManager* m)
    {
        return ZTInternet::getReferenceCount() - (m != nullptr ? 1 + m->GetNumProducts() : 0);
    }

    /** A quit while the scanner's pass is held below the system root: the end returns without
        waiting for the held call, no product the left pass keeps holds the store client, and
        once the disk answers the pass ends without writing anything. */
    void expectTheEndLeavesTheHeldPass (std::unique_ptr<ProductsManager>& ending, StalledPaths& stall, int heldBefore)
    {
        ASSERT_TRUE (stall.waitForHeldCall());
        ASSERT_TRUE (ending->IsScanning());

        ending->SkipSavingAtExit();
        ending.reset();
        EXPECT_GT (stall.heldNow(), 0) << "the end waited until the held call answered";
        EXPECT_EQ (ZTInternet::getReferenceCount(), heldBefore) << "a left product still holds the store client";

        const auto endedAt = aFileTimeAfterEverySoFar (root.root());
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
        ProductsManager::WaitUntilLeftScannersEnded();
        EXPECT_TRUE (theLoopAnswersMeanwhile());
        EXPECT_EQ (writtenSince (root.root(), endedAt), juce::StringArray()) << "the left pass wrote after its manager ended";
    }
};

TEST_F (SystemRootStall, AStartLoadsItsProductsAndAnswersWhileTheSystemRootIsHeldAndShowsWhatIsInstalledOnceItAnswers)
{
    ASSERT_NO_FATAL_FAILURE (savedDatabaseOfBoth());

    std::unique_ptr<ProductsManager> started;

    {
        // The next start, with every call below the system root held: the program's folder, the
        // plug-in folders, the registry.
        StalledPaths stall (root.systemRoot());
        started = std::make_unique<ProductsManager> (*client);
        ASSERT_TRUE (started->LoadProducts());
        ASSERT_EQ (started->GetNumProducts(), 2);
        ASSERT_TRUE (stall.waitForHeldCall());

        // The products show that they are being looked at, and everything the window asks of
        // them is answered from memory.
        for (auto& product : started->GetProducts())
            EXPECT_EQ (product->GetStage(), CP_SCANNING) << product->GetName();

        askAsTheWindowDoes (*started);
        EXPECT_TRUE (theLoopAnswersMeanwhile());
        EXPECT_GT (stall.heldNow(), 0) << "the held detection ended before the start was seen answering";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked below the system root: "
                                                  << stall.pathsHeldOnArmingThread().joinIntoString (", ");
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (waitForDetections (*started));
    expectDetected (*started);

    {
        // Held again, as the program folder of a share that hangs later: a Refresh, every sort
        // and a Run click ask nothing of the disk on the message thread.
        StalledPaths stall (root.systemRoot());
        askAsTheWindowDoes (*started);
        auto* modular = started->FindProduct (VaskelProduct::modularProductID);
        ASSERT_NE (modular, nullptr);
        EXPECT_EQ (modular->GetStandaloneExecutables().size(), 1);
        EXPECT_TRUE (modular->RunStandalone (0));
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked below the system root: "
                                                  << stall.pathsHeldOnArmingThread().joinIntoString (", ");
    }

    started->SkipSavingAtExit();
}

namespace
{
/** The nice values of this process's threads that bear a name, by thread id. */
std::map<pid_t, int> niceOfThreadsNamed (const juce::String& name)
{
    std::map<pid_t, int> found;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;

        // The fields after the name, which may hold spaces, are counted from its closing bracket:
        // the nice value is the 19th field of the line.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (fields.size() > 16)
            found[(pid_t) task.getFileName().getIntValue()] = fields[16].getIntValue();
    }

    return found;
}
} // namespace

TEST_F (SystemRootStall, AStartsDetectionRunsBelowThePriorityOfTheThreadThatStartedIt)
{
    ASSERT_NO_FATAL_FAILURE (savedDatabaseOfBoth());
    std::unique_ptr<ProductsManager> started;

    {
        // Held in its look at the disk, the scanner's thread is there to be asked.
        StalledPaths stall (root.systemRoot());
        started = std::make_unique<ProductsManager> (*client);
        ASSERT_TRUE (started->LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        errno = 0;
        const auto ownNice = getpriority (PRIO_PROCESS, (id_t) gettid());
        ASSERT_EQ (errno, 0);
        const auto scanners = niceOfThreadsNamed ("Product Scanner");
        ASSERT_FALSE (scanners.empty());

        for (auto [thread, nice] : scanners)
            EXPECT_GT (nice, ownNice) << "scanner thread " << thread;

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (waitForDetections (*started));
    expectDetected (*started);
    started->SkipSavingAtExit();
}

TEST_F (SystemRootStall, ALibraryWalkWhileTheSystemRootIsHeldInstallsOnlyTheBoughtProductsThatDetectionFindsMissing)
{
    // A signed-in start without a product database, both products just bought.
    installedModularAndMissingGlasswing();
    manager->actionListenerCallback ("bought_Product_" + VaskelProduct::modularProductID);
    manager->actionListenerCallback ("bought_Product_21");
    ASSERT_EQ (manager->GetNewlyAcquired().size(), 2);

    {
        StalledPaths stall (root.systemRoot());
        manager->ScanProducts();
        ASSERT_TRUE (stall.waitForHeldCall());

        // Nothing is decided before the disk answers.
        EXPECT_EQ (manager->GetInstallQueueSize(), 0);

        for (auto& product : manager->GetProducts())
            EXPECT_EQ (product->GetStage(), CP_SCANNING) << product->GetName();

        askAsTheWindowDoes (*manager);
        EXPECT_TRUE (theLoopAnswersMeanwhile());
        EXPECT_GT (stall.heldNow(), 0) << "the held detection ended before the walk was seen answering";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread looked below the system root: "
                                                  << stall.pathsHeldOnArmingThread().joinIntoString (", ");
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", stallPatience));
    expectDetected (*manager);

    // The product already installed is not installed again; the missing one is queued.
    EXPECT_EQ (manager->IndexInInstallQueue (VaskelProduct::modularProductID), -1);
    EXPECT_EQ (manager->IndexInInstallQueue ("21"), 0);
    EXPECT_EQ (manager->GetInstallQueueSize(), 1);
}

TEST_F (SystemRootStall, AnEndWhileTheScannerIsHeldReturnsAtOnceAndTheLeftPassWritesNothingOnceTheDiskAnswers)
{
    ASSERT_NO_FATAL_FAILURE (savedDatabaseOfBoth());

    // A start's detection (with the registry's first read), and a library scan of detected products.
    for (bool aStart : { true, false })
    {
        SCOPED_TRACE (aStart ? "the detection of a start" : "a library scan");
        std::unique_ptr<ProductsManager> ending;

        if (! aStart)
        {
            ending = std::make_unique<ProductsManager> (*client);
            ASSERT_TRUE (ending->LoadProducts());
            ASSERT_TRUE (waitForDetections (*ending));
        }

        const auto heldBefore = storeClientHoldsBesides (ending.get());
        StalledPaths stall (root.systemRoot());

        if (aStart)
        {
            ending = std::make_unique<ProductsManager> (*client);
            ASSERT_TRUE (ending->LoadProducts());
        }
        else
        {
            ending->MarkAllProductsForRescan();
            ending->ScanProducts();
        }

        ASSERT_NO_FATAL_FAILURE (expectTheEndLeavesTheHeldPass (ending, stall, heldBefore));
    }
}

TEST_F (SystemRootStall, AnEndWhileAFirstScanAsksAboutItsPluginCatalogsFileLeavesItAndTheStoresCatalogAsItWas)
{
    // Glasswing's plug-in catalog names a data file below the system root, newer than the store's
    // catalog knows: a first scan asks the disk about it before it merges the catalogs.
    addProduct ("21", "Glasswing");
    const auto dataFile = installFile ("Program Files/Common Files/Glasswing/plugindatafile", {});
    ProductRecord before;
    ASSERT_GE (catalog().FindProduct ("200021", before), 0);

    {
        auto newer = before;
        newer.filePath = dataFile.getFullPathName();
        newer.revisionNumber = before.revisionNumber + 5;
        ProductCatalog pluginCatalog;
        pluginCatalog.SetProductName ("Glasswing Plugin");
        pluginCatalog.AddOrUpdateProduct (newer);
        ASSERT_TRUE (pluginCatalog.Write());
    }

    ASSERT_NO_FATAL_FAILURE (savedDatabaseOf ({ "21" }));
    auto ending = std::make_unique<ProductsManager> (*client);
    ASSERT_TRUE (ending->LoadProducts());
    ASSERT_TRUE (waitForDetections (*ending));

    const auto heldBefore = storeClientHoldsBesides (ending.get());
    StalledPaths stall (root.systemRoot());
    ending->MarkAllProductsForRescan();
    ending->ScanProducts();
    ASSERT_NO_FATAL_FAILURE (expectTheEndLeavesTheHeldPass (ending, stall, heldBefore));

    ProductRecord after;
    ASSERT_GE (catalog().FindProduct ("200021", after), 0);
    EXPECT_EQ (after.filePath, before.filePath) << "the left pass merged its plug-in catalog into the store's";
    EXPECT_EQ (after.revisionNumber, before.revisionNumber);
}

TEST_F (SystemRootStall, AnEndWhileAScanLooksAtAPlugInsDataFileLeavesThePassAndTheScansAccountTellsWhatDetectionFound)
{
    // Glasswing, not installed, with its plug-in's data file in place all the same: no build of
    // it is known on this computer, so only the account a scan logs of the product asks about it
    // (held, as a hung home share holds it).
    addProduct ("21", "Glasswing");
    ProductRecord item;
    ASSERT_GE (catalog().FindProduct ("200021", item), 0);
    const auto dataFile = VaskelProduct::GetPluginDataFile (item);
    ASSERT_TRUE (dataFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (dataFile.replaceWithText ("data"));
    ASSERT_NO_FATAL_FAILURE (savedDatabaseOf ({ "21" }));

    CapturingLogger scanLog;
    auto ending = std::make_unique<ProductsManager> (*client);
    ASSERT_TRUE (ending->LoadProducts());
    ASSERT_TRUE (waitForDetections (*ending));

    // A scan the disk answers tells where the file is.
    scanLog.clear();
    ending->MarkAllProductsForRescan();
    ending->ScanProducts();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return scanLog.contains ("VaskelProduct::Scan() - exit for Glasswing"); },
                                           stallPatience));
    EXPECT_TRUE (scanLog.contains ("Plugin location : " + dataFile.getFullPathName()));
    ASSERT_TRUE (waitForDetections (*ending));

    // Held there, the scan is left by the end at once.
    const auto heldBefore = storeClientHoldsBesides (ending.get());
    StalledPaths stall (dataFile);
    ending->MarkAllProductsForRescan();
    ending->ScanProducts();
    ASSERT_NO_FATAL_FAILURE (expectTheEndLeavesTheHeldPass (ending, stall, heldBefore));
}

TEST_F (SystemRootStall, InstallAllIsNotOfferedWhileAStartsDetectionIsHeldAndAClickThenQueuesWhatDetectionFindsMissing)
{
    ASSERT_NO_FATAL_FAILURE (savedDatabaseOfBoth());
    std::unique_ptr<ProductsManager> started;

    {
        StalledPaths stall (root.systemRoot());
        started = std::make_unique<ProductsManager> (*client);
        started->SetInstallDriver ([] {});
        ASSERT_TRUE (started->LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        // The toolbar's count: what needs installing is not known yet, so nothing is offered.
        const auto counts = started->CountBulkProducts (1);
        EXPECT_EQ (counts.installable + counts.updatable, 0) << "the bulk button counted products before detection answered";

        // A click all the same (a count taken before the start): both owned products are queued,
        // for the answer to decide.
        started->AddOwnedProductsToInstall();
        EXPECT_EQ (started->GetInstallQueueSize(), 2) << "the click was dropped";
        EXPECT_GT (stall.heldNow(), 0) << "the held detection ended before the click";
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (waitForDetections (*started));
    auto* modular = started->FindProduct (VaskelProduct::modularProductID);
    ASSERT_NE (modular, nullptr);

    // The installed product leaves the queue once detection says it is up to date; the missing one stays.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return started->IndexInInstallQueue (VaskelProduct::modularProductID) < 0; },
                                           stallPatience));
    EXPECT_EQ (modular->GetStage(), CP_NORMAL);
    EXPECT_EQ (started->IndexInInstallQueue ("21"), 0);
    EXPECT_EQ (started->GetInstallQueueSize(), 1);
    EXPECT_EQ (started->FindProduct ("21")->GetStage(), CP_WAITING_TO_DOWNLOAD);
    started->StopAllActions();
    started->SkipSavingAtExit();
}

TEST_F (SystemRootStall, ACancelOrAPurchaseWhileBoughtProductsAwaitTheirDetectionLeavesThemScanningAndTheCancelStaysFinal)
{
    // A signed-in start without a product database, both products just bought: the walk would
    // queue the missing one once detection answers.
    installedModularAndMissingGlasswing();
    manager->actionListenerCallback ("bought_Product_" + VaskelProduct::modularProductID);
    manager->actionListenerCallback ("bought_Product_21");

    {
        StalledPaths stall (root.systemRoot());
        manager->ScanProducts();
        ASSERT_TRUE (stall.waitForHeldCall());

        // The toolbar's Cancel, then the purchase told again: neither makes a product whose
        // installed files are not known read normal (its tile would enable Install and Uninstall).
        manager->StopAllActions();

        for (auto& product : manager->GetProducts())
            EXPECT_EQ (product->GetStage(), CP_SCANNING) << "the Cancel set " << product->GetName() << " to normal";

        manager->actionListenerCallback ("bought_Product_21");
        EXPECT_EQ (manager->FindProduct ("21")->GetStage(), CP_SCANNING) << "the purchase set the product to normal";
        EXPECT_GT (stall.heldNow(), 0) << "the held detection ended before the Cancel";
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", stallPatience));
    ASSERT_TRUE (theLoopAnswersMeanwhile());
    expectDetected (*manager);
    EXPECT_EQ (manager->GetInstallQueueSize(), 0) << "the cancelled install was queued when detection answered";
}

TEST_F (SystemRootStall, UntilAStartsDetectionAnswersTheListShowsAndOrdersWhatTheLastRunDetected)
{
    // The last run detected both products and kept what it found in its database.
    ASSERT_NO_FATAL_FAILURE (savedDatabaseOfBoth());
    std::unique_ptr<ProductsManager> started;
    auto names = [&started]
    {
        juce::StringArray shown;

        for (auto* product : started->GetCurrentView())
            shown.add (product->GetName());

        return shown;
    };

    juce::StringArray whileHeld;

    {
        StalledPaths stall (root.systemRoot());
        started = std::make_unique<ProductsManager> (*client);
        ASSERT_TRUE (started->LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        // Not installed first: the installed product goes last, as detection will say.
        started->SetSortOrder (13);
        whileHeld = names();

        auto* modular = started->FindProduct (VaskelProduct::modularProductID);
        auto* glasswing = started->FindProduct ("21");
        ASSERT_NE (modular, nullptr);
        ASSERT_NE (glasswing, nullptr);

        // What the tiles show: the last run's answer, never "not installed" for the installed one.
        // What a click acts on: not known.
        const auto shownModular = modular->GetShownInstall();
        EXPECT_TRUE (shownModular.known && shownModular.lastKnown && shownModular.installed);
        EXPECT_EQ (shownModular.versionText, "3.1.4");
        EXPECT_FALSE (shownModular.hasUpdate);
        EXPECT_TRUE (glasswing->GetShownInstall().known);
        EXPECT_FALSE (glasswing->GetShownInstall().installed);
        EXPECT_EQ (modular->IsInstalled(), Detected::pending);
        EXPECT_EQ (glasswing->HasUpdate(), Detected::pending);

        EXPECT_GT (stall.heldNow(), 0) << "the held detection ended before the list was seen";
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    ASSERT_TRUE (waitForDetections (*started));
    expectDetected (*started);
    started->SortCurrentView();
    EXPECT_EQ (whileHeld, names()) << "the order shown before detection answered was overturned by its answer";
    started->SkipSavingAtExit();
}
