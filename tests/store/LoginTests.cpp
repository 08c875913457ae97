#include "StoreClientFixture.h"
#include "ZTInternetTestAccess.h"

using namespace olvane::test;

TEST_F (StoreClientTest, LoginSendsTheFormByteForByteAndSignsIn)
{
    logIn();

    ASSERT_EQ (events.count ("logged_in"), 1);
    auto messages = events.getMessages();
    EXPECT_LT (messages.indexOf ("logging_in"), messages.indexOf ("logged_in"));
    EXPECT_TRUE (client->IsLoggedIn());

    auto logins = server.requestsTo ("POST", "/oauth/token");
    ASSERT_EQ (logins.size(), 1u);
    auto& login = logins.front();

    // The form's boundary is fixed, so the whole body can be compared byte for byte. The machine
    // name comes from the same function the client is expected to use, which keeps the test
    // independent of the computer it runs on.
    auto expected = server.loginForm (StoreServerFixture::demoEmail, StoreServerFixture::demoPassword, GetCleanComputerName());
    EXPECT_EQ (login.body, expected);
    EXPECT_TRUE (login.bodyText().endsWith ("--ZTFormBoundary\r\n"));
    EXPECT_EQ (login.header ("Content-Type"), "multipart/form-data; boundary=\"ZTFormBoundary\"");
    EXPECT_EQ (login.header ("Authorization"), server.basicAuthorization());
    EXPECT_EQ (login.header ("Accept"), "application/json");
    EXPECT_EQ (login.header ("Cache-Control"), "no-cache");

    // The token reaches the preferences, enciphered in the file.
    auto token = client->GetAccessToken();
    ASSERT_TRUE (token.isNotEmpty());
    // Writes the preferences out now, because the checks below read the file from disk and not the
    // values in memory.
    ZTPrefs::getInstance()->SavePrefs();
    auto prefsFile = root.applicationData().findChildFiles (juce::File::findFiles, true, "*.settings");
    ASSERT_EQ (prefsFile.size(), 1);
    EXPECT_FALSE (prefsFile[0].loadFileAsString().contains (token));

    // A second PropertiesFile opened on the same path sees what was really written. Decrypting its
    // value back to the token shows that the check above passed because the token is enciphered,
    // not because it is missing.
    juce::PropertiesFile stored (prefsFile[0], {});
    EXPECT_EQ (DecryptString (stored.getValue ("accessToken"), GetTokenCipherKey()), token);
    EXPECT_EQ (stored.getValue ("username"), StoreServerFixture::demoEmail);

    // Signed in, the start-up sequence goes on with the account's data.
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("GET", "/api/me").empty(); }));
    EXPECT_EQ (server.requestsTo ("GET", "/api/me").front().header ("Authorization"), "Bearer " + token);
}

TEST_F (StoreClientTest, AWrongPasswordFailsAndKeepsTheClientSignedOut)
{
    logIn ("not the password");

    EXPECT_EQ (events.count ("login_failed"), 1);
    EXPECT_EQ (events.count ("logged_in"), 0);
    EXPECT_FALSE (client->IsLoggedIn());
    EXPECT_TRUE (log.containsSubstring ("FAIL Login for User"));

    // A second try is accepted: the failed one is no longer in progress.
    events.clear();
    // The recorder was cleared just before, so the single logged_in counted below belongs to this
    // second attempt.
    logIn();
    EXPECT_EQ (events.count ("logged_in"), 1);
}

TEST_F (StoreClientTest, ALoginReplyThatFallsSilentHalfwayIsALostConnectionAndKeepsTheStoredToken)
{
    // The client gives up after 2 seconds of silence while the server would pause for 600, so the
    // stall time-out is what ends the wait. The pause applies to one reply, which lets the later
    // login through.
    ZTInternetTestAccess::setBodyStallTimeout (*client, 2000);
    useStoredToken ("an-earlier-token");
    server.pauseBody ("POST", "/oauth/token", 600000, 1);

    client->Login (&parent, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
    ASSERT_TRUE (events.waitFor ("no_internet"));
    // Delivers messages still in the queue, since a login_failed arriving late would otherwise
    // escape the count below.
    ASSERT_TRUE (EventRecorder::deliverQueued());

    EXPECT_EQ (events.count ("login_failed"), 0);
    EXPECT_FALSE (client->IsLoggedIn());
    // A lost connection says nothing about the token's validity, so the stored one has to survive
    // it.
    EXPECT_EQ (client->GetAccessToken(), "an-earlier-token");

    // The next login goes out and signs in.
    logIn();
    EXPECT_EQ (events.count ("logged_in"), 1);
}

TEST_F (StoreClientTest, AnEmptyPasswordWithALiveParentShowsTheLoginWindowAndSendsNothing)
{
    client->Login (&parent, StoreServerFixture::demoEmail, "");
    // There is no event to wait for when nothing should happen. Pumping for 200 ms gives a stray
    // request or a second login window time to appear.
    EventRecorder::pump (200);

    EXPECT_EQ (loginWindowShows.load(), 1);
    EXPECT_TRUE (server.requestsTo ("POST", "/oauth/token").empty());
}

TEST_F (StoreClientTest, StoredTokenIsCheckedBeforeTheStartUpRequests)
{
    auto token = server.signIn();
    useStoredToken (token);

    client->Start (&parent, true, true, true);
    ASSERT_TRUE (events.waitFor ("logged_in"));
    EXPECT_LT (events.getMessages().indexOf ("verifying_login"), events.getMessages().indexOf ("logged_in"));
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("GET", "/api/me").empty(); }));

    auto check = server.requestsTo ("POST", "/api/oauth/token/check");
    ASSERT_EQ (check.size(), 1u);
    // JSON::toString adds the quotes and escapes the name, so a machine called Studio gives
    // {"machine_name": "Studio"}. The space after the colon is part of the expected text.
    EXPECT_EQ (check.front().bodyText(), "{\"machine_name\": " + juce::JSON::toString (GetCleanComputerName()) + "}");
    EXPECT_EQ (check.front().header ("Authorization"), "Bearer " + token);

    // The queue of the product manager, as it stood when the check let it start.
    EXPECT_TRUE (log.contains ("Actions remaining => getUserInfo,getUserProducts,getCatalogAndStoreViewAtSameTime,getCart,getNotifications"));
}

