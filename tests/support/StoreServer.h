#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace olvane::test
{
/** One request the store stand-in received, as its request log gives it back. */
struct StoreRequest
{
    juce::String method;
    juce::String path;      // decoded, as routed
    juce::String target;    // path and query exactly as sent
    juce::String query;     // the query exactly as sent, without "?"
    std::vector<std::pair<juce::String, juce::String>> headers;     // sorted by name
    juce::MemoryBlock body;

    /** The first value of a header, the name compared without case; empty when absent. */
    juce::String header (const juce::String& name) const;

    /** Every value of a header, in the order they came. */
    juce::StringArray headerValues (const juce::String& name) const;

    juce::String bodyText() const { return body.toString(); }
};

/** Runs the store stand-in (the olvane-store-server program) as a child process on a free loopback
    port while it lives, with the demo store or chosen data, and drives its control interface.
    The server's own errors go to the test's standard error; a server that ends badly (a sanitizer
    report, say) fails the running test. Control calls that fail throw std::runtime_error. */
class StoreServerFixture
{
public:
    struct Options
    {
        juce::File dataFolder;          // none: the demo store
        int syntheticProducts = 0;      // generated products added to the catalog
        int pageSize = 0;               // 0: the data folder's own
    };

    /** Starts the server with the demo store; throws std::runtime_error when it does not come up. */
    StoreServerFixture();
    explicit StoreServerFixture (const Options&);
    ~StoreServerFixture();

    /** The demo store the build makes: resources/demo-store with real stand-in installers. */
    static juce::File demoStoreFolder();
    static inline const juce::String demoEmail { "demo@vaskel.audio" }, demoPassword { "demo-password" };

    int port() const { return serverPort; }

    /** "http://127.0.0.1:<port>", the base address the store client is pointed at. */
    juce::String baseUrl() const;
    juce::URL url (const juce::String& pathAndQuery) const { return juce::URL (baseUrl() + pathAndQuery); }

    /** "Basic " + the client code the login of the loaded data set must carry. */
    juce::String basicAuthorization() const;

    /** The login body exactly as the store client builds it, with the loaded data set's client. */
    juce::MemoryBlock loginForm (const juce::String& email, const juce::String& password,
                                 const juce::String& machineName = "TESTPC") const;

    /** Signs in through the real login request; the access token, or empty when refused. */
    juce::String signIn (const juce::String& email = demoEmail, const juce::String& password = demoPassword);

    //==============================================================================
    /** Replaces the data set (every session ends). */
    void loadData (const juce::File& folder, int pageSize = 0, int syntheticProducts = 0);

    /** Forces a status on requests whose method ("" or "*" for any) and path match; "*" in the
        pattern stands for any run of characters. times: how many requests, 0 for all. Returns the
        rule's id. An empty body gives {"message": "Forced status N."}. */
    int forceStatus (const juce::String& method, const juce::String& pathPattern, int status,
                     int times = 0, const juce::String& body = {});

    /** Delays matching requests, which then are answered as usual. */
    int forceDelay (const juce::String& method, const juce::String& pathPattern, int delayMs, int times = 0);

    /** Matching replies send the first half of their body, then pause this long before the rest. */
    int pauseBody (const juce::String& method, const juce::String& pathPattern, int pauseMs, int times = 0);

    void clearRules();

    /** Off: Range requests are answered 200 with the whole file. */
    void setRangeSupport (bool enabled);

    /** Product downloads close the connection after this many body bytes; times as above. A
        negative count turns the cut off. */
    void cutDownloadsAfter (juce::int64 bytes, int times = 0);

    /** Product downloads pause this long after this many body bytes, then go on; times as above.
        A negative count turns the pause off. */
    void stallDownloadsAfter (juce::int64 bytes, int milliseconds, int times = 0);

    /** Ends the pauses of stallDownloadsAfter under way now: a test holds a download with a long
        pause until it has seen what it waits for. */
    void endStalls();

    /** How many pauses of stallDownloadsAfter have begun: a request in the log may not have reached
        its pause yet, and a pause ended before it began holds its download for the whole time. */
    int stalledDownloads() const;

    /** Downloads of products named by a later prepare request answer 202 this many times first. */
    void setPrepareReplies (int count);

    /** No rules, ranges on, no cut, no stall, no 202 replies, an empty request log. */
    void reset();

    /** The store requests received so far, oldest first (control requests are not recorded). */
    std::vector<StoreRequest> requests() const;

    /** Those with this method and decoded path. */
    std::vector<StoreRequest> requestsTo (const juce::String& method, const juce::String& path) const;

    void clearRequests();

    /** Sends one control request ("GET" or "POST", a path below "/__control/") and returns the
        parsed reply; for anything the helpers above do not cover. */
    juce::var control (const juce::String& method, const juce::String& path, const juce::var& body = {}) const;

private:
    struct Child;
    std::unique_ptr<Child> child;
    int serverPort = 0;
    juce::String clientId, clientSecret;

    void readClient (const juce::File& dataFolder);

    JUCE_DECLARE_NON_COPYABLE (StoreServerFixture)
};

} // namespace olvane::test
