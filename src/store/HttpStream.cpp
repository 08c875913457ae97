#include "store/HttpStream.h"

#include "store/HttpConnectionPool.h"
#include "store/StreamRegistry.h"

#include <curl/curl.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

static_assert (std::is_same_v<curl_off_t, std::int64_t>, "SeekBody is libcurl's seek callback");

namespace
{
constexpr int pollStepMs = 100;   // how often a wait looks at the abort test
} // namespace

void HttpStream::InitialiseCurl()
{
    // libcurl's own set-up is safe to run beside JUCE's since 7.84.
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

HttpStream::HttpStream (Options optionsToUse)
    : options (std::move (optionsToUse))
{
    InitialiseCurl();
    buffer.malloc (bufferSize);

    // Made here, before another thread can hold this stream to cancel it.
    easy = curl_easy_init();
    multi = curl_multi_init();

    if (options.registry != nullptr)
        options.registry->add (*this);
}

HttpStream::~HttpStream()
{
    // Out of the registry first, so that no other thread reaches the handles while they go.
    if (options.registry != nullptr)
        options.registry->remove (*this);

    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (static_cast<CURLM*> (multi), static_cast<CURL*> (easy));

    if (easy != nullptr)
        curl_easy_cleanup (static_cast<CURL*> (easy));

    if (multi != nullptr)
        curl_multi_cleanup (static_cast<CURLM*> (multi));

    curl_slist_free_all (static_cast<curl_slist*> (headerList));
}

bool HttpStream::Send()
{
    jassert (! started);
    started = true;

    auto* handle = static_cast<CURL*> (easy);
    auto* group = static_cast<CURLM*> (multi);

    if (handle == nullptr || group == nullptr || ShouldStop())
        return false;

    curl_slist* list = nullptr;

    for (auto& line : juce::StringArray::fromLines (options.headers))
        if (line.trim().isNotEmpty())
            list = curl_slist_append (list, line.trim().toRawUTF8());

    headerList = list;

    const auto stallSeconds = juce::jmax (1L, (long) options.stallTimeoutMs / 1000L);

    curl_easy_setopt (handle, CURLOPT_URL, options.address.toRawUTF8());
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &HttpStream::ReceiveBody);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &HttpStream::ReceiveHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt (handle, CURLOPT_MAXREDIRS, (long) options.maxRedirects);
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) options.connectionTimeoutMs);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt (handle, CURLOPT_USERAGENT, options.userAgent.toRawUTF8());

    if (options.receiveBufferBytes > 0)
        curl_easy_setopt (handle, CURLOPT_BUFFERSIZE, (long) options.receiveBufferBytes);

    if (options.connections != nullptr && options.connections->GetShareHandle() != nullptr)
        curl_easy_setopt (handle, CURLOPT_SHARE, options.connections->GetShareHandle());

    if (options.post)
    {
        // Read from the body rather than handed over whole, so that the progress callback sees
        // it leave; rewound when libcurl sends it again (a kept connection the server had closed).
        curl_easy_setopt (handle, CURLOPT_POST, 1L);
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) options.body.getSize());
        curl_easy_setopt (handle, CURLOPT_READFUNCTION, &HttpStream::SendBody);
        curl_easy_setopt (handle, CURLOPT_READDATA, this);
        curl_easy_setopt (handle, CURLOPT_SEEKFUNCTION, &HttpStream::SeekBody);
        curl_easy_setopt (handle, CURLOPT_SEEKDATA, this);
    }

    // A redirect may lead to another web address, never to another kind of source.
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    if (curl_multi_add_handle (group, handle) != CURLM_OK)
        return false;

    sentAlready = true;
    SendOut();
    return true;
}

void HttpStream::SendOut()
{
    // On a kept connection the request leaves at once. A new one is first made (and, over HTTPS,
    // its handshake done): that is waited for here, so that the request is with the server when
    // this returns. A request sent ahead may wait there longer than a server keeps a connection
    // that carries no request (a few seconds idle, for many), and one it closed meanwhile would
    // take the request unanswered.
    Step (0);

    while (! finished && ! RequestLeft() && ! ShouldStop())
        Step (pollStepMs);
}

