// The status strip: its event table, the download line, the timed notices and the endings.
#include "store/StoreClientFixture.h"
#include "support/ComponentImage.h"
#include "views/WebStatusNoticeWindow.h"

using namespace olvane::test;

namespace
{
struct StatusStrip : StoreClientTest
{
    StatusStrip()
    {
        owner.setSize (800, 600);
        strip.setBounds (0, 584, 800, 16);
        owner.addChildComponent (strip);
    }

    bool dotsRunning() const    { return strip.isTimerRunning (WebStatusNoticeWindow::dotsTimer); }
    bool endRunning() const     { return strip.isTimerRunning (WebStatusNoticeWindow::endTimer); }

    juce::Component owner;
    WebStatusNoticeWindow strip { &owner, *client };
};

/** A strip that notes the line it shows, dots left off, each time it has handled an event: the
    next event can replace a line within one pass of the message loop, before a test that polls
    the strip looks. */
struct StatusStripLineRecorder : WebStatusNoticeWindow
{
    using WebStatusNoticeWindow::WebStatusNoticeWindow;

    void actionListenerCallback (const juce::String& message) override
    {
        WebStatusNoticeWindow::actionListenerCallback (message);
        lines.add (GetDisplayLine().trimCharactersAtEnd ("."));
    }

    juce::StringArray lines;
};

/** Three products of 200000 bytes each in a copy of the demo store, signed in. */
struct StatusStripDownloads : StatusStrip
{
    StatusStripDownloads()
    {
        auto data = root.home().getChildFile ("store-data");
        EXPECT_TRUE (StoreServerFixture::demoStoreFolder().copyDirectoryTo (data));
        juce::MemoryBlock bytes (fileSize, true);
        data.getChildFile ("files/module.bin").replaceWithData (bytes.getData(), bytes.getSize());
        data.getChildFile ("files/manifest.json").replaceWithText (R"({
            "1001": {"file": "module.bin", "file_name": "A.module", "content_type": "application/octet-stream"},
            "1002": {"file": "module.bin", "file_name": "B.module", "content_type": "application/octet-stream"},
            "1004": {"file": "module.bin", "file_name": "C.module", "content_type": "application/octet-stream"}
        })");
        server.loadData (data);

        // The catalog fetches none of the account's other products after the sign-in: their
        // files are not in this store, and each failure would hold the strip.
        auto settings = client->GetCatalog().GetSettings();
        settings.updateMode = CatalogSettings::neverUpdate;
        client->GetCatalog().SetSettings (settings);

        logIn();
        EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return events.count ("notifications_received") > 0; }, 10000));
    }

    ProductRecord product (const juce::String& id, const juce::String& name)
    {
        ProductRecord record;
        record.productID = id;
        record.name = name;
        record.productType = "plugins";
        record.compatibleBuild = 1;
        record.download_size = fileSize;
        record.bOwnedByUser = true;
        client->GetCatalog().AddOrUpdateProduct (record);
        return record;
    }

    static constexpr int fileSize = 200000;
};
} // namespace

