/*
 * Runs posted tasks in order on one thread, started by the first post(). The loop in runTasks
 * sleeps until there is a task or the end is signalled, and takes the lock only to look at the
 * queue. end() and leave() share finish(), which differs only in joining or detaching the thread.
 */
#include "platform/SerialWorker.h"

namespace olvane::platform
{
// Linux keeps 15 bytes of a thread's name and refuses a longer one outright.
SerialWorker::SerialWorker (juce::String threadName)
    : name (threadName.substring (0, 15))
{
}

SerialWorker::~SerialWorker()
{
    end();
}

bool SerialWorker::post (Task task)
{
    {
        const std::lock_guard<std::mutex> guard (queueLock);

        if (shared->ending)
            return false;

        shared->tasks.push_back (std::move (task));

        // The new thread blocks on the queue's lock until this scope ends, then finds the task
        // already queued.
        if (! thread.joinable() && ! joining)
            thread = std::thread (&SerialWorker::runTasks, shared, name);
    }

    shared->wake.notify_one();
    return true;
}

void SerialWorker::end()
{
    finish (true);
}

void SerialWorker::leave()
{
    finish (false);
}

void SerialWorker::finish (bool wait)
{
    // Declared outside the locked scope so that dropped tasks are destroyed unlocked: a destructor
    // that calls post() would otherwise block on the same lock.
    std::deque<Task> dropped;
    std::thread worker;

    {
        std::unique_lock<std::mutex> guard (queueLock);
        shared->ending = true;
        dropped.swap (shared->tasks);

        // Another end() joins the thread: this one returns when that one has.
        if (joining)
        {
            joined.wait (guard, [this] { return finished; });
            return;
        }

        joining = true;
        worker = std::move (thread);
    }

    shared->wake.notify_all();
    dropped.clear();

    if (worker.joinable())
    {
        // A task cannot wait for its own end.
        jassert (worker.get_id() != std::this_thread::get_id());

        if (wait)
            worker.join();
        else
            worker.detach();
    }

    {
        const std::lock_guard<std::mutex> guard (queueLock);
        finished = true;
    }

    joined.notify_all();
}

void SerialWorker::runTasks (std::shared_ptr<Queue> queue, juce::String threadName)
{
    juce::Thread::setCurrentThreadName (threadName);
    std::unique_lock<std::mutex> guard (queue->lock);

    for (;;)
    {
        queue->wake.wait (guard, [&queue] { return queue->ending || ! queue->tasks.empty(); });

        // Tested before a task is taken, so ending wins over queued work.
        if (queue->ending)
            return;

        auto task = std::move (queue->tasks.front());
        queue->tasks.pop_front();
        guard.unlock();

        task();
        // Frees what the task captured while still unlocked.
        task = nullptr;

        guard.lock();
    }
}

} // namespace olvane::platform
