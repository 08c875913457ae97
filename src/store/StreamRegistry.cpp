/*
 * Tracks open request streams under one mutex, so another thread can cancel them together.
 */
#include "store/StreamRegistry.h"

#include "store/HttpStream.h"

void StreamRegistry::cancelAll()
{
    std::lock_guard<std::mutex> guard (lock);
    cancelled = true;

    for (auto* stream : open)
        stream->Cancel();
}

void StreamRegistry::reopen()
{
    std::lock_guard<std::mutex> guard (lock);
    cancelled = false;
}

void StreamRegistry::add (HttpStream& stream)
{
    std::lock_guard<std::mutex> guard (lock);
    open.insert (&stream);

    // The flag outlasts cancelAll, so a stream made later is cancelled on joining, until reopen.
    if (cancelled)
        stream.Cancel();
}

void StreamRegistry::remove (HttpStream& stream)
{
    std::lock_guard<std::mutex> guard (lock);
    open.erase (&stream);
}