TEST_F (StatusStrip, EachEventSetsItsTextAndEitherKeepsWorkingOrEnds)
{
    struct Case { const char* message; juce::String text; bool activity; };
    const Case cases[] = {
        { "user_getProducts", "Getting Your Stuff", true },
        { "user_getProducts_fail", WebStatusNoticeWindow::exchangeFailedText, false },
        { "refreshing_from_server", WebStatusNoticeWindow::refreshingText, true },
        { "got_user_info", WebStatusNoticeWindow::refreshingText, false },
        { "catalog_getInfo", "Updating Catalog", true },
        { "full_catalog_received", "Retrieved The Catalog", false },
        { "userStoreView_getInfo", WebStatusNoticeWindow::pricesUpdatingText, true },
        { "full_user_view_received", WebStatusNoticeWindow::pricesRetrievedText, false },
        { "downloading_image", "Downloading Images", true },
        { "downloaded_file_1001", "Finished Downloading", false },
        { "downloading_sound", "Downloading Sound", true },
        { "something_unheard_of", "Downloading Sound", false },
        { "login_failed", "Failed To Log In. )=", false },
        { "no_internet", "Failed To Log In Due To Internet/Firewall Reasons.", false },
        { "saved_preset", "Saved", true },
        { "preset_not_saved", "Preset Not Saved", false },
        { "preset_save_overtaken", "A Later Change Stands", false },
        { "preset_folder_slow", "Preset Folder Slow, Waiting", false },
        { "preset_saved_beside:Pad (2)", "Saved As Pad (2)", false },
        { "preset_others_change_kept", "Another Copy's Change Kept", false },
        { "preset_save_waits_for_folder", "Preset Folder Not There, Save Waits For It", false },
        { "full_user_catalog_received", "Retrieved Your Stuff", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        strip.setVisible (false);
        strip.actionListenerCallback (c.message);
        EXPECT_EQ (strip.GetNoticeText(), c.text);
        EXPECT_EQ (dotsRunning(), c.activity);

        if (! c.activity)
        {
            EXPECT_EQ (strip.GetDotCount(), 0);
            EXPECT_EQ (strip.getTimerInterval (WebStatusNoticeWindow::endTimer), 6000);

            // A failure, a save a later change overtook, and a click that waits for a slow
            // preset folder show even on a hidden strip; other end states only repaint.
            const bool failure = c.text == WebStatusNoticeWindow::exchangeFailedText || c.text.startsWith ("Failed To Log In")
                              || c.text == "Preset Not Saved" || c.text == "A Later Change Stands"
                              || c.text == "Preset Folder Slow, Waiting"
                              || c.text.startsWith ("Saved As ") || c.text == "Another Copy's Change Kept"
                              || c.text == "Preset Folder Not There, Save Waits For It";
            EXPECT_EQ (strip.isVisible(), failure);
        }
    }

    // Outside the manager's mode the catalog's own texts stay away.
    client->SetAllProductTypes (false);
    strip.actionListenerCallback ("catalog_getInfo_success");
    EXPECT_EQ (strip.GetNoticeText(), "Retrieved Your Stuff");
    EXPECT_TRUE (dotsRunning());

    // A download that failed, and one that arrived whole but was refused, each told for what it is.
    for (auto [message, text] : { std::pair { "download_failed_file_424242", "Failed To Download 424242" },
                                  std::pair { "download_not_stored_file_424242", "Unable To Import 424242" } })
    {
        SCOPED_TRACE (message);
        strip.setVisible (false);
        strip.actionListenerCallback (message);
        EXPECT_EQ (strip.GetNoticeText(), text);
        EXPECT_TRUE (strip.isVisible());
        EXPECT_FALSE (dotsRunning());
    }
}

TEST_F (StatusStrip, AFailedFetchStaysInSightAgainstTheStepsThatFollowIt)
{
    const juce::String failed = WebStatusNoticeWindow::exchangeFailedText;

    for (auto* failure : { "user_getProducts_fail", "catalog_getInfo_fail", "user_getStoreView_fail", "cart_fail", "notifications_fail" })
    {
        SCOPED_TRACE (failure);
        strip.actionListenerCallback (failure);
        EXPECT_TRUE (strip.isVisible());
        EXPECT_TRUE (strip.IsHoldingFailure());

        // What the start-up does next, at once: each would have replaced the line.
        for (auto* next : { "catalog_getInfo", "userStoreView_getInfo", "catalog_getInfo_success", "full_catalog_received",
                            "full_user_view_received", "downloading_image", "done" })
            strip.actionListenerCallback (next);

        EXPECT_EQ (strip.GetNoticeText(), failed);
        EXPECT_FALSE (dotsRunning());

        // The fetch starting again (Refresh) shows itself.
        strip.actionListenerCallback ("refreshing_from_server");
        EXPECT_EQ (strip.GetNoticeText(), WebStatusNoticeWindow::refreshingText);
        EXPECT_FALSE (strip.IsHoldingFailure());
    }

    // Another failure replaces it; once its time is over, the lines come again.
    strip.actionListenerCallback ("user_getProducts_fail");
    strip.actionListenerCallback ("no_internet");
    EXPECT_EQ (strip.GetNoticeText(), "Failed To Log In Due To Internet/Firewall Reasons.");

    strip.actionListenerCallback ("catalog_getInfo_fail");
    strip.timerCallback (WebStatusNoticeWindow::endTimer);
    EXPECT_FALSE (strip.IsHoldingFailure());
    strip.actionListenerCallback ("catalog_getInfo");
    EXPECT_EQ (strip.GetNoticeText(), "Updating Catalog");
}

TEST_F (StatusStrip, APagedRequestShowsThePagesReadSoFar)
{
    // A library of three pages, each held back a little, so that the line is seen on its way.
    server.loadData (StoreServerFixture::demoStoreFolder(), 10, 25);
    useStoredToken (server.signIn());
    server.forceDelay ("GET", "/api/v3/library", 150);
    StatusStripLineRecorder recorded { &owner, *client };
    client->Start (&parent, true, true, false);

    const auto endIndex = [&]
    {
        for (int i = 0; i < recorded.lines.size(); ++i)
            if (recorded.lines[i].startsWith ("Retrieved Your Stuff"))
                return i;

        return -1;
    };

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->IsUserProductsComplete() && endIndex() >= 0; }, 30000))
        << recorded.lines.joinIntoString (" | ");
    const auto end = endIndex();
    EXPECT_EQ (recorded.lines[end], "Retrieved Your Stuff") << "an end state has no count";

    // Before it, counted up as the pages came, each against the three the server announced.
    juce::StringArray counted;
    int lastCount = 1;

    for (int i = 0; i < end; ++i)
    {
        const auto& line = recorded.lines[i];

        if (! line.startsWith ("Getting Your Stuff ("))
            continue;

        const auto count = line.fromFirstOccurrenceOf ("(", false, false).getIntValue();
        EXPECT_TRUE (line.endsWith (" / 3)") && count >= lastCount) << line << " after " << lastCount;
        lastCount = count;
        counted.addIfNotAlreadyThere (line);
    }

    EXPECT_GE (counted.size(), 2) << recorded.lines.joinIntoString (" | ");
}

