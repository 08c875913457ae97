#pragma once

#include <juce_core/juce_core.h>

namespace olvane::services
{
/** The pace of a message-thread poll for work that nothing can announce: the audio thread never
    posts a message, and Xlib's queue gives no signal when a round trip fills it. Such a poll runs
    at its fast interval while it keeps finding work and slows to its resting interval once a
    number of polls in a row found none, so a program at rest wakes a few times a second instead
    of fifty, and the first poll that finds work brings the fast pace back.

    Owned by the poll's timer: message thread only. */
class RestingPace
{
public:
    constexpr RestingPace (int fastIntervalMs, int restingIntervalMs, int quietPollsBeforeResting) noexcept
        : fastMs (fastIntervalMs), restingMs (restingIntervalMs), pollsBeforeResting (quietPollsBeforeResting)
    {
    }

    /** The interval until the next poll, after one that found work or none. */
    int After (bool foundWork) noexcept
    {
        quietPolls = foundWork ? 0 : juce::jmin (quietPolls + 1, pollsBeforeResting);
        return IsResting() ? restingMs : fastMs;
    }

    bool IsResting() const noexcept     { return quietPolls >= pollsBeforeResting; }

    const int fastMs, restingMs;

private:
    const int pollsBeforeResting;
    int quietPolls = 0;
};

} // namespace olvane::services
