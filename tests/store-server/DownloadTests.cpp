// Product downloads: types, lengths, ranges, and the download faults tests can ask for.
#include "StoreHttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace olvane::test;

namespace
{
// The range, cut, stall and shutdown tests all work on this one file.
const std::string installer = "/api/products/6649/builds/latest/download?api_version=9";
// This is 1.5 * 1024 * 1024 bytes, so the cuts and pauses set at 100000 bytes fall well inside the
// body.
const std::size_t installerSize = 1572864;

// Sends one ranged request and hands back the body, with the status in an out parameter and
// Content-Range when asked for. The Content-Length check in here runs on each reply, so it also
// covers the 416 and the plain 200 answers.
std::string withRange (const StoreHttp& http, const juce::String& token, const std::string& target, const std::string& range,
                       int& status, std::string* contentRange = nullptr)
{
    auto reply = http.get (target, token, { { "Range", range } });
    status = reply.status;

    if (contentRange != nullptr)
        *contentRange = reply.header ("Content-Range");

    EXPECT_EQ (reply.header ("Content-Length"), std::to_string (reply.body.size()));
    return reply.body;
}
} // namespace

TEST (StoreDownloads, FilesComeWithExactTypesLengthsAndNames)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();

    struct Case { const char* id; const char* build; const char* type; const char* name; };
    const Case cases[] = {
        { "6649", "latest", "application/x-dosexec", "OlvaneSetup-1.0.24.exe" },   // reached through the owned 6647
        { "6648", "24", "application/x-xar", "Olvane-1.0.24.pkg" },
        { "2002", "1", "application/zip", "GlasswingSpaces.zip" },
        { "1001", "latest", "application/octet-stream", "GlasswingReverb.vaskelplugin" },   // part of the owned 5001
        { "3101", "latest", "application/x-dosexec", "GlasswingReverbSetup.exe" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto reply = http.get (std::string ("/api/products/") + c.id + "/builds/" + c.build + "/download?api_version=9", token);
        EXPECT_EQ (reply.status, 200);
        EXPECT_EQ (reply.header ("Content-Type"), c.type);
        EXPECT_EQ (reply.header ("Content-Length"), std::to_string (reply.body.size()));
        EXPECT_EQ (reply.header ("Content-Disposition"), std::string ("attachment; filename=\"") + c.name + "\"");
        EXPECT_GT (reply.body.size(), 0u);
    }

    // The account is signed in, so a refusal here is about the product: 403 for one that exists
    // but is not owned, 404 where there is no file to send.
    EXPECT_EQ (http.get ("/api/products/1101/builds/latest/download?api_version=9", token).status, 403);  // not owned
    EXPECT_EQ (http.get ("/api/products/1001/builds/6/download?api_version=9", token).status, 404);       // no such build
    EXPECT_EQ (http.get ("/api/products/4001/builds/latest/download?api_version=9", token).status, 404);  // bundles have no file
}

TEST (StoreDownloads, RangesAnswerWithTheRightBytes)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    const auto whole = http.get (installer, token).body;
    // Stops the test on a wrong size, because the expected offsets below are computed from
    // installerSize and substr throws when its start lies past the end.
    ASSERT_EQ (whole.size(), installerSize);

    const auto size = std::to_string (installerSize);
    // Both ends are inclusive, as in the HTTP header: 0 to 99 is 100 bytes, and the last 500 bytes
    // run from 1572364 to 1572863.
    struct Case { std::string range; int status; std::size_t from, to; };
    const Case cases[] = {
        { "bytes=0-99", 206, 0, 99 },
        { "bytes=1000-" + size, 206, 1000, installerSize - 1 },      // as the client resumes: up to the size itself
        { "bytes=1000-", 206, 1000, installerSize - 1 },
        { "bytes=-500", 206, installerSize - 500, installerSize - 1 },
        { "bytes=" + std::to_string (installerSize - 1) + "-", 206, installerSize - 1, installerSize - 1 },
        { "bytes=" + size + "-", 416, 0, 0 },
        { "bytes=0-1,5-6", 200, 0, installerSize - 1 },     // several ranges: the whole file
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        int status = 0;
        std::string contentRange;
        auto body = withRange (http, token, installer, c.range, status, &contentRange);
        EXPECT_EQ (status, c.status);

        // A range that starts at the size has no bytes to give, so from and to are unused and only
        // the full size is reported, after a star.
        if (c.status == 416)
        {
            EXPECT_EQ (contentRange, "bytes */" + size);
            continue;
        }

        EXPECT_TRUE (body == whole.substr (c.from, c.to - c.from + 1));
        // Only a 206 names a range; for the 200 row the header must be empty.
        EXPECT_EQ (contentRange, c.status == 206 ? "bytes " + std::to_string (c.from) + "-" + std::to_string (c.to) + "/" + size : "");
    }

    // With ranges off, the resume request from the table gets 200 and all the bytes, so a client
    // has to look at the status before it appends them.
    server.setRangeSupport (false);
    int status = 0;
    EXPECT_TRUE (withRange (http, token, installer, "bytes=1000-" + size, status) == whole);
    EXPECT_EQ (status, 200);
}

