#include "framework/component/ParameterWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

ParameterWake::ParameterWake (std::function<void()> serveOnMessageThread)
    : serve (std::move (serveOnMessageThread))
{
    fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (fd < 0)
        return;

    link->owner.store (this);

    // The loop's callback holds the link, not this object: it may already be picked up for this
    // turn when the object goes.
    juce::LinuxEventLoop::registerFdCallback (fd, [l = link] (int)
    {
        if (auto* owner = l->owner.load())
            owner->served();
    });
}

ParameterWake::~ParameterWake()
{
    link->owner.store (nullptr);

    if (fd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (fd);

    ::close (fd);
}

void ParameterWake::Raise() noexcept
{
    // One write per serving however many values the host writes meanwhile.
    if (fd < 0 || raised.exchange (true))
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
}

void ParameterWake::served()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (fd, &count, sizeof (count));

    // Lowered after the descriptor is emptied and before the values are taken: a write that
    // lands after the values were looked at raises the flag again and wakes the loop again.
    raised.store (false);

    if (serve)
        serve();
}
