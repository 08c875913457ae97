#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** Runs the preset database's disk calls (listings, look-ups, reads, writes) on a thread of its
    own, so that a call that never returns (a stalled network mount) holds neither the calling
    thread nor the database's end.

    The caller waits for each call until it returns or, once the caller is asked to stop, until a
    grace period has passed; then the call is abandoned: its thread finishes it alone, and ends
    without touching anything but the job's own shared state. The next call starts a new thread.
    A job must therefore capture only values and shared pointers, never the database nor a
    singleton (the preferences) that the last instance may release. The first thread given up
    keeps the library loaded for the rest of the process (its job returns into the library's
    code, which a host could otherwise unload meanwhile). Every other thread is joined by the
    worker's end: no thread of this class runs in the library after its owner is gone, unless
    the library stays loaded for it.

    Threads: one caller thread at a time (the scanner, or a thread the database lent it to for
    one call), which also makes and destroys the worker. Everything the caller and the worker
    share lives in a `Channel`, guarded by its mutex and kept alive by whichever of them is last;
    the thread handle is the caller's. */
class PresetDiskWorker
{
public:
    explicit PresetDiskWorker (int graceMilliseconds);

    /** Ends the thread and joins it. It is idle here (a call either returned or was abandoned,
        and an abandoned thread is no longer this worker's), so the join waits for no disk call,
        only for the thread to wake up and leave. */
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
    std::thread thread;   // runs Channel::serve while channel is set
    const int graceMs;

    /** Tells the thread to end once it is done. Joined, or (a call given up) let go with the
        library kept loaded. */
    void close (bool join);

    JUCE_DECLARE_NON_COPYABLE (PresetDiskWorker)
};

/** The folders in which a bounded disk call of one owner (a database, a preset manager) was
    given up and has not ended. A hung network mount holds every call that reaches it, while the
    folders elsewhere (a local disk the user moves the presets to) still answer.

    A folder stands for the part of the disk a hung call touched: the root among the given ones
    (the user and the factory preset folders) that holds the path the call reached last, or that
    path itself outside them. A later call that reaches a path at or below such a folder, one it
    has not reached before, is refused there: its job ends before it touches the path (reach
    throws, and nothing but this class may catch it) and the call answers false at once, instead
    of waiting out its own time-out on a thread that would hang beside the first. Calls that
    reach other paths go on.

    Threads: any; calls may overlap. The list is guarded by its own mutex, which no disk call is
    made under, and shared with the jobs, as is each call's progress, so an abandoned job may
    reach on alone after its owner is gone. */
class PresetStalledFolders
{
public:
    PresetStalledFolders();

    using Reach = std::function<void (const juce::File&)>;

    /** Runs the job on the worker as PresetDiskWorker::RunWithin does; the job calls reach with
        each file or folder before it touches it, and reach passes it on to hook (none when
        null). reach with no file (juce::File()) only marks a step inside the work on the place
        reached last (one system call of a read, where a caller may stop it): it never throws
        here and is not passed on. False when the call was given up on, or refused (then
        `refused` is set). */
    bool RunWithin (PresetDiskWorker& worker, std::function<void (const Reach&)> job, Reach hook,
                    juce::Array<juce::File> roots, int timeoutMs, const std::function<bool()>& stopNow,
                    bool* refused = nullptr);

private:
    struct List;
    std::shared_ptr<List> list;

    JUCE_DECLARE_NON_COPYABLE (PresetStalledFolders)
};
