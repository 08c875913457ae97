// The start-up's fetch failing in each way a store reply can fail, through the program's own window
// after a sign-in typed into its login window: the user sees the failure, the start-up scene goes,
// what the user already had stays listed (the cart and the banner as they were), and Refresh
// fetches again.
#include "RoadFixture.h"

#include "store/ZTInternetTestAccess.h"

namespace olvane::test
{
struct FailedReply
{
    const char* name;
    const char* failEvent;
    const char* nextStepEvent;      // what the start-up does at once after the failure
    std::function<void (StoreServerFixture&)> failNext;   // the next such reply fails
    const char* kept = "";          // what the failure leaves as the user saw it: "cart" or "banner"
};

inline void PrintTo (const FailedReply& c, std::ostream* os) { *os << c.name; }

namespace
{
const juce::String htmlPage ("<html><body>Down for maintenance</body></html>");
const juce::String cutPage (R"({"data": [{"id": 5001, "name": "Glassw)");

const FailedReply failedReplies[] = {
    { "LibraryFirstPage500", "user_getProducts_fail", "catalog_getInfo",
      [] (auto& s) { s.forceStatus ("GET", "/api/v3/library", 500, 1); } },
    { "LibraryNotJson", "user_getProducts_fail", "catalog_getInfo",
      [] (auto& s) { s.forceStatus ("GET", "/api/v3/library", 200, 1, htmlPage); } },
    { "LibraryCut", "user_getProducts_fail", "catalog_getInfo",
      [] (auto& s) { s.forceStatus ("GET", "/api/v3/library", 200, 1, cutPage); } },
    { "LibrarySilentHalfway", "user_getProducts_fail", "catalog_getInfo",
      [] (auto& s) { s.pauseBody ("GET", "/api/v3/library", 600000, 1); } },
    { "CatalogNotJson", "catalog_getInfo_fail", "cart_contents",
      [] (auto& s) { s.forceStatus ("GET", "/api/products", 200, 1, htmlPage); } },
    { "Prices500", "user_getStoreView_fail", "cart_contents",
      [] (auto& s) { s.forceStatus ("GET", "/api/me/product-prices", 500, 1); } },
    { "CartNotJson", "cart_fail", "notifications_received",
      [] (auto& s) { s.forceStatus ("GET", "/api/cart", 200, 1, htmlPage); }, "cart" },
    { "NotificationsCut", "notifications_fail", "notifications_fail",
      [] (auto& s) { s.forceStatus ("GET", "/api/notifications", 200, 1, cutPage); }, "banner" },
};

std::string failedReplyName (const ::testing::TestParamInfo<FailedReply>& param)
{
    return param.param.name;
}
} // namespace

struct StartupFailure : Road, ::testing::WithParamInterface<FailedReply>
{
    ~StartupFailure() override
    {
        if (ZTInternet::getReferenceCount() > 0)
            ZTInternet::getInstance()->removeActionListener (&events);
    }

    /** Arms the failure, lets the action start the fetch, and waits until the failure and the
        first event of the step after it have been handled by the window. */
    void failWhile (const std::function<void()>& action)
    {
        const auto& c = GetParam();
        events.clear();
        c.failNext (server);
        action();
        ASSERT_TRUE (events.waitFor (c.failEvent, 45000)) << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (events.waitFor (c.nextStepEvent, 30000)) << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (EventRecorder::deliverQueued());
    }

    /** Waits until the start-up has asked for its last step, the notifications. */
    bool startUpEnded()
    {
        return EventRecorder::pumpUntil ([this] { return log.containsSubstring ("Get Notifications API Result Code = "); }, 45000);
    }

    /** What the case's failure must leave as it was. */
    juce::String keptPart()
    {
        const juce::String kept (GetParam().kept);
        return kept == "cart" ? cartShows() : kept == "banner" ? bannerShows() : juce::String();
    }

