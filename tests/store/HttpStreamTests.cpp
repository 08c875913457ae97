// The store client's own HTTP stream against the stand-in: what goes on the wire matches what
// JUCE's web stream sent for the same request, connections are kept, and a stalled server never
// holds a cancel; a request sent ahead reaches the server, or goes out again when its connection
// was closed unanswered.
#include "RawHttpServer.h"
#include "store/HttpConnectionPool.h"
#include "store/HttpStream.h"
#include "store/RequestEncoding.h"
#include "store/StreamRegistry.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace olvane::test;

namespace
{
const juce::String jsonTemplate = "Authorization: Bearer TOKEN\r\nContent-Type: application/json\r\nAccept: application/json\r\n";

struct Reply
{
    int status = 0;
    juce::StringPairArray headers;
    juce::MemoryBlock body;
};

Reply readWithJuce (const juce::URL& url, bool usePost, const juce::String& headers)
{
    juce::WebInputStream stream (url, usePost);
    stream.withExtraHeaders (headers).withConnectionTimeout (20000).withNumRedirectsToFollow (10);
    Reply reply;

    if (stream.connect (nullptr))
    {
        reply.status = stream.getStatusCode();
        stream.readIntoMemoryBlock (reply.body);
    }

    return reply;
}

HttpStream::Options encoded (const juce::URL& url, bool usePost, const juce::String& headers, const FileUpload& upload = {})
{
    HttpStream::Options options;
    RequestEncoding::Apply (options, url, usePost, headers, upload);
    options.userAgent = RequestEncoding::UserAgent();
    return options;
}

Reply readWithStream (HttpStream::Options options)
{
    HttpStream stream (std::move (options));
    Reply reply;

    if (stream.Connect())
    {
        reply.status = stream.GetStatusCode();
        reply.headers = stream.GetResponseHeaders();
        stream.readIntoMemoryBlock (reply.body);
    }

    return reply;
}

/** One logged request as text, with a multipart boundary (random per request, and of varying
    length, as its hex digits drop leading zeros) replaced. A multipart request's Content-Length
    depends on that length, so it is shown as whether it matches the body actually received. */
juce::String describe (const StoreRequest& request)
{
    juce::String boundary;

    for (auto& type : request.headerValues ("Content-Type"))
        if (type.startsWith ("multipart/form-data; boundary="))
            boundary = type.fromFirstOccurrenceOf ("boundary=", false, false);

    juce::String text = request.method + " " + request.target + "\n";

    for (auto& [name, value] : request.headers)
    {
        if (boundary.isNotEmpty() && name.equalsIgnoreCase ("Content-Length"))
            text << name << ": " << (value.getLargeIntValue() == (juce::int64) request.body.getSize() ? "the body's size" : value) << "\n";
        else
            text << name << ": " << value << "\n";
    }

    text << "\n" << request.bodyText();
    return boundary.isEmpty() ? text : text.replace (boundary, "BOUNDARY");
}
} // namespace

TEST (HttpStream, SendsEveryKindOfStoreRequestExactlyAsJucesWebStreamDid)
{
    StoreServerFixture server;
    auto token = server.signIn();
    auto json = jsonTemplate.replace ("TOKEN", token);
    auto form = "Accept: application/json\r\nContent-Type: multipart/form-data; boundary=\"ZTFormBoundary\"\r\n"
                "Authorization: " + server.basicAuthorization() + "\r\nCache-Control: no-cache\r\n";

    juce::TemporaryFile module ("module.resource");
    module.getFile().replaceWithText ("resource bytes");

    struct Case
    {
        const char* what;
        juce::URL url;
        bool usePost;
        juce::String headers;
    };

    const Case cases[] = {
        { "a page, its query re-encoded", server.url ("/api/products?server_api=2&page=1&types=plugins,presets"), false, json },
        { "a GET without headers", server.url ("/api/me"), false, {} },
        { "the login form", server.url ("/oauth/token").withPOSTData (server.loginForm (StoreServerFixture::demoEmail, StoreServerFixture::demoPassword)), true, form },
        { "a JSON post", server.url ("/api/me/settings").withPOSTData (R"({"show_notifications":true})"), true, json },
        { "a post without a body", server.url ("/api/cart/add?products=12,13").withPOSTData (juce::MemoryBlock()), true, json },
        { "post data on a GET request", server.url ("/api/oauth/token/check?x=1").withPOSTData ("{}"), false, json },
        { "parameters in a form body", server.url ("/api/me/settings").withParameter ("a", "b c"), true, "Accept: */*" },
        { "an upload", server.url ("/api/products/1/builds/1/files").withFileToUpload ("file", module.getFile(), "application/octet-stream"),
          true, json },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequests();

        auto viaJuce = readWithJuce (c.url, c.usePost, c.headers);
        auto viaStream = readWithStream (encoded (c.url, c.usePost, c.headers,
                                                  c.url.toString (false).endsWith ("/files")
                                                      ? FileUpload { "file", module.getFile(), "application/octet-stream" }
                                                      : FileUpload {}));

        auto log = server.requests();
        ASSERT_EQ (log.size(), 2u);
        EXPECT_EQ (describe (log[1]), describe (log[0]));
        EXPECT_EQ (viaStream.status, viaJuce.status);
        EXPECT_GT (viaStream.status, 0);
    }
}