TEST_F (StoreClientTest, ARefusedStoredTokenIsDroppedAndTheLoginOfferedOnce)
{
    useStoredToken ("revoked-token");

    client->Start (&parent, true, true, true);
    ASSERT_TRUE (events.waitFor ("login_failed"));
    EventRecorder::pump (200);

    EXPECT_EQ (client->GetAccessToken(), "");
    EXPECT_FALSE (client->IsLoggedIn());
    EXPECT_EQ (loginWindowShows.load(), 1);
    EXPECT_EQ (events.count ("logged_in"), 0);
    EXPECT_TRUE (server.requestsTo ("GET", "/api/me").empty());
}

TEST_F (StoreClientTest, AnOldServerWithoutTokenCheckCountsAsVerified)
{
    useStoredToken (server.signIn());
    // A 404 here means that the server lacks the check, not that it refuses the token. The client
    // goes on to the user info request and counts as logged in, but without the logged_in message
    // that an accepted check brings.
    server.forceStatus ("POST", "/api/oauth/token/check", 404);

    client->Start (&parent, true, true, true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("GET", "/api/me").empty(); }));

    EXPECT_TRUE (client->IsLoggedIn());
    EXPECT_EQ (events.count ("logged_in"), 0);
    EXPECT_TRUE (log.contains ("Going to next action...b/c we are on an old server."));
}

TEST_F (StoreClientTest, A401OnUserInfoDropsTheTokenAndOffersTheLoginOnce)
{
    useStoredToken (server.signIn());
    // The token was issued by the server and the refusal is forced on the user info reply, so that
    // reply is what must drop the token.
    server.forceStatus ("GET", "/api/me", 401, 0, "{\"message\": \"Unauthenticated.\"}");

    client->Start (&parent, true, true, false);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return client->GetAccessToken().isEmpty(); }));
    EventRecorder::pump (200);

    EXPECT_EQ (loginWindowShows.load(), 1);
    EXPECT_EQ (events.count ("got_user_info"), 0);
}

TEST_F (StoreClientTest, DestroyingTheClientWhileARequestHangsReturnsPromptly)
{
    useStoredToken (server.signIn());
    server.forceDelay ("GET", "/api/me", 60000);

    client->Start (&parent, true, true, false);
    // The clock may start only once the request is in the server's log; released earlier, the
    // client might have nothing pending to abandon.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("GET", "/api/me").empty(); }, 10000));

    // The request is on the wire and the server sits on it; the client must not wait for it.
    auto started = juce::Time::getMillisecondCounter();
    client->removeActionListener (&events);
    ZTInternet::releaseReference();
    // Unsigned subtraction stays right if the counter wraps in between: from 4294967290 to 10
    // gives 16. The limit of 10 seconds is far below the server's 60-second delay, so waiting for
    // the reply would fail the test.
    auto elapsed = juce::Time::getMillisecondCounter() - started;
    EXPECT_LT (elapsed, 10000u);

    // A fresh client works: nothing was left locked.
    ZTInternet::addReference();
    client = ZTInternet::getInstance();
    client->addActionListener (&events);
    EXPECT_EQ (client->GetAccessToken(), "");
}

TEST_F (StoreClientTest, PlainHttpToAnotherMachineIsRefused)
{
    EXPECT_FALSE (client->SetServerUrls ("http://store.vaskel.audio", "http://store.vaskel.audio"));
    // A refused address must leave the earlier one in force, not clear it.
    EXPECT_EQ (client->getServerUrl(), server.baseUrl());

}

