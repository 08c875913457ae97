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
}

void HostStateHandOff::handleAsyncUpdate()
{
    juce::MemoryBlock block;

    {
        const juce::ScopedLock sl (lock);

        if (! hasPending)
            return;

        block.swapWith (pending);
        hasPending = false;
    }

    apply (block);
}
