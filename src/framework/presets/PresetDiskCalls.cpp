#include "framework/presets/PresetDiskCalls.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <limits>

namespace
{
/** What a replaced call's reach throws at its next step; caught around its job only. */
struct PresetDiskCallReplaced {};

/** The folder a call counts in for the hung calls: the root that holds its place, else the
    folder the place lies in (a dropped file on a share and one on the local disk count apart).
    Worked out from the path alone: nothing here may touch the disk. */
juce::File presetDiskCallFolder (const juce::File& place, const juce::Array<juce::File>& roots)
{
    if (place == juce::File())
        return roots.isEmpty() ? juce::File() : roots.getFirst();

    for (const auto& root : roots)
        if (root != juce::File() && (place == root || place.isAChildOf (root)))
            return root;

    return place.getParentDirectory();
}

/** The time between two getMillisecondCounter values, whatever the counter's wrap. */
juce::uint32 presetDiskCallSince (juce::uint32 from, juce::uint32 now)
{
    return now - from;
}
} // namespace

PresetDiskCalls::PresetDiskCalls (PresetStalledFolders& stalledFolders)
    : stalled (stalledFolders),
      alive (std::make_shared<PresetDiskCalls*> (this))
{
}

PresetDiskCalls::~PresetDiskCalls()
{
    stopTimer();
    alive.reset();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopping = true;
        stop = true;
        queue.clear();
    }

    wake.notify_all();

    // A waiter only ever waits for its worker, which abandons its call at its next short look
    // once asked to stop: these joins are no wait for the disk.
    for (auto& waiter : waiters)
        waiter.join();
}

void PresetDiskCalls::Start (Job job, Reach hook, juce::Array<juce::File> roots, int slowAfterMs, Then then,
                             const juce::File& place, bool replacing)
{
    Call call { std::move (job), std::move (hook), std::move (roots), slowAfterMs, std::move (then), ++lastId,
                place, {}, replacing, std::make_shared<std::atomic<bool>> (false), juce::Time::getMillisecondCounter() };
    call.folder = presetDiskCallFolder (place, call.roots);
    waiting.push_back ({ call.id, place, call.startedAt, slowAfterMs });

    std::vector<std::pair<int, Then>> dropped;
    bool refused = false;
    int newWaiters = 0;

    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (replacing)
        {
            for (const auto* runningCall : running)
                if (runningCall->replacing)
                    *runningCall->replaced = true;

            for (auto it = queue.begin(); it != queue.end();)
            {
                if (it->replacing)
                {
                    dropped.emplace_back (it->id, std::move (it->then));
                    it = queue.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        // A call that waits behind another of its file takes no thread; one that would run now
        // beside the calls its folder has not answered is turned away, so that a dead folder
        // holds a few threads, not one per click.
        const bool joins = call.lane != juce::File()
                        && (std::any_of (running.begin(), running.end(), [&] (const Call* c) { return holdsBack (*c, call); })
                            || std::any_of (queue.begin(), queue.end(), [&] (const Call& c) { return holdsBack (c, call); }));

        refused = ! joins && hungIn (call.folder, call.startedAt) >= mostHungCalls;

        if (! refused)
        {
            queue.push_back (std::move (call));
            newWaiters = juce::jmax (0, runnableCalls() - idleWaiters);
            idleWaiters += newWaiters;
        }
    }

    wake.notify_all();

    for (int i = 0; i < newWaiters; ++i)
        waiters.emplace_back ([this, way = std::weak_ptr<PresetDiskCalls*> (alive)] { serve (way); });

    // Replaced calls answer as not finished, after their turn in the message queue.
    for (auto& [id, droppedThen] : dropped)
        deliver (alive, id, std::move (droppedThen), false, false);

    if (refused)
    {
        juce::Logger::writeToLog ("PresetDiskCalls - " + juce::String (mostHungCalls) + " calls in "
                                  + call.folder.getFullPathName() + " have not answered; the folder counts as not answering");
        deliver (alive, call.id, std::move (call.then), false, true);
    }

    if (! isTimerRunning())
        startTimer (50);
}

bool PresetDiskCalls::holdsBack (const Call& earlier, const Call& later)
{
    if (later.lane == juce::File() || earlier.lane != later.lane)
        return false;

    // Only a read waits behind a read: a write, or a look, goes beside one that trickles in.
    return later.replacing || ! earlier.replacing;
}

bool PresetDiskCalls::mayRun (size_t index) const
{
    const auto& call = queue[index];

    for (const auto* runningCall : running)
        if (holdsBack (*runningCall, call))
            return false;

    for (size_t i = 0; i < index; ++i)
        if (holdsBack (queue[i], call))
            return false;

    return true;
}

int PresetDiskCalls::nextRunnable() const
{
    for (size_t i = 0; i < queue.size(); ++i)
        if (mayRun (i))
            return (int) i;

    return -1;
}

int PresetDiskCalls::runnableCalls() const
{
    int count = 0;

    for (size_t i = 0; i < queue.size(); ++i)
        if (mayRun (i))
            ++count;

    return count;
}

int PresetDiskCalls::hungIn (const juce::File& folder, juce::uint32 now) const
{
    return (int) std::count_if (running.begin(), running.end(), [&] (const Call* call)
    {
        return call->folder == folder && presetDiskCallSince (call->startedAt, now) >= (juce::uint32) juce::jmax (0, call->slowAfterMs);
    });
}

void PresetDiskCalls::deliver (const std::weak_ptr<PresetDiskCalls*>& way, int id, Then then, bool finished, bool refused)
{
    juce::MessageManager::callAsync ([way, id, then = std::move (then), finished, refused]
    {
        const auto owner = way.lock();

        if (owner == nullptr)
            return;

        auto& waiting = (*owner)->waiting;
        waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [id] (const Waiting& w) { return w.id == id; }), waiting.end());

        if (then != nullptr)
            then (finished, refused);
    });
}

