#pragma once

#include "framework/presets/PresetDB.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace olvane::test
{
/** Holds every disk call of a database (or a preset manager's saves) that reaches one file or
    folder, as a stalled network mount holds it, until the test lets it go (or 10 s pass, so a
    call that was never bounded fails its test rather than hanging it). It is put in the disk hook;
    a write is held before it changes anything on disk. */
class StallingDisk
{
public:
    /** Holds the calls that reach the file after the first `passing` ones. */
    template <typename Disk>
    StallingDisk (Disk& disk, const juce::File& f, int passing = 0)
        : gate (std::make_shared<Gate>())
    {
        gate->path = f;
        gate->passing = passing;

        disk.SetDiskHook ([g = gate] (const juce::File& reached)
        {
            if (reached != g->path)
                return;

            std::unique_lock<std::mutex> guard (g->mutex);

            if (g->passing-- > 0)
                return;

            ++g->holding;
            g->arrived = true;
            g->changed.notify_all();
            g->changed.wait_for (guard, std::chrono::seconds (10), [&] { return g->released; });
            --g->holding;
            g->changed.notify_all();
        });
    }

    ~StallingDisk()   { release(); }

    /** Waits until a disk call is held at the file. */
    bool waitForArrival (int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> guard (gate->mutex);
        return gate->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return gate->arrived; });
    }

    /** Waits until that many disk calls are held at the file at once. */
    bool waitForHolding (int count, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> guard (gate->mutex);
        return gate->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return gate->holding >= count; });
    }

    /** Whether a disk call is held at the file now. */
    bool holding() const
    {
        const std::lock_guard<std::mutex> guard (gate->mutex);
        return gate->holding > 0;
    }

    /** Lets the held calls go on, and waits until they did. */
    void release()
    {
        std::unique_lock<std::mutex> guard (gate->mutex);
        gate->released = true;
        gate->changed.notify_all();
        gate->changed.wait_for (guard, std::chrono::seconds (10), [this] { return gate->holding == 0; });
    }

    /** Waits until nothing but this object holds the hook: the database is gone and every disk
        call that was given the hook has ended, whatever it did after the held step. */
    bool waitUntilLetGo (int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (gate.use_count() > 1)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

private:
    // Shared with the hook, which may run on after the database is gone.
    struct Gate
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        juce::File path;
        int holding = 0, passing = 0;
        bool arrived = false, released = false;
    };

    std::shared_ptr<Gate> gate;
};

} // namespace olvane::test