TEST (StoreDownloads, CutDownloadsCloseTheConnectionMidway)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    const auto whole = http.get (installer, token).body;

    // The first number is how many body bytes go out before the cut, the second how many downloads
    // are cut.
    server.cutDownloadsAfter (100000, 1);

    // A raw read shows the announced length and the bytes that came before the cut.
    httplib::Client client ("127.0.0.1", server.port());
    std::string received, announced;
    auto result = client.Get (installer, { { "Authorization", "Bearer " + token.toStdString() } },
                              [&] (const httplib::Response& response) { announced = response.get_header_value ("Content-Length"); return true; },
                              [&] (const char* data, size_t length) { received.append (data, length); return true; });

    // The result is an error because the body ended short of the announced length, yet the content
    // callback has already stored what arrived.
    EXPECT_FALSE (result);
    EXPECT_EQ (announced, std::to_string (installerSize));
    EXPECT_EQ (received.size(), 100000u);
    EXPECT_TRUE (received == whole.substr (0, 100000));

    // Used up: the next download is whole, and a resumed one gives the rest.
    EXPECT_EQ (http.get (installer, token).body.size(), installerSize);
    int status = 0;
    // The two parts join without overlap: 100000 bytes held plus 1472864 fetched make 1572864. The
    // range starts at the count already received, since offsets begin at 0.
    EXPECT_TRUE (received + withRange (http, token, installer, "bytes=100000-" + std::to_string (installerSize), status) == whole);
    EXPECT_EQ (status, 206);

    server.cutDownloadsAfter (0);
    // Cutting at 0 bytes without a count fails both downloads in a row with status 0, no HTTP code
    // at all, and lasts until -1 turns it off.
    EXPECT_EQ (http.get (installer, token).status, 0);
    EXPECT_EQ (http.get (installer, token).status, 0);
    server.cutDownloadsAfter (-1);
    EXPECT_EQ (http.get (installer, token).status, 200);
}

TEST (StoreDownloads, PreparedProductsAnswerStillPreparingAsOftenAsAsked)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    auto download = [&] (const char* id) { return http.get (std::string ("/api/products/") + id + "/builds/latest/download?api_version=9", token).status; };

    // The count is kept for each prepared product on its own: 1001 gives 202, 202, 200, and the
    // request for 1002 in between does not use up its replies.
    server.setPrepareReplies (2);
    EXPECT_EQ (download ("1001"), 200);     // not prepared: no waiting

    auto prepared = http.get ("/api/products/1001,1002/prepare?api_version=9", token);
    EXPECT_EQ (prepared.status, 200);

    EXPECT_EQ (download ("1001"), 202);
    EXPECT_EQ (download ("1002"), 202);
    EXPECT_EQ (download ("1001"), 202);
    EXPECT_EQ (download ("1001"), 200);
    EXPECT_EQ (download ("1002"), 202);
    EXPECT_EQ (download ("1002"), 200);
    EXPECT_EQ (download ("1003"), 200);

    // 1101 is not owned, and one such id refuses the whole list, so 1001 has to download at once
    // afterwards.
    EXPECT_EQ (http.get ("/api/products/1001,1101/prepare?api_version=9", token).status, 403);
    EXPECT_EQ (download ("1001"), 200);     // a refused prepare prepares nothing
}

