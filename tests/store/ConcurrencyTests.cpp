// Two things at once: starters and view queries on the message thread while the client's thread
// reads a reply that the server holds back, and downloads that stall beside other requests.
#include "DownloadFixture.h"

using namespace olvane::test;

namespace
{
/** Whether a call on this thread returned well before a paused reply could have ended. */
template <typename Call>
bool returnsWhileThePauseLasts (Call&& call, int pauseMs)
{
    auto started = juce::Time::getMillisecondCounter();
    call();
    return juce::Time::getMillisecondCounter() - started < (juce::uint32) pauseMs / 2;
}
} // namespace

TEST_F (StoreClientTest, AskingAgainWhileAReplyIsReadDropsTheOlderReply)
{
    useStoredToken (server.signIn());
    server.pauseBody ("GET", "/api/notifications", 1500, 1);

    client->RequestNotifications();
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.contains ("Get Notifications API Result Code = 200"); }));

    // The thread is in the middle of the first body: the second wish must neither free the stream
    // being read nor lose out to the older reply.
    server.forceStatus ("GET", "/api/notifications", 200, 1,
                        R"({"data": [{"id": "later", "title": "Later", "image_id": "5", "link": "https://vaskel.audio/later"}]})");
    client->RequestNotifications();

    ASSERT_TRUE (events.waitFor ("notifications_received"));
    EventRecorder::pump (100);

    EXPECT_EQ (events.count ("notifications_received"), 1);
    auto notifications = client->GetNotifications();
    ASSERT_EQ (notifications.size(), 1);
    EXPECT_EQ (notifications[0].id, "later");
    EXPECT_EQ (server.requestsTo ("GET", "/api/notifications").size(), 2u);
}

TEST_F (StoreClientTest, ViewQueriesReturnAtOnceWhileACartReplyIsHeldBack)
{
    useStoredToken (server.signIn());
    constexpr int pauseMs = 3000;
    server.pauseBody ("GET", "/api/cart", pauseMs, 1);

    client->CartRequest (&parent, 1, {});
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.contains ("Request Cart API Result Code = 200"); }));

    EXPECT_TRUE (returnsWhileThePauseLasts ([this] { client->GetCartProductIDs(); client->GetCartPrice(); }, pauseMs));
    EXPECT_TRUE (returnsWhileThePauseLasts ([this] { client->CartRequest (&parent, 2, { "1101" }); }, pauseMs));
    EXPECT_EQ (events.count ("cart_contents"), 0);

    // The addition waited for the reply and went out after it.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return events.count ("cart_contents") == 2; }, 10000));
    EXPECT_EQ (client->GetCartProductIDs(), juce::StringArray ({ "1102", "1101" }));
}

TEST_F (DownloadTest, OtherRequestsAndQueriesGoOnWhileADownloadIsStalled)
{
    constexpr int stallMs = 8000;
    server.stallDownloadsAfter (100000, stallMs, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return partialFile (record).getSize() >= 100000; }));

    EXPECT_TRUE (returnsWhileThePauseLasts ([this] { client->GetDownloadProgress ("6647"); client->IsDownloading(); }, stallMs));

    client->CartRequest (&parent, 1, {});
    ASSERT_TRUE (events.waitFor ("cart_contents", stallMs / 2));
    EXPECT_TRUE (client->IsDownloadingProduct ("6647"));
    EXPECT_EQ (client->GetCartProductIDs(), juce::StringArray ({ "1102" }));

    client->CancelDownloads();
}

TEST_F (DownloadTest, ACatalogChangeDuringADownloadSurvivesIt)
{
    server.stallDownloadsAfter (100000, 1500, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return partialFile (record).getSize() >= 100000; }));

    // A catalog page arrives meanwhile with a new name, price and server build.
    auto changed = stored ("6647");
    changed.name = "Renamed While Downloading";
    changed.priceInUSCents = 1234;
    changed.revisionNumberOnServer = 25;
    catalog().AddOrUpdateProduct (changed);

    ASSERT_TRUE (events.waitFor ("product_saved_6647"));

    auto after = stored ("6647");
    EXPECT_EQ (after.name, "Renamed While Downloading");
    EXPECT_EQ (after.priceInUSCents, 1234);
    EXPECT_EQ (after.revisionNumberOnServer, 25);
    EXPECT_EQ (after.download_partial_bytes, (juce::int64) installer.getSize());
    EXPECT_TRUE (holds (partialFile (record), installer));
}
