#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Carries a host's saved-state block from the host's thread to the message thread. Hosts may
    call the state functions on any thread, but the state lives in objects of the message thread:
    a block handed in elsewhere is copied here and applied on the next turn of the message loop,
    the newest block winning. Until then the host gets that block back when it asks for the state,
    so a save that follows a restore never hands back the state the restore replaced.

    Threads: Post, GetPending and Cancel on any thread; `apply` runs on the message thread. The
    pending block is guarded by `lock`, which is never held while the block is applied. */
class HostStateHandOff : private juce::AsyncUpdater
{
public:
    using Apply = std::function<void (const juce::MemoryBlock&)>;

    explicit HostStateHandOff (Apply applyOnMessageThread);
    ~HostStateHandOff() override;

    /** Keeps a copy of the bytes for the message thread, replacing an older pending block. */
    void Post (const void* data, size_t size);

    /** Copies the pending block into `destination`; false, leaving it alone, when none waits. */
    bool GetPending (juce::MemoryBlock& destination) const;

    /** Forgets a pending block, e.g. because a newer state was applied directly. */
    void Cancel();

private:
    void handleAsyncUpdate() override;

    Apply apply;
    juce::CriticalSection lock;
    juce::MemoryBlock pending;
    bool hasPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostStateHandOff)
};
