#include "framework/presets/PresetDiskCalls.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>

namespace
{
/** What a replaced call's reach throws at its next step; caught around its job only. */
struct PresetDiskCallReplaced {};

/** The lane of a call: the root that holds its place, else the folder the place lies in (a
    dropped file on a share and one on the local disk go side by side). Worked out from the
    path alone: nothing here may touch the disk. */
juce::File presetDiskCallLane (const juce::File& place, const juce::Array<juce::File>& roots)
{
    if (place == juce::File())
        return roots.isEmpty() ? juce::File() : roots.getFirst();

    for (const auto& root : roots)
        if (root != juce::File() && (place == root || place.isAChildOf (root)))
            return root;

    return place.getParentDirectory();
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

    // A waiter only ever waits for its worker, which gives a call up at the next of its short
    // steps once asked to stop: these joins are no wait for the disk.
    for (auto& waiter : waiters)
        waiter.join();
}

void PresetDiskCalls::Start (Job job, Reach hook, juce::Array<juce::File> roots, int timeoutMs, Then then,
                             const juce::File& place, bool replacing)
{
    queueCall ({ std::move (job), std::move (hook), std::move (roots), timeoutMs, std::move (then),
                 place, replacing, nullptr, nullptr });
}

void PresetDiskCalls::Start (Job job, Reach hook, juce::Array<juce::File> roots, int timeoutMs, Then then,
                             const juce::File& place, std::function<void()> afterEnd)
{
    queueCall ({ std::move (job), std::move (hook), std::move (roots), timeoutMs, std::move (then),
                 place, false, nullptr, std::move (afterEnd) });
}

void PresetDiskCalls::queueCall (Call call)
{
    ++undelivered;
    const bool replacing = call.replacing;

    std::vector<Then> dropped;
    int newWaiters = 0;

    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (replacing)
        {
            for (auto* runningCall : running)
                if (runningCall->replacing)
                    *runningCall->replaced = true;

            for (auto it = queue.begin(); it != queue.end();)
            {
                if (it->replacing)
                {
                    dropped.push_back (std::move (it->then));
                    it = queue.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        // The call's place gives way to its lane.
        call.lane = presetDiskCallLane (call.lane, call.roots);
        call.replaced = std::make_shared<std::atomic<bool>> (false);
        call.queuedAt = juce::Time::getMillisecondCounter();
        queue.push_back (std::move (call));

        // Every lane that may run now gets a waiter: an idle one, else a new one. One stays idle
        // in any case, to watch the calls that wait behind a call given up on.
        newWaiters = juce::jmax (0, juce::jmax (1, runnableLanes()) - idleWaiters);
        idleWaiters += newWaiters;
    }

    wake.notify_all();

    for (int i = 0; i < newWaiters; ++i)
        waiters.emplace_back ([this, way = std::weak_ptr<PresetDiskCalls*> (alive)] { serve (way); });

    // Replaced calls answer as given up, after their turn in the message queue.
    for (auto& droppedThen : dropped)
        deliver (alive, std::move (droppedThen), false, false);
}

bool PresetDiskCalls::laneBusy (const juce::File& lane) const
{
    juce::uint32 lastAnswer = 0;

    return std::any_of (running.begin(), running.end(), [&lane] (const Call* call) { return call->lane == lane; })
        || stalled.Holds (lane, lastAnswer);
}

std::vector<PresetDiskCalls::Then> PresetDiskCalls::takeUnanswered()
{
    std::vector<Then> unanswered;
    const auto now = juce::Time::getMillisecondCounter();

    for (auto it = queue.begin(); it != queue.end();)
    {
        juce::uint32 lastAnswer = 0;

        // Waited for from its start, and as long as the folder answers the call ahead of it.
        if (stalled.Holds (it->lane, lastAnswer))
        {
            const auto from = (juce::int32) (lastAnswer - it->queuedAt) > 0 ? lastAnswer : it->queuedAt;

            if (now - from >= (juce::uint32) juce::jmax (0, it->timeoutMs))
            {
                unanswered.push_back (std::move (it->then));
                it = queue.erase (it);
                continue;
            }
        }

        ++it;
    }

    return unanswered;
}

int PresetDiskCalls::nextRunnable() const
{
    for (size_t i = 0; i < queue.size(); ++i)
        if (! laneBusy (queue[i].lane))
            return (int) i;

    return -1;
}

int PresetDiskCalls::runnableLanes() const
{
    juce::Array<juce::File> lanes;

    for (const auto& call : queue)
        if (! laneBusy (call.lane))
            lanes.addIfNotAlreadyThere (call.lane);

    return lanes.size();
}

void PresetDiskCalls::deliver (const std::weak_ptr<PresetDiskCalls*>& way, Then then, bool finished, bool refused)
{
    juce::MessageManager::callAsync ([way, then = std::move (then), finished, refused]
    {
        const auto owner = way.lock();

        if (owner == nullptr)
            return;

        --(*owner)->undelivered;

        if (then != nullptr)
            then (finished, refused);
    });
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

            for (;;)
            {
                // A call behind one given up on waits until that one has ended (its lane frees)
                // or its folder stops answering: both are looked for in short steps.
                auto unanswered = takeUnanswered();

                if (! unanswered.empty())
                {
                    guard.unlock();

                    for (auto& then : unanswered)
                        deliver (way, std::move (then), false, false);

                    guard.lock();
                }

                if (stopping || (next = nextRunnable()) >= 0)
                    break;

                if (queue.empty())
                    wake.wait (guard);
                else
                    wake.wait_for (guard, std::chrono::milliseconds (20));
            }

            if (stopping)
                return;

            --idleWaiters;

            call = std::move (queue[(size_t) next]);
            queue.erase (queue.begin() + next);
            running.push_back (&call);
        }

        // Turns true once the job is gone, run or dropped untaken by an abandoned thread.
        auto gone = std::make_shared<std::atomic<bool>> (false);
        std::shared_ptr<void> goneMark (nullptr, [gone] (void*) { *gone = true; });

        // A replaced job stops before its next step, down to the next system call of a read;
        // only a reading job is ever replaced.
        auto job = [job = std::move (call.job), replaced = call.replaced, goneMark = std::move (goneMark)] (const Reach& reach)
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

        bool refused = false;
        const auto finished = stalled.RunWithin (worker, std::move (job), std::move (call.hook), call.roots,
                                                 call.timeoutMs, [this] { return stop.load(); }, &refused, true);

        bool wanted = true;

        {
            const std::lock_guard<std::mutex> guard (mutex);
            running.erase (std::find (running.begin(), running.end(), &call));
            wanted = ! call.replaced->load();
            ++idleWaiters;

            // A read given up on has its answer: it stops at its next step, so the calls behind
            // it in its folder wait no longer than the folder takes to answer once.
            if (! finished && call.replacing)
                *call.replaced = true;
        }

        wake.notify_all();

        if (stop)
            return;

        deliver (way, std::move (call.then), finished && wanted, refused);

        if (! finished && ! refused && call.afterEnd != nullptr)
            watchEnd (way, { std::move (gone), std::move (call.afterEnd) });
    }
}

void PresetDiskCalls::watchEnd (const std::weak_ptr<PresetDiskCalls*>& way, Late late)
{
    // Posted after the call's answer, so its end is heard after it.
    juce::MessageManager::callAsync ([way, late = std::move (late)]() mutable
    {
        if (const auto owner = way.lock())
        {
            (*owner)->lateEnds.push_back (std::move (late));
            (*owner)->startTimer (20);
        }
    });
}

void PresetDiskCalls::timerCallback()
{
    std::vector<std::function<void()>> ended;

    for (auto it = lateEnds.begin(); it != lateEnds.end();)
    {
        if (it->gone->load())
        {
            ended.push_back (std::move (it->afterEnd));
            it = lateEnds.erase (it);
        }
        else
        {
            ++it;
        }
    }

    if (lateEnds.empty())
        stopTimer();

    for (auto& afterEnd : ended)
        afterEnd();
}
