#pragma once

#include "framework/presets/PresetDiskWorker.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** Runs the disk calls of a save or a load without the message thread waiting for them: Start
    hands a call over and returns at once; its answer comes back on the message thread once the
    call ended, was given up, was refused (its folder is known to hang) or was replaced.

    Each call goes to a lane: the root among the given ones (the user and the factory preset
    folders) that holds the place it names, else the folder that place lies in. A lane runs its
    calls one at a time in the order they were started (a save before a load of the same file);
    lanes run beside each other, so a call held on one folder never delays one on another. A
    waiter thread runs one lane's call at a time on a PresetDiskWorker of its own through the
    owner's PresetStalledFolders, waits only for that worker (never touches the disk itself) and
    posts the answer to the message thread; there are never more waiters than lanes that had
    work at once, and one more. A call is given up once one of its steps (from one reach or mark
    to the next, down to one system call of a read) goes on past the bound: a folder that answers
    every call however slowly is waited for, a hung one is not. A call given up on holds its lane
    until its job has ended: the calls behind it wait in turn, never refused for it, and are given
    up only once the folder has not answered for their bound (counted from their start, and from
    each step the call ahead of them takes). A read given up on stops at its next step. A call
    started as replacing takes the place of the replacing calls before it: those still queued
    never run, and one running ends at its next step (a load the user clicked away from); both
    answer as not finished. An answer that arrives after this object is gone is dropped. A call
    given up on may ask to hear of its job's end (afterEnd): once the abandoned job is gone (it
    ended, or its thread dropped it untaken) that runs on the message thread, so a write still
    under way when the bound passed says how it ended after all.

    Threads: Start, IsBusy, the timer that looks for the ends of jobs given up on (lateEnds) and
    the destructor on the message thread. The queue, the busy lanes, the count of idle waiters
    and the stop flag are guarded by `mutex`, which no disk call is made under (under it the
    waiters ask the PresetStalledFolders, whose own mutex is taken briefly and never the other way
    round); each waiter alone uses its worker; a job's end mark is an atomic shared with the job.
    The destructor stops the waiters (a call under way is given up at once, its worker thread
    abandoned as PresetDiskWorker does) and joins them: a waiter is never inside a disk call. */
class PresetDiskCalls : private juce::Timer
{
public:
    using Reach = PresetStalledFolders::Reach;
    using Job = std::function<void (const Reach&)>;

    /** finished: the call ended in time; refused: it was turned away at once. Message thread. */
    using Then = std::function<void (bool finished, bool refused)>;

    explicit PresetDiskCalls (PresetStalledFolders& stalledFolders);
    ~PresetDiskCalls();

    /** Queues the job in the lane of place (none: the first root's); then runs on the message
        thread with its outcome, unless this object is gone by then. The job owns what it uses
        (values and shared pointers), as an abandoned one runs on alone. A replacing job must
        only read: it may be stopped between two of its steps. */
    void Start (Job job, Reach hook, juce::Array<juce::File> roots, int timeoutMs, Then then,
                const juce::File& place = {}, bool replacing = false);

    /** As Start; when the call is given up on (not refused), afterEnd runs on the message thread
        once its job is gone, after then. Never once this object is gone. */
    void Start (Job job, Reach hook, juce::Array<juce::File> roots, int timeoutMs, Then then,
                const juce::File& place, std::function<void()> afterEnd);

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
        juce::File lane;
        bool replacing = false;
        std::shared_ptr<std::atomic<bool>> replaced;   // set once a later replacing call was started
        std::function<void()> afterEnd;
        juce::uint32 queuedAt = 0;                      // getMillisecondCounter at its start
    };

    /** A job given up on whose end is awaited: gone turns true once the job is. */
    struct Late
    {
        std::shared_ptr<const std::atomic<bool>> gone;
        std::function<void()> afterEnd;
    };

    void queueCall (Call call);
    void timerCallback() override;
    static void watchEnd (const std::weak_ptr<PresetDiskCalls*>& way, Late late);

    void serve (const std::weak_ptr<PresetDiskCalls*>& way);

    /** Call under mutex: whether a call of the lane is under way, or a call given up on holds
        it; the index of the first queued call whose lane is free, or -1; how many lanes have
        such calls. */
    bool laneBusy (const juce::File& lane) const;
    int nextRunnable() const;
    int runnableLanes() const;

    /** Call under mutex: takes the queued calls whose lane a call given up on holds and whose
        folder has not answered for their bound, and returns their answers. */
    std::vector<Then> takeUnanswered();

    static void deliver (const std::weak_ptr<PresetDiskCalls*>& way, Then then, bool finished, bool refused);

    PresetStalledFolders& stalled;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> queue;                         // mutex
    std::vector<Call*> running;                     // mutex: the waiters' calls under way
    int idleWaiters = 0;                            // mutex: the waiters without a call, counted from their start
    bool stopping = false;                          // mutex (read by the waiters' bounds through `stop`)
    std::atomic<bool> stop { false };
    int undelivered = 0;                            // message thread
    std::shared_ptr<PresetDiskCalls*> alive;        // message thread: the posted answers' way back
    std::vector<std::thread> waiters;               // message thread
    std::vector<Late> lateEnds;                     // message thread

    JUCE_DECLARE_NON_COPYABLE (PresetDiskCalls)
};
