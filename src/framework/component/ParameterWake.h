#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Wakes the message thread when a host writes a parameter off it, so that the widget shows the
    value at once, at rest as in use, instead of at the update manager's next poll.

    The writer (a host's audio thread) only raises an atomic flag and, the first time since the
    message thread last served it, writes to an event descriptor that the message loop watches:
    no lock, no allocation, nothing of the GUI. The message thread reads the descriptor, lowers
    the flag and runs `serve`, which hands the pending values to their widgets.

    Threads: made and destroyed on the message thread, or with it held (its loop registers and
    unregisters the descriptor); Raise from any thread while the object lives. A serving already
    picked up by the loop when the object goes finds it gone and does nothing. */
class ParameterWake
{
public:
    explicit ParameterWake (std::function<void()> serveOnMessageThread);
    ~ParameterWake();

    /** Any thread, the audio thread included. */
    void Raise() noexcept;

private:
    struct Link
    {
        std::atomic<ParameterWake*> owner { nullptr };
    };

    void served();

    int fd = -1;
    std::atomic<bool> raised { false };
    std::function<void()> serve;
    std::shared_ptr<Link> link = std::make_shared<Link>();

    JUCE_DECLARE_NON_COPYABLE (ParameterWake)
};
