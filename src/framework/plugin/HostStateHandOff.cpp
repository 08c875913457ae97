#include "framework/plugin/HostStateHandOff.h"

HostStateHandOff::HostStateHandOff (Apply applyOnMessageThread)
    : apply (std::move (applyOnMessageThread))
{
}

HostStateHandOff::~HostStateHandOff()
{
    cancelPendingUpdate();
}

void HostStateHandOff::Post (const void* data, size_t size)
{
    {
        const juce::ScopedLock sl (lock);
        pending.replaceAll (data, size);
        hasPending = true;
        ++posted;
    }

    triggerAsyncUpdate();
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
    settled.store (posted.load());
}

void HostStateHandOff::handleAsyncUpdate()
{
    juce::MemoryBlock block;
    juce::uint64 taken = 0;

    {
        const juce::ScopedLock sl (lock);

        if (! hasPending)
            return;

        block.swapWith (pending);
        hasPending = false;
        taken = posted.load();
    }

    apply (block);

    // A block handed in while this one was applied keeps the hand-off unsettled.
    const juce::ScopedLock sl (lock);

    if (settled.load() < taken)
        settled.store (taken);
}
