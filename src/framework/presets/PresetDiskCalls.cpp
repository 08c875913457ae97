#include "framework/presets/PresetDiskCalls.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
/** What a replaced call's reach throws at its next step; caught around its job only. */
struct PresetDiskCallReplaced {};

/** The lane of a call: the root that holds its place, or none (everything else). */
juce::File presetDiskCallLane (const juce::File& place, const juce::Array<juce::File>& roots)
{
    if (place == juce::File())
        return roots.isEmpty() ? juce::File() : roots.getFirst();

    for (const auto& root : roots)
        if (root != juce::File() && (place == root || place.isAChildOf (root)))
            return root;

    return {};
}
} // namespace

PresetDiskCalls::PresetDiskCalls (PresetStalledFolders& stalledFolders)
    : stalled (stalledFolders),
      alive (std::make_shared<PresetDiskCalls*> (this))
{
}

PresetDiskCalls::~PresetDiskCalls()
{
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
    ++undelivered;

    std::vector<Then> dropped;
    int newWaiters = 0;

    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (replacing)
        {
            for (auto* call : running)
                if (call->replacing)
                    *call->replaced = true;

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

        auto lane = presetDiskCallLane (place, roots);
        queue.push_back ({ std::move (job), std::move (hook), std::move (roots), timeoutMs, std::move (then),
                           std::move (lane), replacing, std::make_shared<std::atomic<bool>> (false) });

        // Every lane that may run now gets a waiter: an idle one, else a new one.
        newWaiters = juce::jmax (0, runnableLanes() - idleWaiters);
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
    return std::any_of (running.begin(), running.end(), [&lane] (const Call* call) { return call->lane == lane; });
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
            wake.wait (guard, [this, &next] { return stopping || (next = nextRunnable()) >= 0; });

            if (stopping)
                return;

            --idleWaiters;

            call = std::move (queue[(size_t) next]);
            queue.erase (queue.begin() + next);
            running.push_back (&call);
        }

        // A replaced job stops before its next step; only a reading job is ever replaced.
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

        bool refused = false;
        const auto finished = stalled.RunWithin (worker, std::move (job), std::move (call.hook), call.roots,
                                                 call.timeoutMs, [this] { return stop.load(); }, &refused, true);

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

        deliver (way, std::move (call.then), finished && wanted, refused);
    }
}
