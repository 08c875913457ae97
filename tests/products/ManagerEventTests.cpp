/*
 * Checks what the products manager does with the text messages it receives and which products the
 * store client's events reach. The messages carry a prefix and an ID; tests hand them to a
 * callback directly or send them through the client, then pump the message queue and compare the
 * recorded events, the queues and the log. Pumping comes before the comparison because events are
 * delivered asynchronously. Recorders that are local to a test are taken off their products before
 * it ends.
 */
#include "ManagerFixture.h"

#include <map>

using namespace olvane::test;

using ManagerEvents = ManagerTest;

TEST_F (ManagerEvents, EachMessageDoesWhatItsRowSays)
{
    auto* p42 = create (addProduct ("42", "Forty Two"));
    auto* p7 = create (addProduct ("7", "Seven"));
    ASSERT_TRUE (p42 != nullptr && p7 != nullptr);

    struct Case
    {
        const char* message;
        ProductsManager::ProductList* queue;      // where product 42 waits before the message
        bool leavesQueue;
        int driverRuns;
        juce::StringArray events;
        const char* logLine;
    };

    // An ID is matched as a number but passed on as it came: "Uninstalled_0042" takes product 42
    // out of the queue, yet the event keeps its zeros. For an unknown ID such as 99 the driver
    // still runs and the event is still sent, while the queue stays as it was.
    const Case cases[] = {
        { "Installed_42", &manager->GetInstallQueue(), true, 1, { "DRIVER", "Installed_42" },
          " ProductsManager::actionListenerCallback(): Finished install Forty Two" },
        { "CP_Downloaded_42", &manager->GetInstallQueue(), false, 1, { "DRIVER" },
          " ProductsManager::actionListenerCallback(): Finished download Forty Two (queued)" },
        { "CP_DownloadedFail_42", &manager->GetInstallQueue(), true, 1, { "DRIVER", "CP_DownloadedFail_42" },
          " ProductsManager::actionListenerCallback(): FAILED download Forty Two" },
        { "Install_Failed_99", &manager->GetInstallQueue(), false, 1, { "DRIVER", "Install_Failed_99" }, nullptr },
        { "Uninstalled_0042", &manager->GetUninstallQueue(), true, 1,
          { "PM_PLEASE_UPDATE_THE_MOTHERFUCKING_VIEW_EXCUSE_MOI", "DRIVER", "Uninstalled_0042" }, nullptr },
        { "Uninstall_Failed_42", &manager->GetUninstallQueue(), true, 1, { "DRIVER", "Uninstall_Failed_42" },
          " ProductsManager::actionListenerCallback(): Failed uninstall Forty Two" },
        { "Uninstalling_7", &manager->GetUninstallQueue(), false, 0, {}, nullptr },
        { "CP_Scanning_42", nullptr, false, 0, { "CP_Scanning_42" }, nullptr },
        { "Installing_42", nullptr, false, 0, { "Installing_42" }, nullptr },
        { "bought_Product_6647", nullptr, false, 0, {}, nullptr },
        { "product_saved_6648", nullptr, false, 0, {}, nullptr },
        { "product_saved_6649", nullptr, false, 0, { "PM_DM_READY_TO_INSTALL" }, nullptr },
        { "something else", nullptr, false, 0, {}, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Events still on their way from the previous row are delivered first, so that the
        // clearing below removes them too.
        EventRecorder::pump();
        managerEvents.clear();
        log.clear();
        driverRuns = 0;

        if (c.queue != nullptr)
            c.queue->addIfNotAlreadyThere (p42);

        manager->actionListenerCallback (c.message);
        EventRecorder::pump();

        if (c.queue != nullptr)
        {
            // Product 42 is put in the queue in each row that names one, so a message about
            // another product also shows that it leaves 42 alone.
            EXPECT_EQ (c.queue->contains (p42), ! c.leavesQueue);
        }

        EXPECT_EQ (driverRuns, c.driverRuns);
        EXPECT_EQ (managerEvents.getMessages(), c.events);

        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (log.contains (c.logLine));
        }

        // Some rows leave product 42 waiting, and it must not carry over into the next one.
        manager->GetInstallQueue().clear();
        manager->GetUninstallQueue().clear();
    }

    // These states are left by all the rows together, so they are checked once at the end. The
    // bought item 6647 must not show up among the new ones.
    EXPECT_TRUE (manager->GetFailedProducts().contains (p42));
    EXPECT_TRUE (manager->IsSelfUpdateReady());
    EXPECT_TRUE (manager->GetNewlyAcquired().isEmpty());
}

