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

        if (ending)
            return false;

        queue.push_back (std::move (task));

        if (! thread.joinable())
            thread = std::thread ([this] { runTasks(); });
    }

    wake.notify_one();
    return true;
}

void SerialWorker::end()
{
    std::deque<Task> dropped;
    std::thread worker;

    {
        std::unique_lock<std::mutex> guard (queueLock);
        ending = true;
        dropped.swap (queue);

        // Another end() joins the thread: this one returns when that one has.
        if (joining)
        {
            joined.wait (guard, [this] { return finished; });
            return;
        }

        joining = true;
        worker = std::move (thread);
    }

    wake.notify_all();
    dropped.clear();

    if (worker.joinable())
    {
        // A task cannot wait for its own end.
        jassert (worker.get_id() != std::this_thread::get_id());
        worker.join();
    }

    {
        const std::lock_guard<std::mutex> guard (queueLock);
        finished = true;
    }

    joined.notify_all();
}

void SerialWorker::runTasks()
{
    juce::Thread::setCurrentThreadName (name);
    std::unique_lock<std::mutex> guard (queueLock);

    for (;;)
    {
        wake.wait (guard, [this] { return ending || ! queue.empty(); });

        if (ending)
            return;

        auto task = std::move (queue.front());
        queue.pop_front();
        guard.unlock();

        task();
        task = nullptr;

        guard.lock();
    }
}

} // namespace olvane::platform
