/*
 * Checks how the store client takes in account data: the user's info, the notification preference
 * and the list of notifications. Some tests sign in and follow real requests to the local server,
 * while others hand JSON straight to the client's parsers. Where a request is involved, a test
 * waits for an event or a recorded request before it reads the outcome. Recorded events and
 * requests are cleared between steps where an earlier one could otherwise satisfy a later wait or
 * count.
 */
#include "StoreClientFixture.h"
#include "ZTInternetTestAccess.h"

using namespace olvane::test;

// The reply parsers are reached directly, for tables of replies the stand-in would not produce.

TEST_F (StoreClientTest, UserInfoArrivesAfterSignIn)
{
    logIn();
    ASSERT_TRUE (events.waitFor ("got_user_info"));
    EXPECT_GE (events.count ("refreshing_from_server"), 1);

    auto info = client->GetUserInfo();
    EXPECT_TRUE (info.loaded);
    EXPECT_EQ (info.email, StoreServerFixture::demoEmail);
    EXPECT_TRUE (info.id.isNotEmpty());
}

TEST_F (StoreClientTest, UserInfoRepliesFillEveryFieldAndEmptyTheLists)
{
    // Both ids are JSON numbers here, and the client keeps them as text: 17 is read back as "17"
    // and 3 as "3".
    auto reply = juce::JSON::parse (R"({"data": {"id": 17, "name": "Ada", "email": "a@b.c", "username": "ada",
                                        "roles": ["admin", "logs"],
                                        "manufacturers": [{"id": 3, "name": "Vaskel Audio", "slug": "vaskel", "website": "https://vaskel.audio"}]}})");
    ZTInternetTestAccess::parseUserInfo (*client, reply);

    auto info = client->GetUserInfo();
    EXPECT_EQ (info.id, "17");
    EXPECT_TRUE (info.allowNotifications);   // absent means allowed
    EXPECT_EQ (info.roles, juce::StringArray ({ "admin", "logs" }));
    ManufacturerInfo maker;
    ASSERT_TRUE (client->GetManufacturerInfo ("Vaskel Audio", maker));
    EXPECT_EQ (maker.id, "3");

    // The second reply names neither roles nor manufacturers, so the lists filled by the first
    // must end up empty rather than stay as they were.
    ZTInternetTestAccess::parseUserInfo (*client, juce::JSON::parse (R"({"data": {"id": 17, "allow_notifications": false}})"));
    info = client->GetUserInfo();
    EXPECT_FALSE (info.allowNotifications);
    EXPECT_TRUE (info.roles.isEmpty());
    EXPECT_TRUE (info.manufacturers.isEmpty());
}

TEST_F (StoreClientTest, ALocalNotificationWishIsSentAgainUntilTheServerAgrees)
{
    logIn();
    ASSERT_TRUE (events.waitFor ("got_user_info"));
    // The server has to start out allowing notifications, or the local wish for false would not
    // differ from its answer and there would be nothing to send.
    ASSERT_TRUE (client->GetUserInfo().allowNotifications);
    server.clearRequests();
    events.clear();

    // The user switched notifications off while the change was still on its way.
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->localWantsNotifications = false;
    options->awaitingMessageFromServer = true;

    client->RequestUserInfo (&parent);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("POST", "/api/me/settings").empty(); }));

    EXPECT_EQ (server.requestsTo ("POST", "/api/me/settings").front().bodyText(), "{\"notifications\": false}");
    // The events were cleared above, so both are new. One alone could stem from the reply that
    // still disagreed with the local wish, before the post had its effect.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return events.count ("got_user_info") >= 2; }));
    EXPECT_FALSE (client->GetUserInfo().allowNotifications);
    EXPECT_FALSE (options->awaitingMessageFromServer);

    // Asking for what the server already has sends nothing.
    server.clearRequests();
    client->UpdateShowNotifications (false);
    // Nothing announces a request that is not sent, so the test gives a wrong one 200 ms to show
    // up.
    EventRecorder::pump (200);
    EXPECT_TRUE (server.requestsTo ("POST", "/api/me/settings").empty());
}