bool HttpStream::RequestLeft() const
{
    long bytes = 0;
    return curl_easy_getinfo (static_cast<CURL*> (easy), CURLINFO_REQUEST_SIZE, &bytes) == CURLE_OK && bytes > 0;
}

bool HttpStream::SendAgainOnFreshConnection()
{
    // Only a GET sent ahead, and once: its connection was open for a while before its owner came
    // back for the reply, and a server that closed it then (its idle timeout meeting the request)
    // never acted on the request. Sending a GET again is safe; a POST is never repeated. A
    // connection closed before any byte of the reply is the only case: what had begun is the
    // server's answer, however cut.
    const auto code = (CURLcode) result;

    if (! sentAhead || sentAgain || options.post || ! finished || replyBegun || ShouldStop()
        || (code != CURLE_GOT_NOTHING && code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR))
        return false;

    auto* handle = static_cast<CURL*> (easy);
    auto* group = static_cast<CURLM*> (multi);
    sentAgain = true;

    curl_multi_remove_handle (group, handle);
    curl_easy_setopt (handle, CURLOPT_FRESH_CONNECT, 1L);
    finished = false;
    result = 0;
    bodyBegun = false;
    responseHeaders.clear();

    if (curl_multi_add_handle (group, handle) != CURLM_OK)
    {
        finished = true;
        result = (int) CURLE_FAILED_INIT;
        return false;
    }

    SendOut();
    return true;
}