TEST_F (StatusStrip, ARepeatedEventIsHandledOnceUntilTheStripHasEnded)
{
    strip.actionListenerCallback ("user_getProducts");
    EXPECT_TRUE (strip.isVisible());
    EXPECT_TRUE (dotsRunning());

    strip.stopTimer (WebStatusNoticeWindow::dotsTimer);
    strip.actionListenerCallback ("user_getProducts");
    EXPECT_FALSE (dotsRunning()) << "the second one was handled";

    // A final text ends 6000 ms after the last final event, then the same event counts again.
    strip.actionListenerCallback ("full_user_catalog_received");
    EXPECT_TRUE (endRunning());
    strip.timerCallback (WebStatusNoticeWindow::endTimer);
    EXPECT_FALSE (strip.isVisible());
    EXPECT_FALSE (endRunning());

    strip.actionListenerCallback ("user_getProducts");
    EXPECT_TRUE (strip.isVisible());
    EXPECT_TRUE (dotsRunning());
}

TEST_F (StatusStrip, DotsCountUpToSevenAndStartAgain)
{
    strip.actionListenerCallback ("downloading_image");
    juce::StringArray lines;

    for (int tick = 0; tick < 9; ++tick)
    {
        strip.timerCallback (WebStatusNoticeWindow::dotsTimer);
        lines.add (strip.GetDisplayLine());
    }

    EXPECT_EQ (lines[0], "Downloading Images.");
    EXPECT_EQ (lines[6], "Downloading Images.......");
    EXPECT_EQ (lines[7], "Downloading Images");
    EXPECT_EQ (lines[8], "Downloading Images.");
}

TEST_F (StatusStrip, ATimedNoticeHoldsOffEveryEventUntilItEnds)
{
    strip.ShowTimedNotice ("Update installed", 10000);
    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.getTimerInterval (WebStatusNoticeWindow::endTimer), 10000);

    strip.actionListenerCallback ("login_failed");
    EXPECT_EQ (strip.GetNoticeText(), "Update installed");
    EXPECT_EQ (strip.getTimerInterval (WebStatusNoticeWindow::endTimer), 10000);

    strip.timerCallback (WebStatusNoticeWindow::endTimer);
    EXPECT_FALSE (strip.IsShowingTimedNotice());
    EXPECT_FALSE (strip.isVisible());

    // The event was lost, not kept: it shows only when it comes again.
    EXPECT_EQ (strip.GetNoticeText(), "Update installed");
    strip.actionListenerCallback ("login_failed");
    EXPECT_EQ (strip.GetNoticeText(), "Failed To Log In. )=");
}

TEST_F (StatusStrip, TheStripPaintsItsLineInTealOnNearBlack)
{
    strip.ShowTimedNotice ("Saved", 1000);
    auto image = paintToImage (strip);
    EXPECT_EQ (image.getPixelAt (2, 8), juce::Colour (0xff141414));

    bool teal = false;

    for (int x = 5; x < 60 && ! teal; ++x)
        for (int y = 0; y < 16 && ! teal; ++y)
            teal = coloursMatch (image.getPixelAt (x, y), juce::Colour (0xff17b4b4), 30);

    EXPECT_TRUE (teal);
}

