#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Runs the preset database's disk calls (listings, look-ups, reads, writes) on a thread of its
    own, so that a call that never returns (a stalled network mount) holds neither the calling
    thread nor the database's end.

    The caller waits for each call until it returns or, once the caller is asked to stop, until a
    grace period has passed; then the call is abandoned: its thread finishes it alone, and ends
    without touching anything but the job's own shared state. The next call starts a new thread.
    A job must therefore capture only values and shared pointers, never the database nor a
    singleton (the preferences) that the last instance may release. The first thread given up
    keeps the library loaded for the rest of the process (its job returns into the library's
    code, which a host could otherwise unload meanwhile).

    Threads: one caller thread at a time (the scanner, or a thread the database lent it to for
    one call). Everything the caller and the worker share lives in a `Channel`, guarded by its mutex and kept alive by whichever of them is last. */
class PresetDiskWorker
{
public:
    explicit PresetDiskWorker (int graceMilliseconds);

    /** Lets an idle thread end; a busy one is abandoned, never waited for. */
    ~PresetDiskWorker();

    /** Runs the job on the worker thread and waits for it. False when it was abandoned:
        shouldStop turned true and the job then went on for longer than the grace period. */
    bool Run (std::function<void()> job, const std::function<bool()>& shouldStop);

    /** Runs the job as Run does, giving it up once timeoutMs have passed or stopNow turns true
        (then after the grace period). `ended` is set to a flag that turns true once the job is
        gone, run or dropped untaken by an abandoned thread: a caller that gave the call up keeps
        it to know when the disk answers again (a flag set inside the job alone would never turn
        for a job that was dropped). */
    bool RunWithin (std::function<void()> job, int timeoutMs, const std::function<bool()>& stopNow,
                    std::shared_ptr<std::atomic<bool>>& ended);

private:
    struct Channel;
    std::shared_ptr<Channel> channel;
    const int graceMs;

    void abandon();

    JUCE_DECLARE_NON_COPYABLE (PresetDiskWorker)
};
