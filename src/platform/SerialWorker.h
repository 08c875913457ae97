#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace olvane::platform
{
/** One thread of its own that runs the tasks handed to it, one at a time, in the order they were
    posted. The thread is made with the first task, so an owner that never posts one starts none.

    It is never killed. end() (and the destructor, which calls it) lets the running task finish
    however long that takes, drops the tasks that have not started and joins the thread. A task
    that must not be lost is waited for by its owner before the worker ends; the owners so far
    either wait for their work or want it dropped (a view built for a manager that is going).
    A dropped task is destroyed on the thread that called end(), a task that ran on the worker's
    thread, right after it ran.

    Threads and locks:
    - post() may be called from any thread, the worker's own included.
    - end() from any thread but the worker's own (a task cannot wait for itself). It may be called
      more than once, and from several threads: each returns once the thread has been joined by
      one of them.
    - `queueLock` guards the queue, `ending` and the thread object; it is never held while a task
      runs, is destroyed, or while the thread is joined.
    - A task runs with no lock of this object held, so it may post further tasks.
    - leave() is end() for an owner that must not wait (a quit while the disk holds a task): the
      running task finishes on its own, after the worker may be gone. The queue, its lock and
      its signal are shared between the worker and its thread, so the thread touches nothing
      the worker freed; what the task itself touches its owner keeps alive in the task.
*/
class SerialWorker
{
public:
    using Task = std::function<void()>;

    /** threadName names the thread for debuggers and sanitizer reports (15 characters kept). */
    explicit SerialWorker (juce::String threadName);

    /** The same as end(). */
    ~SerialWorker();

    /** Queues a task behind those posted before it, starting the thread when there is none yet.
        False once end() has been called: the task is then destroyed here, unrun. */
    bool post (Task task);

    /** Lets the running task finish, drops those not started, and joins the thread, waiting
        however long the running task takes. Later posts are refused. */
    void end();

    /** Drops the tasks not started and returns at once: a running task ends on its own, and the
        thread with it. Later posts are refused, and end() then returns at once. */
    void leave();

private:
    struct Queue
    {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<Task> tasks;      // lock
        bool ending = false;         // lock
    };

    static void runTasks (std::shared_ptr<Queue> queue, juce::String name);
    void finish (bool wait);

    const juce::String name;
    const std::shared_ptr<Queue> shared = std::make_shared<Queue>();

    // The lock and signal of the queue's own: the thread object and the end's state are
    // guarded by it too.
    std::mutex& queueLock = shared->lock;
    std::condition_variable joined;
    std::thread thread;              // queueLock; moved out by the end() that joins it
    bool joining = false;            // queueLock: an end() has taken the thread to join it
    bool finished = false;           // queueLock: that end() has joined it

    JUCE_DECLARE_NON_COPYABLE (SerialWorker)
};

} // namespace olvane::platform
