/*
 * Post fills a single slot and triggers an update; handleAsyncUpdate empties the slot, runs
 * `apply` without `lock`, then marks the block settled, which wakes the waiters.
 */
#include "framework/plugin/HostStateHandOff.h"

HostStateHandOff::HostStateHandOff (Apply applyOnMessageThread)
    : apply (std::move (applyOnMessageThread))
{
}

HostStateHandOff::~HostStateHandOff()
{
    // No update may arrive once the members are being destroyed.
    cancelPendingUpdate();
}

juce::uint64 HostStateHandOff::Post (const void* data, size_t size, juce::uint64 word)
{
    juce::uint64 number = 0;

    {
        const juce::ScopedLock sl (lock);
        pending.replaceAll (data, size);
        pendingWord = word;
        hasPending = true;
        number = ++posted;
    }

    triggerAsyncUpdate();
    return number;
}

bool HostStateHandOff::WaitUntilSettled (juce::uint64 block, int milliseconds)
{
    jassert (! juce::MessageManager::existsAndIsCurrentThread());
    std::unique_lock<std::mutex> held (settledLock);
    // A newer number satisfies an older wait: waiting for 3 ends when 5 settles.
    return settledChanged.wait_for (held, std::chrono::milliseconds (milliseconds), [&] { return settled.load() >= block; });
}

void HostStateHandOff::markSettled (juce::uint64 block)
{
    {
        const std::lock_guard<std::mutex> held (settledLock);

        // Never moves backwards: if 5 is posted and cancelled while 4 is applied, the later mark
        // for 4 must not undo 5.
        if (settled.load() < block)
            settled.store (block);
    }

    settledChanged.notify_all();
}

bool HostStateHandOff::GetPending (juce::MemoryBlock& destination) const
{
    const juce::ScopedLock sl (lock);

    if (! hasPending)
        return false;

    destination = pending;
    return true;
}

void HostStateHandOff::Cancel()
{
    const juce::ScopedLock sl (lock);
    pending.reset();
    hasPending = false;
    // Done under `lock`, so no Post can raise the count between the clearing and the mark.
    markSettled (posted.load());
}

void HostStateHandOff::handleAsyncUpdate()
{
    juce::MemoryBlock block;
    juce::uint64 taken = 0, word = 0;

    {
        const juce::ScopedLock sl (lock);

        if (! hasPending)
            return;

        block.swapWith (pending);
        hasPending = false;
        // With 3 and 4 posted before this turn, the slot holds 4, and settling 4 covers both.
        taken = posted.load();
        word = pendingWord;
    }

    apply (block, word);

    // A block handed in while this one was applied keeps the hand-off unsettled.
    const juce::ScopedLock sl (lock);
    markSettled (taken);
}
