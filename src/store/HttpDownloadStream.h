#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** One HTTP GET whose body is read as a stream, straight from libcurl: the product, image and
    sound downloads.

    JUCE's web stream (libcurl underneath on Linux) keeps the received bytes in a block that grows
    by each piece libcurl hands over and moves its remaining bytes to the front on every read; for
    a file of hundreds of megabytes arriving over a fast connection that costs several times the
    transfer itself. This stream receives into a fixed buffer of 1 MiB and pauses the transfer
    while the buffer is full, so memory stays flat whatever the file's size and every byte is
    copied once in and once out.

    The stream is used by one thread; Cancel may be called from any other while that thread waits
    in Connect or read, which then return at once. */
class HttpDownloadStream : public juce::InputStream
{
public:
    struct Options
    {
        juce::URL url;
        juce::String headers;                   ///< extra request header lines, each ending in CR LF
        int connectionTimeoutMs = 30000;        ///< how long connecting may take
        int stallTimeoutMs = 120000;            ///< how long the reply may keep back its bytes
        int maxRedirects = 10;
        std::function<bool()> shouldAbort;      ///< asked while waiting; true ends the wait as a cancel
    };

    explicit HttpDownloadStream (Options options);
    ~HttpDownloadStream() override;

    /** Sends the request and waits until the reply's first body bytes arrived or it ended. False
        when no reply came at all (no connection, refused, cancelled): the status is then 0. */
    bool Connect();

    /** Closes the connection from any thread; a wait in Connect or read ends at once. */
    void Cancel();

    int GetStatusCode() const noexcept                              { return statusCode; }
    const juce::StringPairArray& GetResponseHeaders() const noexcept { return responseHeaders; }

    /** The transfer ended badly: cut off, timed out or cancelled. */
    bool IsError() const noexcept;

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

private:
    static size_t ReceiveBody (char* data, size_t size, size_t count, void* self);
    static size_t ReceiveHeader (char* data, size_t size, size_t count, void* self);

    /** Drives the transfer once, waiting up to waitMs for the socket when nothing moved. */
    void Step (int waitMs);
    bool ShouldStop() const;
    size_t Buffered() const noexcept                                { return end - start; }

    Options options;
    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;

    juce::HeapBlock<char> buffer;
    size_t start = 0, end = 0;
    bool paused = false, finished = false, started = false;
    int result = 0;
    std::atomic<bool> cancelled { false };

    int statusCode = 0;
    juce::int64 contentLength = -1, position = 0;
    juce::StringPairArray responseHeaders;

    JUCE_DECLARE_NON_COPYABLE (HttpDownloadStream)
};
