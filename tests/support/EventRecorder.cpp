/*
 * Collects action messages under a mutex and turns the message loop while a test waits. The waits
 * go through pumpUntil, which alternates between a predicate and short runs of the loop. The
 * message predicates read the stored list through the locking getters, while deliverQueued watches
 * a flag of its own.
 */
#include "support/EventRecorder.h"

#include <atomic>
#include <memory>

namespace olvane::test
{
void EventRecorder::actionListenerCallback (const juce::String& message)
{
    std::lock_guard<std::mutex> guard (lock);
    messages.add (message);
}

juce::StringArray EventRecorder::getMessages() const
{
    std::lock_guard<std::mutex> guard (lock);
    return messages;
}

void EventRecorder::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    messages.clear();
}

int EventRecorder::count (const juce::String& message) const
{
    std::lock_guard<std::mutex> guard (lock);
    int n = 0;

    for (auto& m : messages)
        if (m == message)
            ++n;

    return n;
}

bool EventRecorder::waitFor (const juce::String& message, int timeoutMs)
{
    // count releases the lock before the loop runs, so the callback can add messages during the
    // wait.
    return pumpUntil ([&] { return count (message) > 0; }, timeoutMs);
}

bool EventRecorder::waitForPrefix (const juce::String& prefix, int timeoutMs)
{
    return pumpUntil ([&]
    {
        for (auto& m : getMessages())
            if (m.startsWith (prefix))
                return true;

        return false;
    }, timeoutMs);
}

bool EventRecorder::pumpUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! predicate())
    {
        // One last look, as the condition may have become true since the loop's test.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return predicate();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void EventRecorder::pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool EventRecorder::deliverQueued (int timeoutMs)
{
    // Shared with the posted lambda, which may still run after a timeout has ended this call.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([delivered] { return delivered->load(); }, timeoutMs);
}

} // namespace olvane::test
