// The install and uninstall queues and their driver, with products that never reach a store.
#include "InstallFixture.h"

using namespace olvane::test;

namespace
{
// Puts a recording host in place of the options dialog, so that a test can count how often the
// dialog would have been shown.
struct ActionQueue : ManagerTest
{
    ActionQueue()
    {
        manager->SetInstallDriver ({});
        manager->SetFirstInstallOptionsHost (&optionsHost);
    }

    // Puts a product in the catalog, creates it and queues it. The index -1 appends, so products
    // stand in the order of the calls.
    VaskelProduct* queued (const juce::String& id, const juce::String& name)
    {
        auto* product = create (addProduct (id, name));
        EXPECT_TRUE (manager->AddProductToInstall (product, -1));
        return product;
    }

    RecordingOptionsHost optionsHost;
};
} // namespace

// The same call is made in three states. With an empty queue it shows nothing and reports done.
// With a product queued it shows the options and holds the work back. Once the settings say the
// options were shown, it starts the work without asking again.
TEST_F (ActionQueue, TheOptionsAreAskedForOnceBeforeTheFirstInstall)
{
    manager->ShowFirstInstallOptionsIfNeeded();
    EXPECT_EQ (optionsHost.shows, 0);
    EXPECT_TRUE (managerEvents.waitFor ("PM_DONE_INSTALLING"));

    auto* product = queued ("7001", "Quarry Chorus");
    // Cleared so that the count below covers just what follows this call.
    managerEvents.clear();
    manager->ShowFirstInstallOptionsIfNeeded();
    EXPECT_EQ (optionsHost.shows, 1);
    // Events arrive through the message loop, so a start that should not happen needs time to show
    // itself before it is counted.
    EventRecorder::pump (100);
    EXPECT_EQ (managerEvents.count ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION"), 0);
    EXPECT_EQ (product->GetStage(), CP_WAITING_TO_DOWNLOAD);

    // The dialog's Continue: the options are chosen, the work starts.
    auto settings = manager->GetSettingsCopy();
    settings.ShowedFirstInstallOptionsDialog = true;
    manager->SetSettings (settings);
    manager->ShowFirstInstallOptionsIfNeeded();
    EXPECT_EQ (optionsHost.shows, 1);
    EXPECT_TRUE (managerEvents.waitFor ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION"));
}

TEST_F (ActionQueue, AnIndexMovesAQueuedProductAndStopAllActionsEmptiesEverything)
{
    auto* first = queued ("7001", "Quarry Chorus");
    auto* second = queued ("7002", "Shale Phaser");
    EXPECT_EQ (manager->IndexInInstallQueue ("7002"), 1);

    // Adding a product that is queued already moves it instead of queuing it twice: 7001, 7002
    // becomes 7002, 7001 and the size stays 2.
    EXPECT_TRUE (manager->AddProductToInstall (second, 0));
    EXPECT_EQ (manager->IndexInInstallQueue ("7002"), 0);
    EXPECT_EQ (manager->IndexInInstallQueue ("7001"), 1);
    EXPECT_EQ (manager->GetInstallQueueSize(), 2);

    managerEvents.clear();
    manager->StopAllActions();
    EXPECT_EQ (manager->GetInstallQueueSize(), 0);
    EXPECT_EQ (manager->IndexInInstallQueue ("7001"), -1);
    EXPECT_EQ (first->GetStage(), CP_NORMAL);
    EXPECT_EQ (second->GetStage(), CP_NORMAL);
    EXPECT_FALSE (manager->IsBusy());
    // With nothing queued the progress reads 100, not 0.
    EXPECT_EQ (manager->GetOverallProgress(), 100.0);
    EXPECT_TRUE (managerEvents.waitFor ("PM_DONE_INSTALLING"));
}

TEST_F (ActionQueue, AnIdleDriverReportsDoneOnEveryCall)
{
    for (int i = 0; i < 3; ++i)
        manager->DoNextAction_InstallOrUninstall();

    // Each call on the empty queue posts its own event. The wait ends at the third, and the exact
    // counts are checked after it.
    EventRecorder::pumpUntil ([&] { return managerEvents.count ("PM_DONE_INSTALLING") == 3; });
    EXPECT_EQ (managerEvents.count ("PM_DONE_INSTALLING"), 3);
    EXPECT_EQ (managerEvents.count ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION"), 0);
}

TEST_F (ActionQueue, RemovingAProductTakesItOutOfBothQueues)
{
    auto* product = queued ("7001", "Quarry Chorus");
    EXPECT_TRUE (manager->RemoveProductFromQueues (product));
    EXPECT_EQ (manager->IndexInInstallQueue ("7001"), -1);
    EXPECT_EQ (product->GetStage(), CP_NORMAL);

    product->SetNewStage (CP_INSTALLING);
    // The product has left the queue and is marked as installing, and the call reports that it
    // removed nothing.
    EXPECT_FALSE (manager->RemoveProductFromQueues (product));
    product->SetNewStage (CP_NORMAL);
}

TEST_F (ActionQueue, AQueuedBatchStartsWithNothingDoneAndEndsAllDone)
{
    // Signed out, both downloads fail: each product leaves the queue and counts as done.
    auto* first = create (addProduct ("7001", "Quarry Chorus"));
    auto* second = create (addProduct ("7002", "Slate Flanger"));
    auto settings = manager->GetSettingsCopy();
    // Set beforehand, so that the call below goes straight to the first download instead of
    // showing the options.
    settings.ShowedFirstInstallOptionsDialog = true;
    manager->SetSettings (settings);

    EXPECT_TRUE (manager->AddProductToInstall (first, -1));
    EXPECT_TRUE (manager->AddProductToInstall (second, -1));
    manager->ShowFirstInstallOptionsIfNeeded();
    // The first download is current as soon as the call returns, before any event is pumped. This
    // is why the progress can still be seen at 0.
    ASSERT_EQ (manager->GetCurrentDownload(), first);
    EXPECT_EQ (manager->GetOverallProgress(), 0.0);

    // Waiting pumps the loop, and the failure of 7001 lets 7002 have its turn without another call
    // from the test.
    ASSERT_TRUE (managerEvents.waitFor ("CP_DownloadedFail_7001"));
    ASSERT_TRUE (managerEvents.waitFor ("CP_DownloadedFail_7002"));
    ASSERT_TRUE (managerEvents.waitFor ("PM_DONE_INSTALLING"));
    EXPECT_FALSE (manager->IsInstalling());
    EXPECT_EQ (manager->GetInstallQueueSize(), 0);
    EXPECT_EQ (manager->GetOverallProgress(), 100.0);
}

TEST_F (ActionQueue, CountsLeaveOutQueuedProductsAndFollowTheCategoryViews)
{
    // Makes one product in the category, with its application on disk at 1.0.0 if asked.
    // CheckInstallation() has to follow the file, as the product was created before the file was
    // there.
    auto owned = [this] (const juce::String& id, const juce::String& name, const juce::String& category, bool installed)
    {
        auto* product = create (addProduct (id, name, category));

        if (installed)
        {
            installFile ("Program Files/Vaskel Audio/" + name + "/" + name + " Plugin.exe", "1.0.0");
            product->CheckInstallation();
        }

        return product;
    };

    owned ("7001", "Updatable Synth", "Instruments", true);
    auto* queuedSynth = owned ("7002", "Queued Synth", "Instruments", true);
    owned ("7003", "Fresh Reverb", "Effects", false);
    auto* queuedFresh = owned ("7004", "Queued Fresh", "Effects", false);
    auto unowned = addProduct ("7005", "Old Reverb", "Effects");
    // The record here is a copy, so it must be added again for the catalog to hold the change.
    unowned.bOwnedByUser = false;
    add (unowned);
    installFile ("Program Files/Vaskel Audio/Old Reverb/Old Reverb Plugin.exe", "1.0.0");
    create (unowned)->CheckInstallation();

    ASSERT_TRUE (manager->AddProductToInstall (queuedSynth, -1));
    ASSERT_TRUE (manager->AddProductToInstall (queuedFresh, -1));

    struct Case { int view, updatable, installable; };

    // In view 1 the updatable product is 7001 and the installable one 7003, because 7002 and 7004
    // are queued. View 3 counts just the instrument and view 4 just the effect. View 5 counts the
    // update but not the new product.
    for (auto c : { Case { 1, 1, 1 }, Case { 3, 1, 0 }, Case { 4, 0, 1 }, Case { 5, 1, 0 } })
    {
        SCOPED_TRACE (c.view);
        EXPECT_EQ (manager->CountUpdatableProducts (c.view), c.updatable);
        EXPECT_EQ (manager->CountInstallableProducts (c.view), c.installable);
    }

    EXPECT_EQ (manager->CountInstalledUnownedProducts(), 1);
    // Being queued or unowned does not matter here: 7001, 7002 and 7005 are on disk.
    EXPECT_EQ (manager->CountInstalledProducts (false), 3);

    manager->SetView (3);
    // With true the count follows the view set above, which leaves out the effect 7005 and keeps
    // the two instruments.
    EXPECT_EQ (manager->CountInstalledProducts (true), 2);
}