// The client's thread parses user-info replies while the message thread saves the preferences:
// the preferences are the message thread's, so the reply reaches them only there.
TEST_F (StoreClientTest, UserInfoRepliesArrivingWhileThePreferencesAreSavedReachThemOnTheMessageThread)
{
    logIn();
    ASSERT_TRUE (events.waitFor ("got_user_info"));

    auto* prefs = ZTPrefs::getInstance();
    auto* options = ZTPrefs::GetInterfaceOptions();
    int saves = 0;

    for (int round = 0; round < 60; ++round)
    {
        // A stale local state that every reply puts right.
        options->localWantsNotifications = false;
        // No wish is pending here, unlike in the test before, so the server's value wins: false
        // turns into true and nothing is posted.
        options->awaitingMessageFromServer = false;

        // The events are not cleared between rounds, so each round waits for the count to pass the
        // value it had before its own request.
        const auto repliesBefore = events.count ("got_user_info");
        client->RequestUserInfo (&parent);

        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            // The wait calls this again and again, which keeps saves running while the client's
            // thread parses the reply.
            prefs->SavePrefs();
            ++saves;
            return events.count ("got_user_info") > repliesBefore;
        })) << "round " << round;

        // The reconciliation was posted before the event that announces the reply.
        EXPECT_TRUE (options->localWantsNotifications) << "round " << round;
        EXPECT_FALSE (options->awaitingMessageFromServer) << "round " << round;
    }

    // Each round saves at least once, which alone makes 60. A higher count proves that some round
    // saved again while its reply was still on the way.
    EXPECT_GT (saves, 60);
    EXPECT_TRUE (server.requestsTo ("POST", "/api/me/settings").empty());
}

TEST_F (StoreClientTest, NotificationsAreFetchedAtTheEndOfTheStartUp)
{
    logIn();
    ASSERT_TRUE (events.waitFor ("got_user_info"));

    client->RequestNotifications();
    ASSERT_TRUE (events.waitFor ("notifications_received"));
    EXPECT_FALSE (client->GetNotifications().isEmpty());
    EXPECT_EQ (server.requestsTo ("GET", "/api/notifications").front().query, "has_read=false");
}

TEST_F (StoreClientTest, TheNotificationFilterKeepsOnlyCompleteUnreadEntries)
{
    // Entries 1 and 4 pass. 2 is read, 3 has no image, 5 and 6 have an empty or null link, and the
    // next has no id. A link that is absent altogether is no reason to drop an entry: 4 gets the
    // maker's web site instead. It also lacks "has_read", which counts as unread.
    auto reply = juce::JSON::parse (R"({"data": [
        {"id": 1, "title": "kept",         "image_id": "9", "link": "https://x/1", "has_read": false},
        {"id": 2, "title": "read",         "image_id": "9", "link": "https://x/2", "has_read": true},
        {"id": 3, "title": "no image"},
        {"id": 4, "title": "default link", "image_id": "9"},
        {"id": 5, "title": "empty link",   "image_id": "9", "link": ""},
        {"id": 6, "title": "null link",    "image_id": "9", "link": null},
        {"title": "no id",                 "image_id": "9", "link": "https://x/7"},
        "not an object"
    ]})");

    ZTInternetTestAccess::parseNotifications (*client, reply);
    ASSERT_TRUE (events.waitFor ("notifications_received"));

    auto list = client->GetNotifications();
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].id, "1");
    EXPECT_EQ (list[1].id, "4");
    EXPECT_EQ (list[1].link, StoreConfig::GetMakerWebSiteUrl());

    // A reply without "data" keeps the list and says nothing; an empty one empties it.
    events.clear();
    ZTInternetTestAccess::parseNotifications (*client, juce::JSON::parse (R"({"message": "nothing"})"));
    EventRecorder::pump (100);
    EXPECT_EQ (client->GetNotifications().size(), 2);
    EXPECT_TRUE (events.getMessages().isEmpty());

    ZTInternetTestAccess::parseNotifications (*client, juce::JSON::parse (R"({"data": []})"));
    ASSERT_TRUE (events.waitFor ("no_notifications_received"));
    EXPECT_TRUE (client->GetNotifications().isEmpty());
}

TEST_F (StoreClientTest, MarkingANotificationReadPostsItsIdAndDropsIt)
{
    logIn();
    // Neither entry has a title, and both are still kept: the filter does not ask for one.
    ZTInternetTestAccess::parseNotifications (*client, juce::JSON::parse (
        R"({"data": [{"id": 17, "image_id": "9", "link": "https://x"}, {"id": 18, "image_id": "9", "link": "https://x"}]})"));

    client->MarkNotificationSeen ("99");   // not in the list: nothing is sent
    client->MarkNotificationSeen ("17");
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("POST", "/api/notifications/17/read").empty(); }));

    EXPECT_EQ (client->GetNotifications().size(), 1);
    EXPECT_EQ (client->GetNotifications()[0].id, "18");
    // 99 was marked before 17, so the wait for 17's post also gave a wrong post for 99 time to
    // arrive.
    EXPECT_TRUE (server.requestsTo ("POST", "/api/notifications/99/read").empty());
}