bool HttpStream::Connect()
{
    // Sent by its owner before: the request went ahead while the owner did other work.
    sentAhead = sentAlready;

    if (! sentAlready && ! Send())
        return false;

    auto* handle = static_cast<CURL*> (easy);
    auto reported = std::numeric_limits<size_t>::max();

    for (;;)
    {
        while (! finished && Buffered() == 0 && ! ShouldStop())
        {
            Step (pollStepMs);

            if (options.post && options.sendProgress != nullptr && sent != reported)
            {
                reported = sent;

                if (! options.sendProgress ((int) sent, (int) options.body.getSize()))
                {
                    Cancel();
                    break;
                }
            }
        }

        if (! SendAgainOnFreshConnection())
            break;
    }

    long code = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);
    statusCode = cancelled ? 0 : (int) code;

    curl_off_t length = -1;

    if (curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        contentLength = (juce::int64) length;

    long connects = 0;

    if (curl_easy_getinfo (handle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        reusedConnection = statusCode > 0 && connects == 0;

    return statusCode > 0;
}

void HttpStream::Cancel()
{
    cancelled = true;

    // Safe from any thread while the handle lives; it wakes a wait in curl_multi_poll.
    if (auto* group = static_cast<CURLM*> (multi))
        curl_multi_wakeup (group);
}

bool HttpStream::ShouldStop() const
{
    return cancelled || (options.shouldAbort != nullptr && options.shouldAbort());
}

bool HttpStream::IsError() const noexcept
{
    return cancelled || (finished && result != CURLE_OK);
}

bool HttpStream::isExhausted()
{
    return Buffered() == 0 && (finished || cancelled);
}

void HttpStream::Step (int waitMs)
{
    auto* handle = static_cast<CURL*> (easy);
    auto* group = static_cast<CURLM*> (multi);

    // Room again (this runs only once the buffer was read empty): let libcurl hand over what it
    // held back, which it may do right here. The body's silence counts from here again: while it
    // was paused the server was not asked for more.
    if (paused)
    {
        paused = false;
        lastBodyActivityMs = juce::Time::getMillisecondCounter();
        curl_easy_pause (handle, CURLPAUSE_CONT);
    }

    auto perform = [&]
    {
        int running = 0, waiting = 0;
        curl_multi_perform (group, &running);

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

    if (finished || end != before || paused || waitMs <= 0)
        return;

    // Nothing moved: wait for the socket (or libcurl's own next deadline, or a cancel), then take
    // what woke the wait.
    curl_multi_poll (group, nullptr, 0, waitMs, nullptr);
    perform();

    // A body that began and then fell silent holds its reader no longer than its own bound: the
    // server is gone or stuck, which a slow first byte (a server thinking) is not.
    if (! finished && ! paused && end == before && bodyBegun && options.bodyStallTimeoutMs > 0
        && juce::Time::getMillisecondCounter() - lastBodyActivityMs >= (std::uint32_t) options.bodyStallTimeoutMs)
    {
        finished = true;
        result = (int) CURLE_OPERATION_TIMEDOUT;
    }
}

size_t HttpStream::Take (void* destination, size_t maxBytes)
{
    auto n = juce::jmin (maxBytes, Buffered());
    std::memcpy (destination, buffer.get() + start, n);
    start += n;
    position += (juce::int64) n;

    if (start == end)
        start = end = 0;

    return n;
}

int HttpStream::read (void* destination, int numBytes)
{
    auto* out = static_cast<char*> (destination);
    int copied = 0;

    while (copied < numBytes)
    {
        if (Buffered() > 0)
        {
            copied += (int) Take (out + copied, (size_t) (numBytes - copied));
            continue;
        }

        if (finished || ! started || easy == nullptr || ShouldStop())
            break;

        Step (pollStepMs);
    }

    return copied;
}

bool HttpStream::ReadWhole (juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream out (destination, true);

    for (;;)
    {
        if (const auto n = Buffered(); n > 0)
        {
            out.write (buffer.get() + start, n);
            position += (juce::int64) n;
            start = end = 0;
            continue;
        }

        if (finished || ! started || easy == nullptr || ShouldStop())
            break;

        Step (pollStepMs);
    }

    out.flush();
    return finished && result == CURLE_OK && ! cancelled;
}

int HttpStream::ReadAvailable (void* destination, int maxBytes, int waitMs)
{
    if (Buffered() == 0 && ! finished && started && easy != nullptr && ! ShouldStop())
        Step (waitMs);

    return (int) Take (destination, (size_t) juce::jmax (0, maxBytes));
}

size_t HttpStream::ReceiveBody (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<HttpStream*> (self);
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
        stream.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }

    std::memcpy (stream.buffer.get() + stream.end, data, length);
    stream.end += length;
    stream.bodyBegun = true;
    stream.lastBodyActivityMs = juce::Time::getMillisecondCounter();
    return length;
}

size_t HttpStream::ReceiveHeader (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<HttpStream*> (self);
    auto length = size * count;
    auto line = juce::String::fromUTF8 (data, (int) length).trimEnd();
    stream.replyBegun = true;

    // Each reply of a redirect chain (and an interim 100 Continue) starts with its status line;
    // only the last one's headers count.
    if (line.startsWith ("HTTP/"))
    {
        stream.responseHeaders.clear();
    }
    else if (line.containsChar (':'))
    {
        auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        auto previous = stream.responseHeaders[key];
        stream.responseHeaders.set (key, previous.isEmpty() ? value : previous + "," + value);
    }

    return length;
}

size_t HttpStream::SendBody (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<HttpStream*> (self);

    if (stream.cancelled)
        return CURL_READFUNC_ABORT;

    auto n = juce::jmin (size * count, stream.options.body.getSize() - stream.sent);
    std::memcpy (data, static_cast<const char*> (stream.options.body.getData()) + stream.sent, n);
    stream.sent += n;
    return n;
}

int HttpStream::SeekBody (void* self, std::int64_t offset, int origin)
{
    auto& stream = *static_cast<HttpStream*> (self);

    if (origin != SEEK_SET || offset < 0 || (size_t) offset > stream.options.body.getSize())
        return CURL_SEEKFUNC_CANTSEEK;

    stream.sent = (size_t) offset;
    return CURL_SEEKFUNC_OK;
}
