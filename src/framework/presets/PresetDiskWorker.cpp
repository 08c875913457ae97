#include "framework/presets/PresetDiskWorker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
#endif

namespace
{
/** Keeps the library that holds this code mapped for the rest of the process, once a disk thread
    is given up: a host may unload the plug-in after its last instance while that thread is still
    inside a stalled call, and the call returns into this code. Made at most once, and only then:
    a library with no such thread unloads as usual. */
void presetDiskWorkerPinLibrary()
{
   #if ! JUCE_WINDOWS
    static std::once_flag pinned;

    std::call_once (pinned, []
    {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&presetDiskWorkerPinLibrary), &info) == 0 || info.dli_fname == nullptr)
            return;

        // The handle is never closed; RTLD_NODELETE keeps the library even past the host's last
        // dlclose. In a program (no library) this finds nothing, which is as well.
        if (dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
            juce::Logger::writeToLog ("PresetDiskWorker - a disk thread was given up; its library stays loaded");
    });
   #endif
}
} // namespace

struct PresetDiskWorker::Channel
{
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;   // set by the caller, taken by the worker
    bool done = false;
    bool closed = false;

    static void serve (std::shared_ptr<Channel> self)
    {
        std::unique_lock<std::mutex> guard (self->mutex);

        for (;;)
        {
            self->wake.wait (guard, [&] { return self->closed || self->job != nullptr; });

            if (self->closed)
                return;

            auto job = std::move (self->job);
            self->job = nullptr;

            guard.unlock();
            job();
            guard.lock();

            self->done = true;
            self->wake.notify_all();
        }
    }
};

PresetDiskWorker::PresetDiskWorker (int graceMilliseconds)
    : graceMs (graceMilliseconds)
{
}

PresetDiskWorker::~PresetDiskWorker()
{
    abandon();
}

void PresetDiskWorker::abandon()
{
    if (channel == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (channel->mutex);
        channel->closed = true;
    }

    channel->wake.notify_all();
    channel.reset();
}

bool PresetDiskWorker::Run (std::function<void()> job, const std::function<bool()>& shouldStop)
{
    using namespace std::chrono;

    if (channel == nullptr)
    {
        channel = std::make_shared<Channel>();
        std::thread (&Channel::serve, channel).detach();
    }

    std::unique_lock<std::mutex> guard (channel->mutex);
    channel->done = false;
    channel->job = std::move (job);
    channel->wake.notify_all();

    // Waits in short steps to notice a stop request; from then on at most the grace period.
    std::optional<steady_clock::time_point> giveUpAt;

    while (! channel->done)
    {
        channel->wake.wait_for (guard, milliseconds (10));

        if (channel->done)
            break;

        if (! giveUpAt.has_value() && shouldStop())
            giveUpAt = steady_clock::now() + milliseconds (graceMs);

        if (giveUpAt.has_value() && steady_clock::now() >= *giveUpAt)
        {
            guard.unlock();
            presetDiskWorkerPinLibrary();
            abandon();
            return false;
        }
    }

    return true;
}

bool PresetDiskWorker::RunWithin (std::function<void()> job, int timeoutMs, const std::function<bool()>& stopNow,
                                  std::shared_ptr<std::atomic<bool>>& ended)
{
    auto flag = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<void> endMark (nullptr, [flag] (void*) { *flag = true; });
    ended = flag;

    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    return Run ([job = std::move (job), endMark = std::move (endMark)] { job(); }, [&stopNow, giveUpAt]
    {
        return (stopNow != nullptr && stopNow()) || juce::Time::getMillisecondCounter() >= giveUpAt;
    });
}