    void pressRefresh()
    {
        log.clear();
        ASSERT_TRUE (click (listToolbar().GetRefreshButton()));
    }

    /** The store client's events. The strip keeps a failure for six seconds, and a loaded
        machine may take longer to deliver the next step's events: what is looked at is what
        replaces the line, not how long it stays, so the strip's time stops as soon as it holds
        a failure (the strip has handled every event before the one being delivered). */
    struct StripWatchingRecorder : EventRecorder
    {
        void actionListenerCallback (const juce::String& message) override
        {
            EventRecorder::actionListenerCallback (message);

            if (strip != nullptr && strip->IsHoldingFailure())
                strip->stopTimer (WebStatusNoticeWindow::endTimer);
        }

        WebStatusNoticeWindow* strip = nullptr;
    };

    StripWatchingRecorder events;
};

TEST_P (StartupFailure, IsShownEndsTheStartUpSceneKeepsTheListAndRefreshFetchesAgain)
{
    const auto& c = GetParam();

    {
        AcceptLicence licence;
        openWindow();
        ASSERT_TRUE (licence.shown);
    }

    ASSERT_NE (main->GetAnimation(), nullptr) << "a first start has no catalog";
    auto& client = *ZTInternet::getInstance();
    events.strip = dynamic_cast<WebStatusNoticeWindow*> (main->GetStatusStrip());
    ASSERT_NE (events.strip, nullptr);
    client.addActionListener (&events);

    // A body that falls silent fails within the test's wait, not the program's longer one.
    ZTInternetTestAccess::setBodyStallTimeout (client, 3000);

    // A new account: nothing to list, and the fetch fails.
    failWhile ([this] { ASSERT_NE (typeSignIn ("failure-" + juce::String (GetParam().name) + "-login"), nullptr); });
    EXPECT_EQ (stripShows(), WebStatusNoticeWindow::exchangeFailedText) << "not replaced by the next step's line";
    EXPECT_EQ (main->GetAnimation(), nullptr) << "the scene that waited for the list is gone";

    if (juce::String (c.failEvent) == "user_getProducts_fail")
    {
        EXPECT_TRUE (tileNames().isEmpty());
        EXPECT_EQ (list().GetEmptyListText(), ProductListView::updateFailedText);
    }

    // A cart not read is not an empty cart: its button stays.
    if (juce::String (c.kept) == "cart")
        EXPECT_EQ (cartShows(), "cart button, 0 in the cart");

    shoot ("failure-" + juce::String (c.name) + "-new-account");

    // Refresh fetches the whole start-up again, and the list arrives.
    ASSERT_TRUE (startUpEnded());
    pressRefresh();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return tileNames().contains ("Glasswing Reverb") && tileNames().contains ("Tidal Delay"); }, 45000))
        << tileNames().joinIntoString (", ") << "\n" << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
    ASSERT_TRUE (startUpEnded());
    const auto listed = tileNames();
    const auto keptBefore = keptPart();

    if (juce::String (c.kept) == "cart")
        EXPECT_EQ (keptBefore, "cart button, 1 in the cart");
    else if (juce::String (c.kept) == "banner")
        EXPECT_TRUE (keptBefore.startsWith ("LearnMore | Add to Cart | ")) << keptBefore;

    // The same failure with a list: the list, the cart and the banner stay as they were, and the
    // failure shows.
    failWhile ([this] { pressRefresh(); });
    EXPECT_EQ (stripShows(), WebStatusNoticeWindow::exchangeFailedText);
    ASSERT_TRUE (startUpEnded());
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (tileNames(), listed);
    EXPECT_EQ (keptPart(), keptBefore);
    shoot ("failure-" + juce::String (c.name) + "-with-a-list");
}

INSTANTIATE_TEST_SUITE_P (Road, StartupFailure, ::testing::ValuesIn (failedReplies), failedReplyName);

} // namespace olvane::test
