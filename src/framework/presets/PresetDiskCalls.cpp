#include "framework/presets/PresetDiskCalls.h"

#include <juce_events/juce_events.h>

PresetDiskCalls::PresetDiskCalls (PresetStalledFolders& stalledFolders)
    : stalled (stalledFolders),
      alive (std::make_shared<PresetDiskCalls*> (this))
{
    waiter = std::thread ([this, way = std::weak_ptr<PresetDiskCalls*> (alive)] { serve (way); });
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

    // The waiter only ever waits for the worker, which gives a call up at the next of its short
    // steps once asked to stop: this join is not a wait for the disk.
    waiter.join();
}

void PresetDiskCalls::Start (Job job, Reach hook, juce::Array<juce::File> roots, int timeoutMs, Then then)
{
    ++undelivered;

    {
        const std::lock_guard<std::mutex> guard (mutex);
        queue.push_back ({ std::move (job), std::move (hook), std::move (roots), timeoutMs, std::move (then) });
    }

    wake.notify_all();
}

void PresetDiskCalls::serve (const std::weak_ptr<PresetDiskCalls*>& way)
{
    for (;;)
    {
        Call call;

        {
            std::unique_lock<std::mutex> guard (mutex);
            wake.wait (guard, [this] { return stopping || ! queue.empty(); });

            if (stopping)
                return;

            call = std::move (queue.front());
            queue.pop_front();
        }

        bool refused = false;
        const auto finished = stalled.RunWithin (worker, std::move (call.job), std::move (call.hook), call.roots,
                                                 call.timeoutMs, [this] { return stop.load(); }, &refused);

        if (stop)
            return;

        juce::MessageManager::callAsync ([way, then = std::move (call.then), finished, refused]
        {
            const auto owner = way.lock();

            if (owner == nullptr)
                return;

            --(*owner)->undelivered;

            if (then != nullptr)
                then (finished, refused);
        });
    }
}
