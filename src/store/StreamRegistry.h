#pragma once

#include <mutex>
#include <set>

class HttpStream;

/** Every request stream the store client has open, so that shutting the client down can abort
    them from another thread instead of waiting for a server that does not answer.

    Threads: any thread; the registry's own mutex guards its set and flag. A stream joins when it
    is made and leaves first thing when it goes, so cancelAll never reaches a stream being torn
    down. Cancelling only wakes the stream's owner (HttpStream::Cancel is safe from any thread);
    nothing here waits on the network. */
class StreamRegistry
{
public:
    /** Aborts every open stream, and every stream made from now on. */
    void cancelAll();

    /** Allows streams again after cancelAll. */
    void reopen();

private:
    friend class HttpStream;

    void add (HttpStream& stream);
    void remove (HttpStream& stream);

    std::mutex lock;
    std::set<HttpStream*> open;
    bool cancelled = false;
};