TEST_F (ManagerEvents, AnAcquiredBundleNotesEachProductItContainsOnce)
{
    auto a = addProduct ("51", "Alpha");
    auto b = addProduct ("52", "Beta");
    add (makeRecord ("40", "bundles", "Loop", { "41", "51" }));
    // The two bundles contain each other, so a walk that did not remember where it had been would
    // not end.
    add (makeRecord ("41", "bundles", "Inner", { "40", "52", "41" }));   // lists itself and its parent

    manager->actionListenerCallback ("bought_Product_40");

    // The walk goes into a bundle as soon as it meets it: 40 lists 41 first, 41 yields 52, and
    // only then does 51 follow. The bundles themselves are not noted.
    EXPECT_EQ (manager->GetNewlyAcquired(), juce::StringArray ({ "52", "51" }));
    EXPECT_TRUE (log.contains ("Item added:Beta"));

    // Ownership follows the same contents further down, past both bundles and the products to
    // installer 100051 and plug-in 200052.
    manager->SetOwnedInCatalog ("40", true);
    ProductRecord found;
    for (auto* id : { "40", "41", "51", "52", "100051", "200052" })
    {
        catalog().FindProduct (id, found);
        EXPECT_TRUE (found.bOwnedByUser) << id;
    }
}

TEST_F (ManagerEvents, AProductIgnoresDownloadEventsWhileNoAttemptOfItsOwnRuns)
{
    // After sign-in the store client fetches owned plug-ins for the catalog on its own; those
    // files' events reach every product that lists the plug-in.
    auto* product = create (addProduct ("21", "Glasswing"));
    EventRecorder own;
    product->addActionListener (&own);

    // The IDs are those of the product's own plug-in and installer, so the messages do concern it
    // and are ignored only because it has no download running.
    for (auto* message : { "download_started_file_200021", "download_failed_file_200021", "download_failed_file_100021",
                           "product_saved_200021", "product_saved_100021" })
        product->actionListenerCallback (message);

    // Whatever the product sent arrives before a marker sent after it.
    product->sendActionMessage ("MARKER");
    ASSERT_TRUE (own.waitFor ("MARKER"));
    product->removeActionListener (&own);
    // The marker alone means that none of the five messages made the product send anything.
    EXPECT_EQ (own.getMessages(), juce::StringArray ("MARKER"));
    EXPECT_EQ (product->GetStage(), CP_NORMAL);
    EXPECT_TRUE (product->GetErrorMessage().isEmpty());
}

TEST_F (ManagerEvents, TheStoresFileAndPictureEventsReachOnlyTheProductsTheyConcern)
{
    // Two products share a picture; a third has its own. A product made from the product
    // database is routed as well as one a scan made.
    auto a = addProduct ("61", "Alpha");
    auto b = addProduct ("62", "Beta");
    auto c = addProduct ("63", "Gamma");
    a.imageID = b.imageID = "7001";
    c.imageID = "7002";

    for (auto* record : { &a, &b, &c })
        add (*record);

    // These two go through the file and are made again by the load, while the third is created
    // afterwards, so both ways of routing a product are covered.
    create (a);
    create (b);
    ASSERT_TRUE (manager->SaveProducts());
    manager.reset();
    manager = std::make_unique<ProductsManager> (*client);
    // The new manager gets a driver that does nothing, so no install can start from here.
    manager->SetInstallDriver ([] {});
    ASSERT_TRUE (manager->LoadProducts());
    create (c);
    ASSERT_EQ (manager->GetNumProducts(), 3);

    std::map<juce::String, EventRecorder> seen;

    // A std::map does not move its elements when it grows, so the addresses given to the products
    // stay valid as further recorders are added.
    for (auto* id : { "61", "62", "63" })
        manager->FindProduct (id)->addActionListener (&seen[id]);

    struct Case
    {
        const char* event;
        juce::StringArray reached;
    };

    const Case cases[] = {
        { "downloaded_image_7001", { "61", "62" } },
        { "downloaded_image_7002", { "63" } },
        { "downloaded_image_7003", {} },
    };

    for (auto& row : cases)
    {
        SCOPED_TRACE (row.event);
        client->sendActionMessage (row.event);
        EventRecorder::pump();

        for (auto& [id, recorder] : seen)
        {
            // One event per product and picture is expected, including the two that share picture
            // 7001, and none for 7003, which no product has.
            EXPECT_EQ (recorder.count ("CP_ImageDownloaded"), row.reached.contains (id) ? 1 : 0) << id;
            recorder.clear();
        }
    }

    // The manager belongs to the fixture and outlives this map, so the recorders are removed
    // before they are destroyed.
    for (auto& [id, recorder] : seen)
        manager->FindProduct (id)->removeActionListener (&recorder);
}
