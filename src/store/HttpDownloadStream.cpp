/*
 * Runs one GET on libcurl's multi interface, driven by the reading thread: Connect, read and
 * ReadAvailable move the transfer by calling Step. Step lets libcurl call ReceiveHeader and
 * ReceiveBody, which collect the headers and append to the buffer at end, while the readers take
 * bytes from start. A full buffer pauses the transfer until the reader has emptied it. Connect
 * comes first and only once; a read before it returns 0.
 */
#include "store/HttpDownloadStream.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace
{
/** curl_global_init, once: libcurl's own set-up is safe to run beside JUCE's since 7.84. */
void initialiseCurl()
{
    static std::once_flag once;
    // The flag is shared by the whole process, so streams made at the same time on several threads
    // still run the set-up once, and each waits until it is done.
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

constexpr int pollStepMs = 100;   // how often a wait looks at the abort test
} // namespace

HttpDownloadStream::HttpDownloadStream (Options optionsToUse)
    : options (std::move (optionsToUse))
{
    initialiseCurl();
    buffer.malloc (bufferSize);

    // Made here, before another thread can hold this stream to cancel it.
    easy = curl_easy_init();
    multi = curl_multi_init();
}

HttpDownloadStream::~HttpDownloadStream()
{
    // The easy handle leaves the multi handle before either is freed. The header list goes last,
    // because libcurl keeps a pointer to it instead of a copy.
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (static_cast<CURLM*> (multi), static_cast<CURL*> (easy));

    if (easy != nullptr)
        curl_easy_cleanup (static_cast<CURL*> (easy));

    if (multi != nullptr)
        curl_multi_cleanup (static_cast<CURLM*> (multi));

    curl_slist_free_all (static_cast<curl_slist*> (headerList));
}

bool HttpDownloadStream::Connect()
{
    jassert (! started);
    started = true;

    auto* handle = static_cast<CURL*> (easy);
    auto* group = static_cast<CURLM*> (multi);

    if (handle == nullptr || group == nullptr)
        return false;

    curl_slist* list = nullptr;

    for (auto& line : juce::StringArray::fromLines (options.headers))
        if (line.trim().isNotEmpty())
            list = curl_slist_append (list, line.trim().toRawUTF8());

    // Kept in the member so that the destructor frees it, also when a later step here fails.
    headerList = list;

    const auto address = options.url.toString (true);
    // libcurl takes whole seconds here: 120000 ms gives 120, while 500 ms would divide down to 0,
    // which switches the limit off, so it is raised to 1.
    const auto stallSeconds = juce::jmax (1L, (long) options.stallTimeoutMs / 1000L);

    curl_easy_setopt (handle, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &HttpDownloadStream::ReceiveBody);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &HttpDownloadStream::ReceiveHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, this);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt (handle, CURLOPT_MAXREDIRS, (long) options.maxRedirects);
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) options.connectionTimeoutMs);
    // Together with the next option: a transfer slower than 100 bytes per second for stallSeconds
    // on end fails with a timeout.
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt (handle, CURLOPT_USERAGENT, "Olvane");

    // A redirect may lead to another web address, never to another kind of source.
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    if (curl_multi_add_handle (group, handle) != CURLM_OK)
        return false;

    // The first body bytes show that the final reply's headers are complete. A reply without a
    // body ends the loop through finished instead.
    while (! finished && Buffered() == 0 && ! ShouldStop())
        Step (pollStepMs);

    long code = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);
    statusCode = (int) code;

    curl_off_t length = -1;

    // libcurl gives -1 for a length the reply did not announce, the same value contentLength
    // starts with.
    if (curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        contentLength = (juce::int64) length;

    return statusCode > 0 && ! cancelled;
}

void HttpDownloadStream::Cancel()
{
    cancelled = true;

    // Safe from any thread while the handle lives; it wakes a wait in curl_multi_poll.
    if (auto* group = static_cast<CURLM*> (multi))
        curl_multi_wakeup (group);
}

bool HttpDownloadStream::ShouldStop() const
{
    // The reading thread runs the callback on each round of a wait, so on a silent connection it
    // is asked about every 100 ms.
    return cancelled || (options.shouldAbort != nullptr && options.shouldAbort());
}

bool HttpDownloadStream::IsError() const noexcept
{
    return cancelled || (finished && result != CURLE_OK);
}

bool HttpDownloadStream::isExhausted()
{
    // Bytes still in the buffer count even after the end or a cancel, so a reader can drain them
    // first.
    return Buffered() == 0 && (finished || cancelled);
}

