// The hold a host's thread takes on the plug-in's message thread, many times over while the
// message thread runs: each hold keeps the message thread's own work out, and once it is let go
// nothing of it is left for the message thread to touch on the host thread's behalf.
#include "framework/plugin/MessageThreadHold.h"

#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace olvane::test
{
namespace
{
TEST (MessageThreadHold, AHostThreadHoldsTheRunningMessageThreadAgainAndAgain)
{
    // Each round is a hand-over with the message thread, whose part of it may still be running
    // when the host thread, with little to do under its hold, has already let go: rarely, so
    // there are many rounds.
    constexpr int rounds = 3000;

    // Written by the host thread under its hold and by the message thread's own work between the
    // holds: the hold keeps them apart, or ThreadSanitizer sees them meet.
    int shared = 0;
    std::atomic<int> messageThreadWork { 0 };
    std::atomic<bool> finished { false };
    bool heldEveryTime = true;

    std::thread host ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            {
                const MessageThreadHold hold;
                heldEveryTime = heldEveryTime && juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
                ++shared;
            }

            juce::MessageManager::callAsync ([&]
            {
                ++shared;
                ++messageThreadWork;
            });
        }

        finished = true;
    });

    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return finished.load() && messageThreadWork.load() == rounds; }));
    host.join();

    // The released locks go to the message thread behind the last round's work: none is left
    // once the queue ran dry.
    EXPECT_TRUE (EventRecorder::deliverQueued());
    EXPECT_TRUE (heldEveryTime);
    EXPECT_EQ (shared, 2 * rounds);
}
} // namespace
} // namespace olvane::test
