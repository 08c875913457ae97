#pragma once

#include "framework/presets/PresetDiskWorker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** Runs the disk calls of a save or a load without the message thread waiting for them: Start
    hands a call over and returns at once; its answer comes back on the message thread once the
    call ended, was given up at its bound, or was refused (its folder is known to hang).

    A waiter thread of its own takes the calls in the order they were started and runs each on a
    PresetDiskWorker within the bound, through the owner's PresetStalledFolders; it waits only
    for the disk worker, never touches the disk itself, and posts each answer to the message
    thread. An answer that arrives after this object is gone is dropped.

    Threads: Start, IsBusy and the destructor on the message thread. The queue and the stop flag
    are guarded by `mutex`, which no disk call is made under; the waiter alone uses the worker.
    The destructor stops the waiter (a call under way is given up at once, its worker thread
    abandoned as PresetDiskWorker does) and joins it: the waiter is never inside a disk call. */
class PresetDiskCalls
{
public:
    using Reach = PresetStalledFolders::Reach;
    using Job = std::function<void (const Reach&)>;

    /** finished: the call ended in time; refused: it was turned away at once. Message thread. */
    using Then = std::function<void (bool finished, bool refused)>;

    explicit PresetDiskCalls (PresetStalledFolders& stalledFolders);
    ~PresetDiskCalls();

    /** Queues the job; then runs on the message thread with its outcome, unless this object is
        gone by then. The job owns what it uses (values and shared pointers), as an abandoned one
        runs on alone. */
    void Start (Job job, Reach hook, juce::Array<juce::File> roots, int timeoutMs, Then then);

    /** Whether a started call's answer has not been delivered yet. */
    bool IsBusy() const noexcept                                  { return undelivered > 0; }

private:
    struct Call
    {
        Job job;
        Reach hook;
        juce::Array<juce::File> roots;
        int timeoutMs = 0;
        Then then;
    };

    void serve (const std::weak_ptr<PresetDiskCalls*>& way);

    PresetStalledFolders& stalled;
    PresetDiskWorker worker { 0 };                  // waiter thread only
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> queue;                         // mutex
    bool stopping = false;                          // mutex (read by the waiter's bound through `stop`)
    std::atomic<bool> stop { false };
    int undelivered = 0;                            // message thread
    std::shared_ptr<PresetDiskCalls*> alive;        // message thread: the posted answers' way back
    std::thread waiter;

    JUCE_DECLARE_NON_COPYABLE (PresetDiskCalls)
};
