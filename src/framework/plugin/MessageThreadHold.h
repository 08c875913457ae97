#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** Holds the plug-in's message thread still (JUCE's message manager lock) for as long as it lives,
    when the current thread is another one. Hosts create, query and delete an instance on threads
    of their own while the plug-in's message thread serves the same instance's timers and
    components; what belongs to the message thread is touched only under this hold.

    On the message thread itself, or on a thread that holds the lock already, it does nothing, so
    the standalone application and the tests never wait on themselves. The message thread must not
    be waiting for the thread that takes the hold.

    Threads: made and destroyed on the one thread that takes the hold. The lock object itself
    outlives the hold: JUCE's message thread grants the lock by signalling an event inside that
    object and may still be inside that call when the holder has its lock, ran its work and let
    go. So the released lock goes to the message thread to be deleted, behind the message that
    granted it, and is never freed while that thread may still touch it. */
class MessageThreadHold
{
public:
    MessageThreadHold()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
        {
            lock = std::make_unique<juce::MessageManager::Lock>();
            lock->enter();
        }
    }

    ~MessageThreadHold()
    {
        if (lock == nullptr)
            return;

        lock->exit();

        // When the message loop has been told to stop, post() deletes the message (and the lock)
        // here at once: that loop serves no more locks.
        (new LockDisposal (std::move (lock)))->post();
    }

private:
    /** Deletes a released lock on the message thread, after the call that granted it returned. */
    struct LockDisposal final : public juce::MessageManager::MessageBase
    {
        explicit LockDisposal (std::unique_ptr<juce::MessageManager::Lock> released) : lock (std::move (released)) {}
        void messageCallback() override { lock.reset(); }

        std::unique_ptr<juce::MessageManager::Lock> lock;
    };

    std::unique_ptr<juce::MessageManager::Lock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
