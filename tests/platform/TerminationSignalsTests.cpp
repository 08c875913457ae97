#include "platform/TerminationSignals.h"

#include "support/EventRecorder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

namespace
{
void (*currentHandlerOf (int signalNumber)) (int)
{
    struct sigaction current {};
    ::sigaction (signalNumber, nullptr, &current);
    return current.sa_handler;
}
} // namespace

// A real signal to this very process: what a logout or `kill` sends the program.
TEST (TerminationSignals, TermAndIntAreOneRequestAnsweredOnTheMessageThreadThenTheDefaultsReturn)
{
    int calls = 0;
    bool onMessageThread = false;
    olvane::platform::OnTerminationSignal ([&]
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_NE (currentHandlerOf (SIGTERM), SIG_DFL);
    ASSERT_NE (currentHandlerOf (SIGINT), SIG_DFL);

    ASSERT_EQ (::raise (SIGTERM), 0);
    ASSERT_EQ (::raise (SIGINT), 0);
    ASSERT_TRUE (olvane::test::EventRecorder::pumpUntil ([&] { return calls > 0; }));

    // Whatever else was waiting in the pipe is read by now: the two signals asked once.
    bool drained = false;
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (olvane::test::EventRecorder::pumpUntil ([&] { return drained; }));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);

    // A second signal now ends the process the plain way.
    EXPECT_EQ (currentHandlerOf (SIGTERM), SIG_DFL);
    EXPECT_EQ (currentHandlerOf (SIGINT), SIG_DFL);
}
