#pragma once

#include <juce_events/juce_events.h>

#include <mutex>

namespace olvane::test
{
/** Keeps every event a broadcaster delivers, and pumps the message loop until a given one
    arrives. Register it with addActionListener; it removes nothing by itself. */
class EventRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String& message) override;

    /** Every message received so far, in order. */
    juce::StringArray getMessages() const;

    /** Forgets what was received. */
    void clear();

    /** How long the waits below wait by default. It only ends a wait that fails: under the
        sanitizers, with the suite's tests running side by side, a store reply can take seconds. */
    static constexpr int defaultTimeoutMs = 20000;

    /** Pumps the message loop until a message equal to `message` has arrived (also one that came
        before the call), or the time runs out. */
    bool waitFor (const juce::String& message, int timeoutMs = defaultTimeoutMs);

    /** The same for the first message that starts with a prefix. */
    bool waitForPrefix (const juce::String& prefix, int timeoutMs = defaultTimeoutMs);

    /** Pumps the message loop until the predicate holds or the time runs out. */
    static bool pumpUntil (const std::function<bool()>& predicate, int timeoutMs = defaultTimeoutMs);

    /** Pumps the message loop for a while, delivering whatever is queued. */
    static void pump (int milliseconds = 50);

    /** Posts a marker and pumps until it has been delivered: whatever was posted to the message
        thread before the call has been delivered too. The proof that something posted did not
        come, without waiting a guessed time. */
    static bool deliverQueued (int timeoutMs = defaultTimeoutMs);

    /** How often a message equal to `message` arrived. */
    int count (const juce::String& message) const;

private:
    mutable std::mutex lock;
    juce::StringArray messages;
};

} // namespace olvane::test