TEST (HttpStream, KeepsTheConnectionForTheNextRequestAndEveryReplyHeader)
{
    StoreServerFixture server;
    HttpConnectionPool pool;
    auto options = encoded (server.url ("/api/me"), false, {});
    options.connections = &pool;

    for (int i = 0; i < 3; ++i)
    {
        HttpStream stream (options);
        ASSERT_TRUE (stream.Connect());
        EXPECT_EQ (stream.GetStatusCode(), 401);
        EXPECT_EQ (stream.ReusedConnection(), i > 0) << "request " << i;
        EXPECT_EQ (stream.readEntireStreamAsString().length(), stream.GetResponseHeaders()["Content-Length"].getIntValue());
        EXPECT_EQ (stream.GetResponseHeaders()["content-type"], "application/json");
    }

    // Without the pool each stream opens its own connection.
    options.connections = nullptr;
    HttpStream alone (options);
    ASSERT_TRUE (alone.Connect());
    EXPECT_FALSE (alone.ReusedConnection());
}

TEST (HttpStream, ReadsABodyThatPausesHalfwayWhole)
{
    StoreServerFixture server;
    auto token = server.signIn();
    auto url = server.url ("/api/products?page=1");
    auto whole = readWithStream (encoded (url, false, jsonTemplate.replace ("TOKEN", token)));
    ASSERT_EQ (whole.status, 200);

    server.pauseBody ("GET", "/api/products", 300);
    HttpConnectionPool pool;
    auto options = encoded (url, false, jsonTemplate.replace ("TOKEN", token));
    options.connections = &pool;
    auto paused = readWithStream (options);

    // Every byte of the announced length, and the same page (its values may differ in what the
    // server derives from the time of the request).
    EXPECT_EQ (paused.status, 200);
    EXPECT_EQ ((juce::int64) paused.body.getSize(), paused.headers["Content-Length"].getLargeIntValue());
    auto page = juce::JSON::parse (paused.body.toString()), expected = juce::JSON::parse (whole.body.toString());
    ASSERT_TRUE (page.isObject());
    EXPECT_EQ (page["data"].size(), expected["data"].size());
    EXPECT_EQ (page["meta"]["current_page"], expected["meta"]["current_page"]);
    EXPECT_EQ (page["data"][0]["id"], expected["data"][0]["id"]);

    // The connection that carried the paused reply serves the next one.
    HttpStream next (options);
    ASSERT_TRUE (next.Connect());
    EXPECT_TRUE (next.ReusedConnection());
}

