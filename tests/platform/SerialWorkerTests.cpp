#include "platform/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using olvane::platform::SerialWorker;

namespace
{
/** Whether a thread of this process carries the name (as /proc shows it). */
bool serialWorkerThreadExists (const juce::String& name)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            return true;

    return false;
}

/** Waits until no thread of the process carries the name any more. */
bool serialWorkerWaitForThreadEnd (const juce::String& name)
{
    for (int i = 0; i < 30000 && serialWorkerThreadExists (name); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return ! serialWorkerThreadExists (name);
}

/** Posts probes until the worker refuses them: end() has been called. */
void serialWorkerWaitUntilEnding (SerialWorker& worker)
{
    while (worker.post ([] {}))
        std::this_thread::yield();
}
} // namespace

TEST (SerialWorker, EndingWhileATaskRunsWaitsForItAndDropsTheRestUnrun)
{
    SerialWorker worker ("sw-test-ends");
    EXPECT_FALSE (serialWorkerThreadExists ("sw-test-ends"));   // no task, no thread

    std::promise<void> started, gate;
    auto firstStarted = started.get_future();
    auto gateOpened = gate.get_future().share();
    std::atomic<bool> firstFinished { false }, laterRan { false }, endReturned { false }, finishedBeforeEnd { false };
    auto token = std::make_shared<int> (0);

    ASSERT_TRUE (worker.post ([&, gateOpened]
    {
        started.set_value();
        gateOpened.wait();
        firstFinished = true;
    }));

    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (worker.post ([&laterRan, token] { laterRan = true; }));

    firstStarted.wait();
    EXPECT_TRUE (serialWorkerThreadExists ("sw-test-ends"));

    std::thread ender ([&]
    {
        worker.end();
        finishedBeforeEnd = firstFinished.load();
        endReturned = true;
    });

    serialWorkerWaitUntilEnding (worker);

    // However long the running task takes, end() waits for it.
    EXPECT_FALSE (endReturned);
    gate.set_value();
    ender.join();

    EXPECT_TRUE (finishedBeforeEnd);
    EXPECT_FALSE (laterRan);
    EXPECT_EQ (token.use_count(), 1);    // the dropped tasks are gone with end()
    EXPECT_FALSE (worker.post ([&laterRan, token] { laterRan = true; }));
    EXPECT_EQ (token.use_count(), 1);
}

TEST (SerialWorker, LeavingWhileATaskRunsReturnsAtOnceAndTheTaskEndsAfterTheWorkerWent)
{
    auto worker = std::make_unique<SerialWorker> ("sw-test-leaves");
    std::promise<void> started, gate, done;
    auto gateOpened = gate.get_future().share();
    auto finished = done.get_future();
    std::atomic<bool> laterRan { false };
    auto token = std::make_shared<int> (0);

    ASSERT_TRUE (worker->post ([&started, &done, gateOpened]
    {
        started.set_value();
        gateOpened.wait();
        done.set_value();
    }));
    ASSERT_TRUE (worker->post ([&laterRan, token] { laterRan = true; }));
    started.get_future().wait();

    // The task is still held: leave() neither waits for it nor runs the rest, and the worker goes
    // (its destructor's end() does not wait either) while the task runs on.
    worker->leave();
    EXPECT_EQ (token.use_count(), 1);
    EXPECT_FALSE (worker->post ([&laterRan, token] { laterRan = true; }));
    worker.reset();
    EXPECT_EQ (finished.wait_for (std::chrono::seconds (0)), std::future_status::timeout);

    // Let go, the task ends on its own thread, which touches nothing of the freed worker.
    gate.set_value();
    finished.wait();
    EXPECT_FALSE (laterRan);
    EXPECT_TRUE (serialWorkerWaitForThreadEnd ("sw-test-leaves"));
}

TEST (SerialWorker, EndingBeforeTheThreadGotToStartLeavesNoTaskBehind)
{
    // The thread may not have run a single instruction when end() asks it to stop: it is still
    // joined, and each task has either run or been destroyed unrun.
    for (int round = 0; round < 200; ++round)
    {
        auto token = std::make_shared<int> (0);
        std::atomic<int> runs { 0 };

        {
            SerialWorker worker ("sw-test-early");
            ASSERT_TRUE (worker.post ([&runs, token] { ++runs; }));
            worker.end();
        }

        EXPECT_LE (runs.load(), 1);
        EXPECT_EQ (token.use_count(), 1);
    }
}

TEST (SerialWorker, TasksRunInTheOrderTheyWerePosted)
{
    SerialWorker worker ("sw-test-order");
    std::vector<int> order;    // the worker's thread only, until end() has joined it
    std::promise<void> done;
    auto allRan = done.get_future();

    for (int i = 0; i < 100; ++i)
        worker.post ([&order, &worker, &done, i]
        {
            order.push_back (i);

            // A task may post: its task runs after it.
            if (i == 99)
                worker.post ([&order, &done] { order.push_back (100); done.set_value(); });
        });

    allRan.wait();
    worker.end();

    ASSERT_EQ (order.size(), 101u);

    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ (order[(size_t) i], i);
}

TEST (SerialWorker, ManyRoundsOfPostingWhileAnotherThreadEnds)
{
    constexpr int posters = 2, tasksPerPoster = 50;

    for (int round = 0; round < 200; ++round)
    {
        auto token = std::make_shared<int> (0);
        std::vector<std::vector<int>> ran (posters);    // the worker's thread only, until joined
        int accepted[posters] = {};
        std::atomic<int> ready { 0 };

        {
            SerialWorker worker ("sw-test-rounds");
            std::vector<std::thread> threads;

            for (int p = 0; p < posters; ++p)
                threads.emplace_back ([&, p]
                {
                    ++ready;

                    for (int i = 0; i < tasksPerPoster; ++i)
                    {
                        if (! worker.post ([&ran, token, p, i] { ran[(size_t) p].push_back (i); }))
                            break;

                        ++accepted[p];
                    }
                });

            // Both posters are under way when the end comes, some rounds before the first task.
            while (ready.load() < posters)
                std::this_thread::yield();

            worker.end();

            for (auto& t : threads)
                t.join();
        }

        EXPECT_EQ (token.use_count(), 1) << "round " << round;

        // Each poster's tasks ran in its order, without a gap: what was dropped was the tail.
        for (int p = 0; p < posters; ++p)
        {
            ASSERT_LE ((int) ran[(size_t) p].size(), accepted[p]) << "round " << round;

            for (size_t i = 0; i < ran[(size_t) p].size(); ++i)
                ASSERT_EQ (ran[(size_t) p][i], (int) i) << "round " << round << ", poster " << p;
        }
    }
}
