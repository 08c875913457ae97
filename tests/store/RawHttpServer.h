#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

namespace olvane::test
{
/** A loopback server that answers each path with fixed raw bytes and then closes the connection:
    for the broken replies the store stand-in never sends (a body shorter than its announced length,
    a reply without any length), and connections closed with the request unanswered. Unknown paths
    get a 404. */
class RawHttpServer : private juce::Thread
{
public:
    RawHttpServer() : juce::Thread ("Raw HTTP server")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~RawHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    /** The bytes sent for requests to a path (the query is ignored). */
    void reply (const juce::String& path, const juce::String& head, const juce::MemoryBlock& body)
    {
        juce::MemoryBlock bytes (head.toRawUTF8(), head.getNumBytesAsUTF8());
        bytes.append (body.getData(), body.getSize());
        std::lock_guard<std::mutex> guard (lock);
        replies[path] = bytes;
    }

    /** The next connections read their request and close without a byte of reply. */
    void closeUnanswered (int connections)      { unansweredLeft = connections; }

    /** How many connections were taken so far. */
    int connectionsTaken() const                { return taken; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                continue;

            juce::MemoryBlock request;
            char buffer[4096];

            while (! request.toString().contains ("\r\n\r\n"))
            {
                if (connection->waitUntilReady (true, 5000) != 1)
                    break;

                auto numRead = connection->read (buffer, (int) sizeof (buffer), false);

                if (numRead <= 0)
                    break;

                request.append (buffer, (size_t) numRead);
            }

            ++taken;

            if (unansweredLeft > 0)
            {
                --unansweredLeft;
                connection->close();
                continue;
            }

            auto path = request.toString().upToFirstOccurrenceOf ("\r\n", false, false)
                                          .fromFirstOccurrenceOf (" ", false, false)
                                          .upToFirstOccurrenceOf (" ", false, false)
                                          .upToFirstOccurrenceOf ("?", false, false);
            juce::MemoryBlock answer;

            {
                std::lock_guard<std::mutex> guard (lock);
                auto found = replies.find (path);

                if (found != replies.end())
                    answer = found->second;
            }

            if (answer.isEmpty())
            {
                const juce::String notFound ("HTTP/1.1 404 Not Found\r\nServer: raw\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                answer.append (notFound.toRawUTF8(), notFound.getNumBytesAsUTF8());
            }

            // One send may take only part of a large reply. A client that refused the reply may
            // have closed its end already: the send says so instead of raising SIGPIPE, which
            // would end the whole test program.
            for (size_t sent = 0; sent < answer.getSize() && ! threadShouldExit();)
            {
                auto n = ::send (connection->getRawSocketHandle(), static_cast<const char*> (answer.getData()) + sent,
                                 answer.getSize() - sent, MSG_NOSIGNAL);

                if (n > 0)
                    sent += (size_t) n;
                else if ((errno != EAGAIN && errno != EWOULDBLOCK) || connection->waitUntilReady (false, 1000) < 0)
                    break;   // the client went away
            }

            // Ends the reply, then lets the client read all of it before the socket goes: closing
            // at once could reset the connection under bytes still on their way.
            ::shutdown (connection->getRawSocketHandle(), SHUT_WR);

            for (int waited = 0; waited < 5000 && ! threadShouldExit(); waited += 100)
                if (connection->waitUntilReady (true, 100) == 1 && connection->read (buffer, (int) sizeof (buffer), false) <= 0)
                    break;

            connection->close();
        }
    }

    juce::StreamingSocket listener;
    std::mutex lock;
    std::map<juce::String, juce::MemoryBlock> replies;
    std::atomic<int> unansweredLeft { 0 }, taken { 0 };
};

} // namespace olvane::test
