#include "framework/presets/PresetDiskWorker.h"

#include "platform/LibraryThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

struct PresetDiskWorker::Channel
{
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;   // set by the caller, taken by the worker
    bool done = false;
    bool closed = false;

    static void serve (std::shared_ptr<Channel> self)
    {
        // Counted among the library's threads while it may reach the preset write order.
        olvane::platform::markLibraryThread();
        std::unique_lock<std::mutex> guard (self->mutex);

        for (;;)
        {
            self->wake.wait (guard, [&] { return self->closed || self->job != nullptr; });

            if (self->closed)
            {
                guard.unlock();
                delayBeforeLeaving();
                return;
            }

            auto job = std::move (self->job);
            self->job = nullptr;

            guard.unlock();
            job();
            guard.lock();

            self->done = true;
            self->wake.notify_all();
        }
    }

    /** A test's stand-in for a busy machine that runs a woken thread late:
        OLVANE_TEST_DISK_WORKER_END_DELAY_MS (read once per load of the code, 0 to 10000) holds the
        thread that long once its owner's end has woken it, before it leaves. */
    static void delayBeforeLeaving()
    {
        static const int delayMs = []
        {
            const auto* value = std::getenv ("OLVANE_TEST_DISK_WORKER_END_DELAY_MS");
            return value != nullptr ? juce::jlimit (0, 10000, juce::String (value).getIntValue()) : 0;
        }();

        if (delayMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
    }
};

PresetDiskWorker::PresetDiskWorker (int graceMilliseconds)
    : graceMs (graceMilliseconds)
{
}

PresetDiskWorker::~PresetDiskWorker()
{
    close (true);
}

void PresetDiskWorker::close (bool join)
{
    if (channel == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (channel->mutex);
        channel->closed = true;
    }

    channel->wake.notify_all();
    channel.reset();

    if (! thread.joinable())
        return;

    if (join)
        thread.join();
    else
        thread.detach();
}

bool PresetDiskWorker::Run (std::function<void()> job, const std::function<bool()>& shouldStop)
{
    using namespace std::chrono;

    if (channel == nullptr)
    {
        channel = std::make_shared<Channel>();
        thread = std::thread (&Channel::serve, channel);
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
            olvane::platform::keepLibraryLoaded ("a preset disk thread was given up inside a disk call");
            close (false);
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

    const auto started = juce::Time::getMillisecondCounter();
    const auto bound = (juce::uint32) juce::jmax (0, timeoutMs);

    // Differences of the wrapping counter, so that its wrap gives no early or late give-up.
    return Run ([job = std::move (job), endMark = std::move (endMark)] { job(); }, [&stopNow, started, bound]
    {
        return (stopNow != nullptr && stopNow()) || juce::Time::getMillisecondCounter() - started >= bound;
    });
}

//==============================================================================
namespace
{
/** What reach throws at a refused path; caught around the job only. */
struct PresetStalledFolderRefusal {};

/** The folder that stands for a path a hung call reached: its root, or the path itself. */
juce::File presetStalledFolderOf (const juce::File& path, const juce::Array<juce::File>& roots)
{
    for (const auto& root : roots)
        if (root != juce::File() && (path == root || path.isAChildOf (root)))
            return root;

    return path;
}
} // namespace

struct PresetStalledFolders::List
{
    /** A folder where a call given up on has not ended. */
    struct Held
    {
        juce::File folder;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    std::mutex mutex;
    std::vector<Held> folders;   // mutex

    /** Call under mutex. Forgets the folders whose calls have ended; whether one of the others
        holds path. */
    bool covers (const juce::File& path)
    {
        folders.erase (std::remove_if (folders.begin(), folders.end(), [] (const Held& f) { return f.ended->load(); }),
                       folders.end());

        return std::any_of (folders.begin(), folders.end(), [&path] (const Held& f)
        {
            return path == f.folder || path.isAChildOf (f.folder);
        });
    }
};

PresetStalledFolders::PresetStalledFolders()
    : list (std::make_shared<List>())
{
}

bool PresetStalledFolders::RunWithin (PresetDiskWorker& worker, std::function<void (const Reach&)> job, Reach hook,
                                      juce::Array<juce::File> roots, int timeoutMs, const std::function<bool()>& stopNow,
                                      bool* refused)
{
    // What the job reached, and whether it was refused: shared with the job, which may go on
    // alone after the call was given up.
    struct Progress
    {
        std::mutex mutex;
        juce::File last;                     // mutex
        juce::Array<juce::File> entered;     // mutex: the folders (see presetStalledFolderOf) reached
        std::atomic<bool> refused { false };
    };

    auto progress = std::make_shared<Progress>();

    Reach reach = [progress, list = list, roots, hook = std::move (hook)] (const juce::File& path)
    {
        if (path == juce::File())
            return;

        const auto folder = presetStalledFolderOf (path, roots);
        bool entered = false;

        {
            const std::lock_guard<std::mutex> guard (progress->mutex);
            entered = progress->entered.contains (folder);
        }

        // Only a folder the job has not touched yet is refused: one it already works in (a file
        // reached again inside its write) is left to the job's own bound, so that a write is
        // never cut off halfway.
        if (! entered)
        {
            const std::lock_guard<std::mutex> guard (list->mutex);

            if (list->covers (path))
                throw PresetStalledFolderRefusal {};
        }

        {
            const std::lock_guard<std::mutex> guard (progress->mutex);
            progress->last = path;
            progress->entered.addIfNotAlreadyThere (folder);
        }

        if (hook != nullptr)
            hook (path);
    };

    std::shared_ptr<std::atomic<bool>> ended;
    const auto finished = worker.RunWithin ([job = std::move (job), reach, progress]
    {
        try
        {
            job (reach);
        }
        catch (const PresetStalledFolderRefusal&)
        {
            progress->refused = true;
        }
    }, timeoutMs, stopNow, ended);

    if (refused != nullptr)
        *refused = finished && progress->refused.load();

    if (finished)
        return ! progress->refused.load();

    // A call that hung before it reached anything names no folder: the next calls find out alone.
    juce::File last;

    {
        const std::lock_guard<std::mutex> guard (progress->mutex);
        last = progress->last;
    }

    if (last != juce::File())
    {
        const std::lock_guard<std::mutex> guard (list->mutex);
        list->folders.push_back ({ presetStalledFolderOf (last, roots), ended });
    }

    return false;
}
