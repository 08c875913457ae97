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
    call ended, was refused, or was replaced.

    No call is given up for the time it takes: a folder that answers, however slowly, gets the
    click done. A call that has not answered its bound after its start is told once (onSlow), so
    the user hears that the folder is slow and the click waits; the call goes on. Only the end of
    this object (a quit) abandons a call under way.

    Each call goes to the lane of the place it names (its file; a call without a place has a lane
    of its own). A lane runs its calls in the order they were started (a save before a load of the
    same file, a save after a save); calls of other places run beside them, so a file that never
    answers holds only its own clicks. A write, or any call that only looks, never waits behind a
    read (a replacing call): a file that trickles in for minutes holds no save, not even of
    itself. A further read of a file whose read is under way waits for it (the click joins the
    wait rather than adding a thread beside a hung one). Once `mostHungCalls` calls of one folder
    (the root among the given ones, the user or the factory preset folder, that holds the place;
    else the folder the place lies in) run past their bound, a further call there that would need
    a thread of its own is refused at once: the folder does not answer.

    A call started as replacing takes the place of the replacing calls before it: those still
    queued never run, and one running ends at its next step (a load the user clicked away from);
    both answer as not finished. An answer that arrives after this object is gone is dropped. A
    call that reaches a folder where a bounded call of the owner (PresetStalledFolders) was given
    up on and has not ended is refused there.

    Threads: Start, IsBusy, onSlow, the timer that watches for slow calls and the destructor on the
    message thread, as is `waiting`. The queue, the running calls, the count of idle waiters and
    the stop flag are guarded by `mutex`, which no disk call is made under (under it the
    PresetStalledFolders is never asked). A waiter thread takes one runnable call at a time, runs
    it on a PresetDiskWorker of its own, waits only for that worker (never touches the disk
    itself) and posts the answer to the message thread; there are never more waiters than the
    most calls that could run at once (a call that waits behind another takes none). The
    destructor stops the waiters (a call under way is abandoned at once, its worker thread let go
    as PresetDiskWorker does) and joins them: a waiter is never inside a disk call. */
class PresetDiskCalls : private juce::Timer
{
public:
    using Reach = PresetStalledFolders::Reach;
    using Job = std::function<void (const Reach&)>;

    /** finished: the call ended; refused: it was turned away at once. Message thread. */
    using Then = std::function<void (bool finished, bool refused)>;

    /** How many calls of one folder may run past their bound before the folder counts as not
        answering: each holds a thread until the folder answers. */
    static constexpr int mostHungCalls = 3;

    explicit PresetDiskCalls (PresetStalledFolders& stalledFolders);
    ~PresetDiskCalls() override;

    /** Queues the job in the lane of place; then runs on the message thread with its outcome,
        unless this object is gone by then. The job owns what it uses (values and shared
        pointers), as an abandoned one runs on alone. A replacing job must only read: it may be
        stopped between two of its steps. slowAfterMs: when onSlow hears of it. */
    void Start (Job job, Reach hook, juce::Array<juce::File> roots, int slowAfterMs, Then then,
                const juce::File& place = {}, bool replacing = false);

    /** Runs on the message thread once for each call that has not answered slowAfterMs after it
        was started, with the place it was started for. */
    std::function<void (const juce::File& place)> onSlow;

    /** Whether a started call's answer has not been delivered yet. */
    bool IsBusy() const noexcept                                  { return ! waiting.empty(); }

private:
    struct Call
    {
        Job job;
        Reach hook;
        juce::Array<juce::File> roots;
        int slowAfterMs = 0;
        Then then;
        int id = 0;
        juce::File lane, folder;                        // lane: none for a call without a place
        bool replacing = false;
        std::shared_ptr<std::atomic<bool>> replaced;   // set once a later replacing call was started
        juce::uint32 startedAt = 0;                     // getMillisecondCounter at its start
    };

    /** A started call whose answer has not been delivered: what the slow watch needs. */
    struct Waiting
    {
        int id = 0;
        juce::File place;
        juce::uint32 startedAt = 0;
        int slowAfterMs = 0;
        bool told = false;
    };

    void timerCallback() override;
    void serve (const std::weak_ptr<PresetDiskCalls*>& way);

    /** Call under mutex: whether the earlier call (running or queued) keeps the later one
        waiting; the index of the first queued call that may run now, or -1; how many may. */
    static bool holdsBack (const Call& earlier, const Call& later);
    bool mayRun (size_t index) const;
    int nextRunnable() const;
    int runnableCalls() const;

    /** Call under mutex: how many running calls of the folder are past their bound. */
    int hungIn (const juce::File& folder, juce::uint32 now) const;

    static void deliver (const std::weak_ptr<PresetDiskCalls*>& way, int id, Then then, bool finished, bool refused);

    PresetStalledFolders& stalled;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> queue;                         // mutex
    std::vector<const Call*> running;               // mutex: the waiters' calls under way
    int idleWaiters = 0;                            // mutex: the waiters without a call, counted from their start
    bool stopping = false;                          // mutex (read by the waiters' runs through `stop`)
    std::atomic<bool> stop { false };
    int lastId = 0;                                 // message thread
    std::vector<Waiting> waiting;                   // message thread
    std::shared_ptr<PresetDiskCalls*> alive;        // message thread: the posted answers' way back
    std::vector<std::thread> waiters;               // message thread

    JUCE_DECLARE_NON_COPYABLE (PresetDiskCalls)
};
