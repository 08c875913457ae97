/*
 * Ties a web stream's lifetime to a registry that can cancel it from another thread, and passes
 * upload progress to a callback. The constructor registers the stream and the destructor takes it
 * out, both under the registry's mutex.
 */
#include "store/TrackedWebInputStream.h"

void StreamRegistry::cancelAll()
{
    std::lock_guard<std::mutex> guard (lock);
    cancelled = true;

    for (auto* stream : open)
        stream->cancel();
}

void StreamRegistry::reopen()
{
    std::lock_guard<std::mutex> guard (lock);
    cancelled = false;
}

void StreamRegistry::add (juce::WebInputStream& stream)
{
    std::lock_guard<std::mutex> guard (lock);
    open.insert (&stream);

    // Covers a stream that joins after cancelAll has already walked the set.
    if (cancelled)
        stream.cancel();
}

void StreamRegistry::remove (juce::WebInputStream& stream)
{
    std::lock_guard<std::mutex> guard (lock);
    open.erase (&stream);
}

//==============================================================================
TrackedWebInputStream::TrackedWebInputStream (const juce::URL& url, bool usePost, StreamRegistry& r,
                                              ProgressCallback callback)
    : juce::WebInputStream (url, usePost), registry (r), progress (std::move (callback))
{
    // Joining before any connect lets cancelAll interrupt the connecting too.
    registry.add (*this);
}

TrackedWebInputStream::~TrackedWebInputStream()
{
    // Leave the registry before the stream is torn down, so cancelAll never reaches a dead one.
    registry.remove (*this);
}

bool TrackedWebInputStream::postDataSendProgress (juce::WebInputStream&, int bytesSent, int totalBytes)
{
    // Without a callback the sending simply goes on.
    return progress == nullptr || progress (bytesSent, totalBytes);
}