TEST_F (StatusStripDownloads, TheDownloadLineShowsThePlaceInTheBatchAndThePercentage)
{
    server.stallDownloadsAfter (fileSize * 42 / 100, 20000);
    juce::Array<ProductRecord> records { product ("1001", "Glasswing Reverb"), product ("1002", "Tidal Delay"),
                                         product ("1004", "Meridian EQ") };
    ASSERT_TRUE (client->DownloadProducts (records, 0));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->GetDownloadProgress ("1001") == 42; }, 10000));

    strip.actionListenerCallback ("downloading_image");     // anything else first, so the line is not a repeat
    strip.actionListenerCallback ("downloading_item");
    EXPECT_EQ (strip.GetTrackedProductID(), "1001");
    EXPECT_EQ (strip.GetNoticeText(), "Downloading [ 1 / 3 ] Glasswing Reverb");

    strip.stopTimer (WebStatusNoticeWindow::dotsTimer);

    while (strip.GetDotCount() != 7)
        strip.timerCallback (WebStatusNoticeWindow::dotsTimer);

    strip.timerCallback (WebStatusNoticeWindow::dotsTimer);
    strip.timerCallback (WebStatusNoticeWindow::dotsTimer);
    EXPECT_EQ (strip.GetDisplayLine(), "Downloading [ 1 / 3 ] Glasswing Reverb [42%] .");

    // Images downloading meanwhile get the tracked product's percentage too.
    strip.stopTimer (WebStatusNoticeWindow::dotsTimer);
    strip.actionListenerCallback ("downloading_image");
    EXPECT_EQ (strip.GetDisplayLine(), "Downloading Images [42%] ");

    client->CancelDownloads();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }));
    strip.actionListenerCallback ("all_product_downloads_done");
    EXPECT_EQ (strip.GetTrackedProductID(), "") << "dropped once nothing downloads";
}

TEST_F (StatusStrip, AFailedCartIsToldWhileTheNotificationsAreStillOnTheirWay)
{
    // The cart's reply is read as soon as it came, not once the notifications, asked after it and
    // held back here far beyond the test's wait, have answered.
    server.forceStatus ("GET", "/api/cart", 200, 1, R"({"data": {}})");
    server.forceDelay ("GET", "/api/notifications", 120000);
    logIn();

    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return events.count ("cart_fail") > 0; }, 20000))
        << events.getMessages().joinIntoString (" | ");
    EXPECT_EQ (events.count ("notifications_received") + events.count ("no_notifications_received")
               + events.count ("notifications_fail"), 0);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return strip.IsHoldingFailure(); }, 5000));
    EXPECT_EQ (strip.GetNoticeText(), WebStatusNoticeWindow::exchangeFailedText);
    EXPECT_TRUE (strip.isVisible());
}


TEST_F (StatusStripDownloads, TheDownloadLineEndsWithTheLastDownloadWhateverEventComesAfterIt)
{
    // The strip hears only what the test hands it, in the order a late event takes.
    client->removeActionListener (&strip);
    client->GetCatalog().removeActionListener (&strip);
    server.stallDownloadsAfter (fileSize / 2, 20000);
    ASSERT_TRUE (client->DownloadProducts ({ product ("1001", "Glasswing Reverb") }, 0));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->GetDownloadProgress ("1001") == 50; }, 10000));
    strip.actionListenerCallback ("downloading_item");
    ASSERT_EQ (strip.GetNoticeText(), "Downloading [ 1 / 1 ] Glasswing Reverb");
    ASSERT_TRUE (dotsRunning());

    client->CancelDownloads();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }));

    // The dots' next tick ends the line: it fades out as any ended line does.
    strip.timerCallback (WebStatusNoticeWindow::dotsTimer);
    EXPECT_FALSE (dotsRunning());
    EXPECT_TRUE (endRunning());

    // An event about the download that comes after the end starts no dots again.
    const juce::StringArray lateEvents[] = { { "done", "downloading_item" }, { "plugin_downloaded" } };

    for (auto& late : lateEvents)
    {
        SCOPED_TRACE (late.joinIntoString (", "));

        for (auto& message : late)
            strip.actionListenerCallback (message);

        EXPECT_TRUE (strip.GetNoticeText().startsWith ("Downloading [ 1 / 1 ]"));
        EXPECT_FALSE (dotsRunning());
        EXPECT_TRUE (endRunning());
    }
}
