/*
 * Takes updaters from producing threads into one locked list and runs them on the message thread
 * in the order they stand there. The timer calls Poll, which lets ApplyPending first pull the
 * watched host parameters and then drain the list, and which sets the next interval from whether
 * there was work. The lock covers the list alone, so updaters run and are deleted outside it.
 */
#include "framework/component/ThreadSafeDrovixComponentManager.h"

#include <algorithm>

ThreadSafeDrovixComponentManager::ThreadSafeDrovixComponentManager()
{
    startTimer (periodMs);
}

ThreadSafeDrovixComponentManager::~ThreadSafeDrovixComponentManager()
{
    stopTimer();

    const juce::ScopedLock sl (lock);
    pending.clear();
}

void ThreadSafeDrovixComponentManager::Add (std::unique_ptr<TSUpdaterBase> updater)
{
    if (updater == nullptr)
        return;

    std::unique_ptr<TSUpdaterBase> dropped;   // deleted after the lock is left

    {
        const juce::ScopedLock sl (lock);

        const auto* identity = updater->GetIdentity();

        // The new updater goes to the back even when it absorbed one: with A1, B, A2 where A2
        // absorbs A1, the list becomes B, A2. The search stops at the first match.
        for (auto it = pending.begin(); updater->CanAbsorb() && it != pending.end(); ++it)
        {
            // The identity test first: it rules out nearly every queued updater without a call.
            if ((*it)->GetIdentity() == identity && updater->Absorb (**it))
            {
                dropped = std::move (*it);
                pending.erase (it);
                break;
            }
        }

        pending.push_back (std::move (updater));
    }
}

bool ThreadSafeDrovixComponentManager::ApplyPending()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool pulled = pullParameters();

    std::vector<std::unique_ptr<TSUpdaterBase>> draining;

    {
        const juce::ScopedLock sl (lock);

        if (pending.empty())
            return pulled;

        draining.swap (pending);
    }

    for (auto& updater : draining)
        updater->Apply();

    draining.clear();
    pace.After (true);
    startTimer (periodMs);
    return true;
}

void ThreadSafeDrovixComponentManager::Poll()
{
    const auto interval = pace.After (ApplyPending());

    // Starting a JUCE timer restarts its countdown, so it is left alone while the interval stays
    // the same.
    if (getTimerInterval() != interval)
        startTimer (interval);
}

int ThreadSafeDrovixComponentManager::GetNumPending() const
{
    const juce::ScopedLock sl (lock);
    return (int) pending.size();
}

void ThreadSafeDrovixComponentManager::WatchParameter (AutoParameter& parameter)
{
    // A host's thread makes an instance's parameters with the message thread held.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    for (auto& w : watched)
        if (w.get() == &parameter)
            return;

    watched.emplace_back (&parameter);
}

bool ThreadSafeDrovixComponentManager::pullParameters()
{
    // Parameters that went are dropped on the way.
    watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const auto& w) { return w.get() == nullptr; }),
                   watched.end());

    bool applied = false;

    for (size_t i = 0; i < watched.size(); ++i)
        if (auto* parameter = watched[i].get())
            applied = parameter->ApplyPendingValue() || applied;

    return applied;
}

void ThreadSafeDrovixComponentManager::timerCallback()
{
    Poll();
}
