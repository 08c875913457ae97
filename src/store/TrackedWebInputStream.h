#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <set>

/** Every connection the store client has open, so that shutting the client down can abort them
    from another thread instead of waiting for a server that does not answer. */
class StreamRegistry
{
public:
    /** Aborts every open connection, and every connection opened from now on. */
    void cancelAll();

    /** Allows connections again after cancelAll. */
    void reopen();

private:
    friend class TrackedWebInputStream;

    void add (juce::WebInputStream& stream);
    void remove (juce::WebInputStream& stream);

    std::mutex lock;
    std::set<juce::WebInputStream*> open;
    bool cancelled = false;
};

/** A web stream that its registry can cancel, and that reports the progress of sending a POST
    body to a callback (returning false from it abandons the request). */
class TrackedWebInputStream : public juce::WebInputStream,
                              private juce::WebInputStream::Listener
{
public:
    using ProgressCallback = std::function<bool (int bytesSent, int totalBytes)>;

    TrackedWebInputStream (const juce::URL& url, bool usePost, StreamRegistry& registry,
                           ProgressCallback progress);
    ~TrackedWebInputStream() override;

    /** Connects, reporting POST progress to the callback. */
    bool connectWithProgress() { return connect (this); }

private:
    bool postDataSendProgress (juce::WebInputStream&, int bytesSent, int totalBytes) override;

    StreamRegistry& registry;
    ProgressCallback progress;
};
