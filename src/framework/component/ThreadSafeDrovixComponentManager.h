#pragma once

#include "services/RestingPace.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/TSUpdaterBase.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** The queue of widget changes made off the message thread, applied on the message thread every
    50 ms. One belongs to each plugin instance's GUI manager.

    Besides the queue it pulls the host parameters it watches: a value the host set on its audio
    thread waits in the parameter and reaches the widget here.

    Threads: Add may be called from any thread; the lock guards the pending list only and is held
    just to add, replace and take updaters, never while one is applied, so an Apply that is slow or
    queues new work can neither block producers nor deadlock. An updater that never absorbs
    (TSUpdaterBase::CanAbsorb) is appended without a search, so its cost does not grow with the
    queue. The timer, ApplyPending, WatchParameter, the watched list and the destructor are
    message thread only. */
class ThreadSafeDrovixComponentManager : private juce::Timer
{
public:
    /** Starts the timer at its fast pace. */
    ThreadSafeDrovixComponentManager();

    /** Stops the timer; updaters still queued are dropped without being applied. */
    ~ThreadSafeDrovixComponentManager() override;

    /** Queues an updater. A queued one that it absorbs (same class, target and subject) is
        dropped, so a burst of changes to one widget costs one application. */
    void Add (std::unique_ptr<TSUpdaterBase> updater);

    /** Hands pending host values to their widgets, then applies everything queued so far, in
        order, and restarts the fast period. Updaters added while they are applied wait for the
        next round. True when there was anything to hand over. Message thread. */
    bool ApplyPending();

    /** What the timer does: ApplyPending, then the pace of the next poll. The queue's producers
        do not wake the message thread, so it is polled: every 50 ms while work comes, every
        250 ms once two seconds passed without any. (A host's write of a parameter wakes it
        through the processor's ParameterWake; the poll takes up what that leaves.) Message
        thread. */
    void Poll();
    int GetPollIntervalMs() const noexcept                   { return getTimerInterval(); }

    /** How many updaters wait (any thread). */
    int GetNumPending() const;

    /** Pulls the parameter's pending values from now on, until it goes. Message thread. */
    void WatchParameter (AutoParameter& parameter);
    int GetNumWatchedParameters() const noexcept            { return (int) watched.size(); }

    static constexpr int periodMs = 50, restingPeriodMs = 250;

private:
    void timerCallback() override;
    bool pullParameters();

    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<TSUpdaterBase>> pending;   // guarded by lock
    std::vector<juce::WeakReference<AutoParameter>> watched;   // message thread
    olvane::services::RestingPace pace { periodMs, restingPeriodMs, 2000 / periodMs };   // message thread

    JUCE_DECLARE_NON_COPYABLE (ThreadSafeDrovixComponentManager)
};
