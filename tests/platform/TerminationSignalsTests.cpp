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

// A real signal to this very process: what a logout or `kill` sends the program. The other kind
// arrives while the first is being kept, as a wrapper's SIGTERM follows a terminal's Ctrl+C.
TEST (TerminationSignals, TermAndIntAreOneRequestKeptFirstAnsweredOnTheMessageThreadThenTheDefaultsReturn)
{
    int calls = 0, keeps = 0;
    bool onMessageThread = false, intCaughtWhileKeeping = false;
    olvane::platform::OnTerminationSignal ([&]
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    },
    [&]
    {
        ++keeps;
        intCaughtWhileKeeping = calls == 0 && currentHandlerOf (SIGINT) != SIG_DFL;

        if (intCaughtWhileKeeping)
            ::raise (SIGINT);
    });
    ASSERT_NE (currentHandlerOf (SIGTERM), SIG_DFL);
    ASSERT_NE (currentHandlerOf (SIGINT), SIG_DFL);

    ASSERT_EQ (::raise (SIGTERM), 0);
    ASSERT_TRUE (olvane::test::EventRecorder::pumpUntil ([&] { return calls > 0; }));

    // Whatever else was waiting in the pipe is read by now: the two signals asked once.
    bool drained = false;
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (olvane::test::EventRecorder::pumpUntil ([&] { return drained; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (keeps, 1);
    EXPECT_TRUE (intCaughtWhileKeeping);
    EXPECT_TRUE (onMessageThread);

    // A second signal now ends the process the plain way.
    EXPECT_EQ (currentHandlerOf (SIGTERM), SIG_DFL);
    EXPECT_EQ (currentHandlerOf (SIGINT), SIG_DFL);
}
