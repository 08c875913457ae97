#pragma once

#include <juce_events/juce_events.h>

#include <optional>

/** Holds the plug-in's message thread still (juce::MessageManagerLock) for as long as it lives,
    when the current thread is another one. Hosts create, query and delete an instance on threads
    of their own while the plug-in's message thread serves the same instance's timers and
    components; what belongs to the message thread is touched only under this hold.

    On the message thread itself, or on a thread that holds the lock already, it does nothing, so
    the standalone application and the tests never wait on themselves. The message thread must not
    be waiting for the thread that takes the hold. */
class MessageThreadHold
{
public:
    MessageThreadHold()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