TEST_F (StoreClientTest, ARefusedStoreAddressKeepsTheClientOfflineAndSaysSo)
{
    // Another client, made while the environment names plain http to another machine.
    client->removeActionListener (&events);
    ZTInternet::releaseReference();
    ::setenv ("OLVANE_STORE_URL", "http://192.0.2.1", 1);

    ::testing::internal::CaptureStderr();
    // The refusal is printed while the client is being made, so both the variable and the capture
    // of stderr have to be in place before this call.
    ZTInternet::addReference();
    client = ZTInternet::getInstance();
    auto said = ::testing::internal::GetCapturedStderr();
    client->addActionListener (&events);

    EXPECT_TRUE (juce::String (said).contains ("OLVANE_STORE_URL refused")) << said;
    EXPECT_EQ (client->getServerUrl(), "");

    // Nothing goes anywhere: neither to the address asked for nor to the production store.
    client->Login (&parent, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
    // With no server address the login ends in the same message as a lost connection, so waiting
    // for login_failed here would time out.
    ASSERT_TRUE (events.waitFor ("no_internet"));
    EXPECT_FALSE (client->IsLoggedIn());
    EXPECT_TRUE (log.containsSubstring ("Refused to send a request to"));
}

TEST (StoreConfig, OnlyHttpsOrThisMachineIsAllowed)
{
    struct Case { const char* address; bool allowed; };
    // Plain http passes for loopback hosts alone, including the rest of the 127 range and the IPv6
    // form. Two rows rule out a simple prefix comparison: one host merely begins with the loopback
    // digits, and in the other they are the user name before the @, with the real host after it.
    // An address without a scheme is refused, as is an empty one.
    const Case cases[] = {
        { "https://store.vaskel.audio", true },     { "http://127.0.0.1:8080", true },
        { "http://localhost:3000", true },          { "http://[::1]:9000", true },
        { "http://127.1.2.3", true },               { "http://store.vaskel.audio", false },
        { "http://10.0.0.1", false },               { "http://127.0.0.1.evil.example", false },
        { "http://127.0.0.1@evil.example", false }, { "ftp://127.0.0.1", false },
        { "127.0.0.1:8080", false },                { "", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (StoreConfig::IsAllowedServerUrl (c.address), c.allowed) << c.address;
}

TEST_F (StoreClientTest, SigningInAsAnotherUserDropsThePreviousUsersPlugIns)
{
    // A plug-in's client, whose catalog belongs to someone else.
    client->SetAllProductTypes (false);
    auto& catalog = client->GetCatalog();
    auto settings = CatalogSettings::FromPreferences();
    settings.updateMode = CatalogSettings::neverUpdate;
    catalog.SetSettings (settings);

    auto add = [&] (const char* id, const char* type)
    {
        ProductRecord record;
        record.productID = id;
        record.name = juce::String ("Local ") + type;
        record.productType = type;
        catalog.AddOrUpdateProduct (record);
    };

    // FindProduct gives a negative index when the product is absent; the record it fills is not
    // needed here.
    auto has = [&] (const char* id)
    {
        ProductRecord record;
        return catalog.FindProduct (id, record) >= 0;
    };

    // The sign-in compares this address with its own. They differ, so the plug-in goes while the
    // software record, added as a control, stays.
    catalog.SetEmail ("previous@vaskel.audio");
    add ("99001", "plugins");
    add ("99002", "software");

    // What the sign-in itself does, seen before the pages it fetches are merged: the store lists
    // neither local product, and a page merged takes them out too.
    server.forceDelay ("GET", "/api/*", 2000);
    // The delay covers GET requests under /api/, while the login is a POST to /oauth/token and so
    // is answered at once.
    logIn();
    ASSERT_TRUE (client->IsLoggedIn());
    EXPECT_FALSE (has ("99001"));
    EXPECT_TRUE (has ("99002"));
    // The catalog now belongs to the demo account, which is why the second sign-in below finds the
    // same owner and clears nothing.
    EXPECT_EQ (catalog.GetEmail(), StoreServerFixture::demoEmail);
    EXPECT_TRUE (log.contains ("New Login - cleared catalog of plugins"));
    server.clearRules();

    // The same user again keeps them.
    // Once the sign-in's own fetch has ended: a page merged later would take the local product
    // out again, as the store does not list it.
    ASSERT_TRUE (events.waitFor ("notifications_received", 10000));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        return client->IsCatalogComplete() && client->IsUserProductsComplete() && client->IsStoreViewComplete() && ! client->IsBusy();
    }, 10000));
    EventRecorder::pump (50);   // the pages' last events, already queued, reach the catalog
    add ("99001", "plugins");
    events.clear();
    // The first sign-in logged the very line whose absence is checked below, so the log must be
    // emptied before the second.
    log.clear();
    server.forceDelay ("GET", "/api/*", 2000);
    logIn();
    ASSERT_TRUE (client->IsLoggedIn());
    EXPECT_TRUE (has ("99001"));
    EXPECT_FALSE (log.contains ("New Login - cleared catalog of plugins"));
    server.clearRules();
}
