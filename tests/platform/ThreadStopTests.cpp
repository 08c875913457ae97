#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A thread whose run() ignores the request to exit until the test lets it go. */
class ThreadStopHeldWorker final : public juce::Thread
{
public:
    ThreadStopHeldWorker() : juce::Thread ("Held worker") {}

    void run() override
    {
        started.signal();
        release.wait (-1);
        finished = true;
    }

    juce::WaitableEvent started, release;
    std::atomic<bool> finished { false };
};

/** Lets the held worker go once stopThread says its time-out has passed. */
class ThreadStopReleasingLogger final : public juce::Logger
{
public:
    explicit ThreadStopReleasingLogger (ThreadStopHeldWorker& w) : worker (w) {}

    void logMessage (const juce::String& message) override
    {
        if (message.contains ("Held worker") && message.contains ("did not end"))
        {
            toldOverrun = true;
            worker.release.signal();
        }
    }

    ThreadStopHeldWorker& worker;
    std::atomic<bool> toldOverrun { false };
};
} // namespace

// A thread that outlasts its stop's time-out (a disk call, a loaded machine) is waited for: a kill
// would land inside run() and abort the process, or leave its locks held.
TEST (ThreadStop, AThreadThatOutlastsItsTimeOutIsWaitedForAndEndsItsRunNeverKilled)
{
    ThreadStopHeldWorker worker;
    ThreadStopReleasingLogger logger (worker);
    juce::Logger::setCurrentLogger (&logger);

    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (worker.started.wait (30000));

    const bool stopped = worker.stopThread (1);
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_TRUE (stopped);
    EXPECT_TRUE (logger.toldOverrun.load());
    EXPECT_TRUE (worker.finished.load());
    EXPECT_FALSE (worker.isThreadRunning());
}