void PresetDiskCalls::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    juce::Array<juce::File> slow;

    for (auto& w : waiting)
    {
        if (! w.told && presetDiskCallSince (w.startedAt, now) >= (juce::uint32) juce::jmax (0, w.slowAfterMs))
        {
            w.told = true;
            slow.add (w.place);
        }
    }

    if (waiting.empty())
        stopTimer();

    // Last: onSlow may start calls, or end this object's owner's interest in them.
    for (const auto& place : slow)
        if (onSlow != nullptr)
            onSlow (place);
}

void PresetDiskCalls::serve (const std::weak_ptr<PresetDiskCalls*>& way)
{
    PresetDiskWorker worker { 0 };

    for (;;)
    {
        Call call;

        {
            std::unique_lock<std::mutex> guard (mutex);
            int next = -1;
            wake.wait (guard, [&] { return stopping || (next = nextRunnable()) >= 0; });

            if (stopping)
                return;

            --idleWaiters;
            call = std::move (queue[(size_t) next]);
            queue.erase (queue.begin() + next);
            running.push_back (&call);
        }

        // A replaced job stops before its next step, down to the next system call of a read;
        // only a reading job is ever replaced.
        auto job = [job = std::move (call.job), replaced = call.replaced] (const Reach& reach)
        {
            try
            {
                job ([&reach, &replaced] (const juce::File& file)
                {
                    if (replaced->load())
                        throw PresetDiskCallReplaced {};

                    reach (file);
                });
            }
            catch (const PresetDiskCallReplaced&) {}
        };

        // No bound: only the end of this object gives the call up.
        bool refused = false;
        const auto finished = stalled.RunWithin (worker, std::move (job), std::move (call.hook), call.roots,
                                                 std::numeric_limits<int>::max(), [this] { return stop.load(); }, &refused);

        bool wanted = true;

        {
            const std::lock_guard<std::mutex> guard (mutex);
            running.erase (std::find (running.begin(), running.end(), &call));
            wanted = ! call.replaced->load();
            ++idleWaiters;
        }

        wake.notify_all();

        if (stop)
            return;

        deliver (way, call.id, std::move (call.then), finished && wanted, refused);
    }
}
