#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
const juce::String lockName = "juceAppLock_Vaskel Audio Olvane";

/** True while some process holds the program's single-instance lock. */
bool instanceLockHeld()
{
    juce::InterProcessLock probe (lockName);
    return ! probe.enter (0);
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (20))
        if (condition())
            return true;

    return condition();
}

std::unique_ptr<juce::ChildProcess> startProgram (const juce::StringArray& arguments)
{
    auto process = std::make_unique<juce::ChildProcess>();
    juce::StringArray command { OLVANE_PROGRAM_PATH };
    command.addArray (arguments);
    return process->start (command, 0) ? std::move (process) : nullptr;
}
} // namespace

TEST (SingleInstance, ASecondStartEndsButTheRelaunchedCopyWaitsForTheLock)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    olvane::test::TemporarySystemRoot root;
    ASSERT_FALSE (instanceLockHeld()) << "another copy of the program is running";

    auto first = startProgram ({});
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (waitUntil (instanceLockHeld, 20000));

    // A plain second start hands over and ends at once.
    auto second = startProgram ({});
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->waitForProcessToFinish (10000));

    // The copy the administrator relaunch starts waits while the first still runs...
    auto relaunched = startProgram ({ "-appdatapath", root.root().getChildFile ("user data").getFullPathName() });
    ASSERT_NE (relaunched, nullptr);
    juce::Thread::sleep (1500);
    EXPECT_TRUE (relaunched->isRunning());

    // ...and takes over once the first has gone.
    first->kill();
    first->waitForProcessToFinish (5000);
    juce::Thread::sleep (1000);
    EXPECT_TRUE (relaunched->isRunning());
    EXPECT_TRUE (waitUntil (instanceLockHeld, 5000));

    relaunched->kill();
    relaunched->waitForProcessToFinish (5000);
}
