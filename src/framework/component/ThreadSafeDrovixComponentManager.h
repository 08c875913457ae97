#pragma once

#include "framework/component/TSUpdaterBase.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** The queue of widget changes made off the message thread, applied on the message thread every
    50 ms. One belongs to each plugin instance's GUI manager.

    Threads: Add may be called from any thread; the lock guards the pending list only and is held
    just to add, replace and take updaters, never while one is applied, so an Apply that is slow or
    queues new work can neither block producers nor deadlock. The timer, ApplyPending and the
    destructor run on the message thread. */
class ThreadSafeDrovixComponentManager : private juce::Timer
{
public:
    /** Starts the 50 ms timer. */
    ThreadSafeDrovixComponentManager();

    /** Stops the timer; updaters still queued are dropped without being applied. */
    ~ThreadSafeDrovixComponentManager() override;

    /** Queues an updater. A queued one that it absorbs (same class, target and subject) is
        dropped, so a burst of changes to one widget costs one application. */
    void Add (std::unique_ptr<TSUpdaterBase> updater);

    /** Applies everything queued so far, in order, and restarts the 50 ms period. Updaters added
        while they are applied wait for the next round. Message thread. */
    void ApplyPending();

    /** How many updaters wait (any thread). */
    int GetNumPending() const;

    static constexpr int periodMs = 50;

private:
    void timerCallback() override;

    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<TSUpdaterBase>> pending;   // guarded by lock

    JUCE_DECLARE_NON_COPYABLE (ThreadSafeDrovixComponentManager)
};