TEST (StoreDownloads, StalledDownloadsPauseMidwayAndGoOn)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();
    const auto whole = http.get (installer, token).body;

    server.stallDownloadsAfter (100000, 300, 1);

    // The first 100000 bytes come at once, the rest only after the pause.
    httplib::Client client ("127.0.0.1", server.port());
    std::string received;
    std::size_t atPause = 0;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration pause {};
    auto last = start;

    auto result = client.Get (installer, { { "Authorization", "Bearer " + token.toStdString() } },
                              [&] (const char* data, size_t length)
                              {
                                  auto now = std::chrono::steady_clock::now();

                                  // Keeps the longest gap between arrivals. atPause is taken
                                  // before the new chunk is appended, so it is the number of bytes
                                  // held while that gap lasted.
                                  if (now - last > pause)
                                  {
                                      pause = now - last;
                                      atPause = received.size();
                                  }

                                  last = now;
                                  received.append (data, length);
                                  return true;
                              });

    EXPECT_TRUE (result);
    EXPECT_TRUE (received == whole);
    EXPECT_EQ (atPause, 100000u);
    // The bound is below the 300 ms asked for because the gap is measured between arrivals, and a
    // chunk handled late shortens it.
    EXPECT_GE (pause, std::chrono::milliseconds (250));

    // A client that goes away ends a long pause early.
    server.stallDownloadsAfter (0, 60000);
    auto before = std::chrono::steady_clock::now();
    httplib::Client impatient ("127.0.0.1", server.port());
    // The timeout is 0 s plus 200000 microseconds, so this client gives up after 0.2 s of a 60 s
    // pause.
    impatient.set_read_timeout (0, 200000);
    EXPECT_FALSE (impatient.Get (installer, { { "Authorization", "Bearer " + token.toStdString() } }));
    server.stallDownloadsAfter (-1, 0);
    EXPECT_EQ (http.get (installer, token).body.size(), installerSize);
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (20));
}

TEST (StoreDownloads, AServerStoppingWhileItSendsAFileEndsTheDownloadRatherThanWaitForIt)
{
    // A client that still holds its download open when the test is over (a program torn down
    // after the stand-in) must not keep the stand-in from ending: it is killed after 20 s, and
    // its fixture reports that as a failure.
    auto server = std::make_unique<StoreServerFixture>();
    // Port and token are copied out first, because the reader thread must not reach into the
    // server while it is being destroyed.
    const auto port = server->port();
    const auto token = server->signIn().toStdString();
    server->stallDownloadsAfter (100000, 120000);

    std::atomic<bool> ended { false };
    std::thread reader ([&]
    {
        httplib::Client client ("127.0.0.1", port);
        // Longer than the 120 s pause, so the client does not end the download by timing out
        // first.
        client.set_read_timeout (180, 0);
        client.Get (installer, { { "Authorization", "Bearer " + token } }, [] (const char*, size_t) { return true; });
        ended = true;
    });

    // Waits for the pause to begin, for about 60 s at the least before giving up (12000 steps of 5
    // ms).
    for (int i = 0; i < 12000 && server->stalledDownloads() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // Read before reset, which leaves the pointer null, and checked only after the join: an
    // assertion that returned early would destroy a joinable thread and terminate the program.
    const bool held = server->stalledDownloads() > 0;
    server.reset();   // fails the test when the stand-in had to be killed
    reader.join();
    EXPECT_TRUE (held) << "the download never reached its pause";
    EXPECT_TRUE (ended.load());
}

TEST (StoreDownloads, APauseIsToldOnceItHoldsItsBodyAndEndsWhenAsked)
{
    StoreServerFixture server;
    StoreHttp http (server);
    auto token = server.signIn();

    // The request waits a little before its reply begins: it is in the log, its pause not begun.
    server.forceDelay ("GET", "/api/products/6649/builds/*", 200, 1);
    server.stallDownloadsAfter (0, 60000, 1);
    EXPECT_EQ (server.stalledDownloads(), 0);

    std::string received;
    std::thread reader ([&] { received = http.get (installer, token).body; });

    // Polls every 5 ms for up to 20 s, then asks the condition once more, so a change right at the
    // deadline still counts.
    auto waitFor = [] (auto condition)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (! condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        return condition();
    };

    EXPECT_TRUE (waitFor ([&] { return server.stalledDownloads() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    // Unlike a cut, ending the pause lets the whole body through. The reader's string is looked at
    // only after the join, when no other thread writes to it.
    server.endStalls();
    reader.join();
    EXPECT_EQ (received.size(), installerSize);
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (20));
}
