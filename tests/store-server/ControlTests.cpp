// The control interface: forced statuses and delays, data sets, the request log.
#include "StoreHttp.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace olvane::test;

namespace
{
/** Sends bytes as they are and returns the whole reply, for requests no client library sends. */
juce::String rawRequest (const StoreServerFixture& server, const juce::String& request)
{
    juce::StreamingSocket socket;

    // An empty reply stands for a failed connection, which the caller's check of the status line
    // then reports.
    if (! socket.connect ("127.0.0.1", server.port(), 5000))
        return {};

    socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
    juce::MemoryOutputStream reply;
    char buffer[4096];

    // Reads until the server closes the connection, when read returns 0. The request should
    // therefore ask for "Connection: close"; on a connection kept open the loop would wait ten
    // seconds after the last byte before it gives up.
    while (socket.waitUntilReady (true, 10000) == 1)
    {
        // Does not wait for a full buffer but takes what has arrived, so a short reply is not held
        // up.
        auto got = socket.read (buffer, sizeof (buffer), false);

        if (got <= 0)
            break;

        reply.write (buffer, (size_t) got);
    }

    return reply.toString();
}
} // namespace

TEST (StoreControls, ForcedStatusesApplyToMatchingRequestsAsOftenAsAsked)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    const std::string download = "/api/products/1001/builds/latest/download?api_version=9";

    struct Step { std::string method, target; int status; };
    // One rule and the requests sent while it is in force. The pattern is matched against the
    // path, with * as a wildcard; times is the number of replies the rule forces before it lapses,
    // and 0 keeps it until the rules are cleared.
    struct Case
    {
        const char* name;
        juce::String method, pattern;
        int status, times;
        std::vector<Step> steps;
    };

    // The steps after a rule's last use must get the normal answer. In the second case the * also
    // covers "1101,1104/delete", slash included, while GET /api/cart passes because neither method
    // nor path fits.
    const Case cases[] = {
        { "once", "GET", "/api/me", 500, 1, { { "GET", "/api/me", 500 }, { "GET", "/api/me", 200 } } },
        { "any id, until cleared", "POST", "/api/cart/*", 422, 0,
          { { "POST", "/api/cart/1101", 422 }, { "POST", "/api/cart/1101,1104/delete", 422 }, { "GET", "/api/cart", 200 } } },
        { "any method, twice", "*", "/api/products/*/builds/*/download", 202, 2,
          { { "GET", download, 202 }, { "GET", download, 202 }, { "GET", download, 200 } } },
        { "before the token check", "GET", "/api/notifications", 404, 1,
          { { "GET", "/api/notifications?has_read=false", 404 }, { "GET", "/api/notifications?has_read=false", 200 } } },
        { "path only, not the query", "GET", "/api/products", 401, 1,
          { { "GET", "/api/products?server_api=2&page=1", 401 }, { "GET", "/api/products?server_api=2&page=1", 200 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.forceStatus (c.method, c.pattern, c.status, c.times);

        for (auto& step : c.steps)
        {
            auto reply = step.method == "GET" ? http.get (step.target, token) : http.post (step.target, token);
            EXPECT_EQ (reply.status, step.status) << step.method << " " << step.target;

            // The message proves that the reply came from the rule and not from the store
            // answering with the same number by itself.
            if (step.status == c.status)
            {
                EXPECT_EQ (reply.json()["message"].toString(), "Forced status " + juce::String (c.status) + ".");
            }
        }

        // A rule with times 0 never lapses, and would otherwise reach into the next case.
        server.clearRules();
    }

    // Newer rules win; a given body is sent as it is.
    server.forceStatus ("GET", "/api/*", 500);
    // Both rules fit /api/me and the later one answers; /api/cart fits only the older, which stays
    // in force beside it.
    server.forceStatus ("GET", "/api/me", 422, 0, R"({"message": "Nope", "errors": {"name": ["Taken"]}})");
    EXPECT_EQ (http.get ("/api/me", token).json()["errors"]["name"][0].toString(), "Taken");
    EXPECT_EQ (http.get ("/api/cart", token).status, 500);

    // Drops the rules, but the token from before remains valid.
    server.reset();
    EXPECT_EQ (http.get ("/api/me", token).status, 200);
    // A rule with an empty pattern or a status out of range is refused with an exception when it
    // is set, not when a request comes in.
    EXPECT_THROW (server.forceStatus ("GET", "", 500), std::runtime_error);
    EXPECT_THROW (server.forceStatus ("GET", "/api/me", 1000), std::runtime_error);
}

TEST (StoreControls, ForcedDelaysHoldTheReplyBack)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    server.forceDelay ("GET", "/api/cart", 300, 1);

    // The clock starts after the sign-in, so only the delayed request is measured. Only a lower
    // bound is checked, because a busy machine may take any time longer.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (http.get ("/api/cart", token).status, 200);
    EXPECT_GE (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (300));
}

TEST (StoreControls, RequestLogKeepsWhatWasSent)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    // Removes what signing in has logged, so that the log below holds just the three requests of
    // this test.
    server.clearRequests();

    http.get ("/api/products?ecosystem_id&server_api=2&page=2&types=plugins%2Cpresets", token, { { "Accept", "application/json" } });
    http.post ("/api/me/settings", token, "{\"notifications\": true}");
    // Sent through a bare socket because the point is a POST with neither body nor Content-Length.
    auto cartReply = rawRequest (server, "POST /api/cart/1101,1104 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                                             + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE (cartReply.startsWith ("HTTP/1.1 200")) << cartReply;
    server.control ("GET", "/__control/ping");      // not a store request: not recorded

    auto log = server.requests();
    ASSERT_EQ (log.size(), 3u);

    EXPECT_EQ (log[0].method, "GET");
    EXPECT_EQ (log[0].path, "/api/products");
    // The query is logged as sent, with %2C still encoded and the bare ecosystem_id kept.
    EXPECT_EQ (log[0].query, "ecosystem_id&server_api=2&page=2&types=plugins%2Cpresets");
    EXPECT_EQ (log[0].target, "/api/products?" + log[0].query);
    EXPECT_EQ (log[0].header ("authorization"), "Bearer " + token);
    EXPECT_EQ (log[0].header ("Accept"), "application/json");

    EXPECT_EQ (log[1].bodyText(), "{\"notifications\": true}");
    EXPECT_EQ (log[1].header ("Content-Type"), "application/json");

    // A body-less POST without a length is answered at once, and recorded as it came.
    EXPECT_EQ (log[2].path, "/api/cart/1101,1104");
    EXPECT_EQ (log[2].header ("Content-Length"), "");
    EXPECT_EQ (log[2].body.getSize(), 0u);

    EXPECT_EQ (server.requestsTo ("POST", "/api/me/settings").size(), 1u);

    server.clearRequests();
    EXPECT_TRUE (server.requests().empty());
}

TEST (StoreControls, LoadingADataSetReplacesTheStore)
{
    StoreServerFixture server;
    StoreHttp http (server);
    // Used only for an unused name: a folder is made there. It holds files, so it has to be
    // removed recursively at the end.
    juce::TemporaryFile folderName;
    auto folder = folderName.getFile();
    folder.createDirectory();
    // With one product per page, the two products below make two pages.
    folder.getChildFile ("store.json").replaceWithText (R"({"client_id": "46", "client_secret": "another-secret", "page_size": 1})");
    // Product 10 comes second and has its id as text, while the library below names it by number.
    // The store must match the two forms, and it must list this product first.
    folder.getChildFile ("products.json").replaceWithText (R"([{"id": 20, "name": "Two", "type": "presets"}, {"id": "10", "name": "One", "type": "plugins"}])");
    folder.getChildFile ("accounts.json").replaceWithText (R"([{"id": 7, "email": "tester@example.com", "password": "pw", "library": [{"id": 10}]}])");

    server.loadData (folder);
    // The demo account belonged to the data set just replaced, so signing in with it now gives an
    // empty token.
    EXPECT_TRUE (server.signIn().isEmpty());
    auto token = server.signIn ("tester@example.com", "pw");
    ASSERT_TRUE (token.isNotEmpty());

    auto page = http.get ("/api/products?server_api=2&page=1", token).json();
    EXPECT_EQ ((int) page["meta"]["last_page"], 2);
    EXPECT_EQ (page["data"][0]["name"].toString(), "One");
    EXPECT_EQ ((int) http.get ("/api/v3/library?page=1", token).json()["data"][0]["compatible_build"], 1);

    // A faulty data set is refused, naming the fault, and the store stays as it was.
    folder.getChildFile ("accounts.json").replaceWithText (R"([{"email": "tester@example.com", "library": [{"id": 99}]}])");
    // Caught by hand and not with EXPECT_THROW, because the message is examined. ADD_FAILURE does
    // not leave the test, so the folder is still removed if nothing is thrown.
    try
    {
        server.loadData (folder);
        ADD_FAILURE() << "a library naming an unknown product was loaded";
    }
    catch (const std::runtime_error& error)
    {
        // The text looked for has a backslash before each quote around 99, as the error carries
        // the server's message in its escaped form.
        EXPECT_TRUE (juce::String (error.what()).contains ("unknown product \\\"99\\\"")) << error.what();
    }

    // The token was issued before the refused load; that it still works shows the accounts were
    // not replaced.
    EXPECT_EQ (http.get ("/api/me", token).status, 200);
    folder.deleteRecursively();
}
