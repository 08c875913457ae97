#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

class HttpConnectionPool;
class StreamRegistry;

/** One HTTP request whose reply body is read as a stream, straight from libcurl: every request of
    the store client, from the small JSON pages to the product downloads.

    The request waits on its socket (curl_multi_poll), never a fixed time, so a small reply on a
    fast connection costs what the network costs. With a connection pool the connection stays
    open for the next request to the same server. The reply is received into a fixed buffer of
    1 MiB and the transfer pauses while the buffer is full, so memory stays flat whatever the
    body's size and every byte is copied once in and once out.

    Threads: the stream is used by one thread (its owner); Cancel may be called from any other,
    also while the owner waits in Connect or read, which then return at once. The stream holds no
    lock while it waits. */
class HttpStream : public juce::InputStream
{
public:
    struct Options
    {
        juce::String address;                   ///< the whole address as sent, query included
        juce::String headers;                   ///< extra request header lines, each ending in CR LF

        /** POST: the body is sent, its length announced. Otherwise a GET. */
        bool post = false;
        juce::MemoryBlock body;

        /** Asked while the body is sent with the bytes sent so far; false abandons the request. */
        std::function<bool (int bytesSent, int totalBytes)> sendProgress;

        juce::String userAgent { "Olvane" };
        int connectionTimeoutMs = 30000;        ///< how long connecting may take
        int stallTimeoutMs = 120000;            ///< how long the reply may keep back its bytes

        /** Once the body has begun, how long it may fall silent before the transfer counts as
            cut; 0 leaves it to stallTimeoutMs. Only time spent waiting on the socket counts: a
            reader that is slow to come back, or a full buffer, is no silence of the server. */
        int bodyStallTimeoutMs = 0;
        int maxRedirects = 10;

        /** libcurl's own receive buffer; 0 keeps its default. Big bodies want a big one: fewer
            system calls and fewer hand-overs per megabyte. */
        int receiveBufferBytes = 0;

        std::function<bool()> shouldAbort;      ///< asked while waiting; true ends the wait as a cancel
        HttpConnectionPool* connections = nullptr;  ///< keeps the connection for later requests
        StreamRegistry* registry = nullptr;         ///< joined while the stream lives
    };

    explicit HttpStream (Options options);
    ~HttpStream() override;

    /** Sends the request and waits until the reply's first body bytes arrived or it ended. False
        when no reply came at all (no connection, refused, cancelled, abandoned by the progress
        callback): the status is then 0. */
    bool Connect();

    /** Sends the request without waiting for the reply, so that its owner can do other work
        while the server answers; Connect then waits for the reply. A new connection is made
        first, so the request has reached the server when this returns (unless the connection
        failed: Connect then says so). False when the request could not be set up.

        A GET sent this way whose connection closes before any byte of the reply came is sent
        once more, on a new connection, when Connect waits for its reply. */
    bool Send();

    /** Closes the connection from any thread; a wait in Connect or read ends at once. */
    void Cancel();

    int GetStatusCode() const noexcept                              { return statusCode; }

    /** Every header of the reply (of the last reply of a redirect chain), names without case;
        a header sent more than once has its values joined with ",". */
    const juce::StringPairArray& GetResponseHeaders() const noexcept { return responseHeaders; }

    /** The transfer ended badly: cut off, timed out or cancelled. */
    bool IsError() const noexcept;

    /** Reads the rest of the body into the block (appending); true when the transfer then ended
        as it should, with the whole body: false when it was cut off, fell silent, was cancelled
        or the owner is stopping. */
    bool ReadWhole (juce::MemoryBlock& destination);

    /** Whether the request went out on a connection an earlier request had opened. */
    bool ReusedConnection() const noexcept                          { return reusedConnection; }

    /** The body's announced length (Content-Length); -1 when the reply announced none. */
    juce::int64 getTotalLength() override                           { return contentLength; }
    bool isExhausted() override;
    juce::int64 getPosition() override                              { return position; }
    bool setPosition (juce::int64 newPosition) override             { return newPosition == position; }

    /** Waits until numBytes have arrived or the body ended; returns how many were copied. */
    int read (void* destination, int numBytes) override;

    /** Copies up to maxBytes of what has arrived, waiting at most waitMs when nothing has. A paused
        server then costs its reader that wait, not the whole stall. 0 either way when nothing came:
        isExhausted tells a body that ended from one still on its way. */
    int ReadAvailable (void* destination, int maxBytes, int waitMs);

    static constexpr size_t bufferSize = 1 << 20;

    /** libcurl's global set-up, once per process; safe to call from any thread. */
    static void InitialiseCurl();

private:
    static size_t ReceiveBody (char* data, size_t size, size_t count, void* self);
    static size_t ReceiveHeader (char* data, size_t size, size_t count, void* self);
    static size_t SendBody (char* data, size_t size, size_t count, void* self);
    static int SeekBody (void* self, std::int64_t offset, int origin);

    /** Drives the transfer once, waiting up to waitMs for the socket when nothing moved. */
    void Step (int waitMs);

    /** Drives the transfer until the request has left (or the transfer ended, or is stopped). */
    void SendOut();
    bool RequestLeft() const;

    /** Starts a GET sent ahead once more on a new connection, when its own was closed before any
        byte of the reply came; false (and nothing done) otherwise. */
    bool SendAgainOnFreshConnection();
    bool ShouldStop() const;
    size_t Buffered() const noexcept                                { return end - start; }
    size_t Take (void* destination, size_t maxBytes);

    Options options;
    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;

    juce::HeapBlock<char> buffer;
    size_t start = 0, end = 0, sent = 0;
    bool paused = false, finished = false, started = false, sentAlready = false, reusedConnection = false;
    bool bodyBegun = false;
    bool replyBegun = false;                // a byte of the reply (its status line) came
    bool sentAhead = false, sentAgain = false;
    std::uint32_t lastBodyActivityMs = 0;   // when the body last moved, or listening resumed
    int result = 0;
    std::atomic<bool> cancelled { false };

    int statusCode = 0;
    juce::int64 contentLength = -1, position = 0;
    juce::StringPairArray responseHeaders;

    JUCE_DECLARE_NON_COPYABLE (HttpStream)
};