TEST (HttpStream, ACancelFromAnotherThreadEndsAStalledWait)
{
    StoreServerFixture server;
    auto token = server.signIn();
    auto headers = jsonTemplate.replace ("TOKEN", token);
    HttpConnectionPool pool;

    struct Stall
    {
        const char* what;
        bool beforeReply;   // the server holds back its reply; otherwise the second half of the body
    };

    for (auto stall : { Stall { "waiting for the reply", true }, Stall { "waiting for the rest of the body", false } })
    {
        SCOPED_TRACE (stall.what);
        server.clearRules();

        // Long enough that only the cancel can end the wait before the test's time-out.
        if (stall.beforeReply)
            server.forceDelay ("GET", "/api/me", 60000, 1);
        else
            server.pauseBody ("GET", "/api/me", 60000, 1);

        auto options = encoded (server.url ("/api/me"), false, headers);
        options.connections = &pool;
        HttpStream stream (options);

        // The cancel comes while the stream waits: for the reply once the server holds the
        // request, for the body once its first half has come.
        const auto asked = server.requestsTo ("GET", "/api/me").size();
        std::atomic<bool> replyCame { false };
        std::thread canceller ([&]
        {
            if (stall.beforeReply)
                while (server.requestsTo ("GET", "/api/me").size() == asked)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
            else
                while (! replyCame)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

            stream.Cancel();
        });

        juce::MemoryBlock body;
        auto connected = stream.Connect();
        replyCame = true;

        if (connected)
            stream.readIntoMemoryBlock (body);

        canceller.join();

        EXPECT_EQ (connected, ! stall.beforeReply);
        EXPECT_TRUE (stream.IsError());
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_FALSE (juce::JSON::parse (body.toString()).isObject());
    }

    // The pool lost the cut connection, not its use: the next request goes through.
    server.clearRules();
    auto options = encoded (server.url ("/api/me"), false, headers);
    options.connections = &pool;
    EXPECT_EQ (readWithStream (options).status, 200);
}

TEST (HttpStream, TheRegistryAndTheProgressCallbackAbandonARequest)
{
    StoreServerFixture server;

    // A registry that was cancelled aborts the streams made afterwards before they send anything.
    StreamRegistry registry;
    registry.cancelAll();
    auto options = encoded (server.url ("/api/me"), false, {});
    options.registry = &registry;

    {
        HttpStream stream (options);
        EXPECT_FALSE (stream.Connect());
        EXPECT_EQ (stream.GetStatusCode(), 0);
    }

    registry.reopen();
    EXPECT_EQ (readWithStream (options).status, 401);

    // A post whose progress callback says no is not answered; the callback saw the body's size.
    juce::MemoryBlock big (3 << 20);
    auto post = encoded (server.url ("/api/me/settings").withPOSTData (big), true, {});
    int total = 0;
    post.sendProgress = [&total] (int, int size) { total = size; return false; };
    HttpStream abandoned (post);
    EXPECT_FALSE (abandoned.Connect());
    EXPECT_EQ (total, (int) big.getSize());
}

TEST (HttpStream, ARequestSentAheadIsWithTheServerWhenSendReturns)
{
    // No pool: the request gets a new connection, the case in which it does not leave at once.
    StoreServerFixture server;
    HttpStream stream (encoded (server.url ("/api/me"), false, {}));
    ASSERT_TRUE (stream.Send());

    // Nothing drives the stream now until Connect, as when its owner reads other replies: the
    // server has the request all the same.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return server.requestsTo ("GET", "/api/me").size() == 1; }));
    ASSERT_TRUE (stream.Connect());
    EXPECT_EQ (stream.GetStatusCode(), 401);
    EXPECT_EQ (server.requestsTo ("GET", "/api/me").size(), 1u);
}

TEST (HttpStream, AGetSentAheadWhoseConnectionClosedUnansweredGoesOutOnceMoreOnANewConnection)
{
    RawHttpServer raw;
    const juce::String page ("{}");
    raw.reply ("/api/me", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n",
               juce::MemoryBlock (page.toRawUTF8(), 2));

    struct Case
    {
        const char* what;
        int unanswered;     // connections the server closes unanswered
        bool sentAhead, post;
        int status, connections;
    };

    const Case cases[] = {
        { "sent ahead: answered on the second connection", 1, true, false, 200, 2 },
        { "sent ahead, closed twice: sent again once only", 2, true, false, 0, 2 },
        { "waited for from the start: the close is the server's answer", 1, false, false, 0, 1 },
        { "a POST is never sent twice", 1, true, true, 0, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        raw.closeUnanswered (c.unanswered);
        const auto before = raw.connectionsTaken();

        auto url = juce::URL (raw.baseUrl() + "/api/me");
        HttpStream stream (encoded (c.post ? url.withPOSTData (page) : url, c.post, {}));

        if (c.sentAhead)
            ASSERT_TRUE (stream.Send());

        const auto connected = stream.Connect();
        EXPECT_EQ (connected, c.status != 0);
        EXPECT_EQ (stream.GetStatusCode(), c.status);
        EXPECT_EQ (raw.connectionsTaken() - before, c.connections);

        if (connected)
            EXPECT_EQ (stream.readEntireStreamAsString(), page);
    }
}
