/*
 * Checks that lowering a worker's priority is passed on to a thread the worker starts, while the
 * calling test thread keeps its own.
 */
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{
int niceOfThisThread()
{
    // Linux keeps a nice value for each thread, so the thread's own ID is asked for, not the
    // process's.
    return getpriority (PRIO_PROCESS, (id_t) gettid());
}
} // namespace

TEST (ThreadPriority, OnlyTheCallingThreadAndTheThreadsItStartsYield)
{
    const auto before = niceOfThisThread();
    int lowered = 0, inherited = 0;
    bool changed = false;

    std::thread worker ([&]
    {
        changed = olvane::platform::LowerThisThreadsPriority (5);
        lowered = niceOfThisThread();
        // Started after the lowering, because a thread takes its creator's nice value at birth.
        std::thread child ([&] { inherited = niceOfThisThread(); });
        child.join();
    });

    worker.join();

    ASSERT_TRUE (changed);
    // 19 is the weakest nice value: 0 becomes 5, but 17 becomes 19.
    EXPECT_EQ (lowered, std::min (before + 5, 19));
    EXPECT_EQ (inherited, lowered);
    EXPECT_EQ (niceOfThisThread(), before);
}