void HttpDownloadStream::Step (int waitMs)
{
    auto* handle = static_cast<CURL*> (easy);
    auto* group = static_cast<CURLM*> (multi);

    // Room again (this runs only once the buffer was read empty): let libcurl hand over what it
    // held back, which it may do right here.
    if (paused)
    {
        // Cleared before the call, since ReceiveBody may run inside it and set the flag again.
        paused = false;
        curl_easy_pause (handle, CURLPAUSE_CONT);
    }

    auto perform = [&]
    {
        int running = 0, waiting = 0;
        curl_multi_perform (group, &running);

        // The multi interface reports the end of a transfer, and its result, only through this
        // message queue.
        while (auto* message = curl_multi_info_read (group, &waiting))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            {
                finished = true;
                result = (int) message->data.result;
            }
        }
    };

    auto before = end;
    perform();

    // Waiting makes sense only when this pass brought no bytes, the transfer still runs and the
    // buffer has room.
    if (finished || end != before || paused || waitMs <= 0)
        return;

    // Nothing moved: wait for the socket, then take what woke the wait.
    curl_multi_poll (group, nullptr, 0, waitMs, nullptr);
    perform();
}

int HttpDownloadStream::read (void* destination, int numBytes)
{
    auto* out = static_cast<char*> (destination);
    int copied = 0;

    while (copied < numBytes)
    {
        if (Buffered() > 0)
        {
            auto n = juce::jmin ((size_t) (numBytes - copied), Buffered());
            std::memcpy (out + copied, buffer.get() + start, n);
            start += n;
            copied += (int) n;
            position += (juce::int64) n;

            // Starting again at the front gives the next pieces the full buffer without moving any
            // bytes.
            if (start == end)
                start = end = 0;

            continue;
        }

        // Reached only with an empty buffer, so bytes that came before the end or a cancel are
        // still handed out. A count below numBytes means that the body ended, failed or was
        // stopped.
        if (finished || ! started || easy == nullptr || ShouldStop())
            break;

        Step (pollStepMs);
    }

    return copied;
}

int HttpDownloadStream::ReadAvailable (void* destination, int maxBytes, int waitMs)
{
    // Drives the transfer only when nothing is buffered; otherwise the call returns at once with
    // what is there, even if that is less than maxBytes.
    if (Buffered() == 0 && ! finished && started && easy != nullptr && ! ShouldStop())
        Step (waitMs);

    // A negative maxBytes becomes 0 before the cast, which would otherwise turn it into a huge
    // size.
    auto n = juce::jmin ((size_t) juce::jmax (0, maxBytes), Buffered());

    if (n == 0)
        return 0;

    std::memcpy (destination, buffer.get() + start, n);
    start += n;
    position += (juce::int64) n;

    if (start == end)
        start = end = 0;

    return (int) n;
}

size_t HttpDownloadStream::ReceiveBody (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<HttpDownloadStream*> (self);
    auto length = size * count;

    if (stream.cancelled)
        return 0;   // anything but the length given ends the transfer

    if (bufferSize - stream.end < length && stream.start > 0)
    {
        std::memmove (stream.buffer.get(), stream.buffer.get() + stream.start, stream.Buffered());
        stream.end -= stream.start;
        stream.start = 0;
    }

    if (bufferSize - stream.end < length)
    {
        // Nothing of this piece has been copied, and libcurl delivers the whole of it again after
        // the pause. With end at 1040000, for example, 8576 of the 1048576 bytes are free, so a
        // piece of 16384 waits.
        stream.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }

    std::memcpy (stream.buffer.get() + stream.end, data, length);
    stream.end += length;
    return length;
}

size_t HttpDownloadStream::ReceiveHeader (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<HttpDownloadStream*> (self);
    auto length = size * count;
    auto line = juce::String::fromUTF8 (data, (int) length).trimEnd();

    // Each reply of a redirect chain starts with its status line; only the last one's headers count.
    if (line.startsWith ("HTTP/"))
    {
        stream.responseHeaders.clear();
    }
    else if (line.containsChar (':'))
    {
        auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        // A header that comes more than once is joined with commas: values a and b under one name
        // are stored as "a,b".
        auto previous = stream.responseHeaders[key];
        stream.responseHeaders.set (key, previous.isEmpty() ? value : previous + "," + value);
    }

    // Any other count would make libcurl fail the transfer, so lines that are not stored, such as
    // the blank one after the headers, are reported as taken too.
    return length;
}
