#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

/** Carries a host's saved-state block from the host's thread to the message thread. Hosts may
    call the state functions on any thread, but the state lives in objects of the message thread:
    a block handed in elsewhere is copied here and applied on the next turn of the message loop,
    the newest block winning. Until then the host gets that block back when it asks for the state,
    so a save that follows a restore never hands back the state the restore replaced.

    A thread that handed a block in may wait until it was applied (WaitUntilSettled), as a host's
    restore does for a short while: the widgets and the module then follow the state before the
    host's call returns.

    Threads: Post, GetPending, Cancel and IsSettled on any thread (IsSettled also on the audio
    thread: it takes no lock), WaitUntilSettled on any but the message thread; `apply` runs on the
    message thread, which never waits here. The pending block is guarded by `lock`, which is never
    held while the block is applied. The two counters are atomic: `posted` counts the blocks
    handed in, `settled` the last of them that was applied or forgotten; `settledLock` and
    `settledChanged` only wake the waiters when `settled` moves. */
class HostStateHandOff : private juce::AsyncUpdater
{
public:
    /** Applies a block on the message thread; `word` is the moment the host handed it in, on
        the clock of the host's words (AutoParameter::HostWordNow). */
    using Apply = std::function<void (const juce::MemoryBlock&, juce::uint64 word)>;

    explicit HostStateHandOff (Apply applyOnMessageThread);
    ~HostStateHandOff() override;

    /** Keeps a copy of the bytes for the message thread, replacing an older pending block,
        with the moment the host handed them in; the block's number, for WaitUntilSettled. */
    juce::uint64 Post (const void* data, size_t size, juce::uint64 word);

    /** Waits until the block of that number (or a newer one) was applied or forgotten, at most
        that long; false when it was not by then (it is still applied when the message thread
        comes to it). Never on the message thread. */
    bool WaitUntilSettled (juce::uint64 block, int milliseconds);

    /** Copies the pending block into `destination`; false, leaving it alone, when none waits. */
    bool GetPending (juce::MemoryBlock& destination) const;

    /** Applies the pending block now rather than on the loop's next turn, if one waits. Message
        thread. */
    void ApplyPendingNow()                         { handleAsyncUpdate(); }

    /** Forgets a pending block, e.g. because a newer state was applied directly. */
    void Cancel();

    /** False from the moment a block is handed in until it (or a newer one) has been applied or
        forgotten: while false, what the instance holds is older than what the host last gave. */
    bool IsSettled() const noexcept                { return settled.load() == posted.load(); }

    /** The number of the last block handed in (0 before any): a block handed in between two
        looks changes it. Any thread, lock-free. */
    juce::uint64 Posted() const noexcept           { return posted.load(); }

private:
    void handleAsyncUpdate() override;
    void markSettled (juce::uint64 block);

    Apply apply;
    juce::CriticalSection lock;
    juce::MemoryBlock pending;
    juce::uint64 pendingWord = 0;
    bool hasPending = false;
    std::atomic<juce::uint64> posted { 0 }, settled { 0 };
    std::mutex settledLock;
    std::condition_variable settledChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostStateHandOff)
};
