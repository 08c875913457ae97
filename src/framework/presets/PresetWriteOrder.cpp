#include "framework/presets/PresetWriteOrder.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace
{
struct WriteOrderState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<juce::String> landing;   // full paths
};

/** Made once and never destroyed: an abandoned disk thread may still land a file while the
    process ends. */
WriteOrderState& writeOrderState()
{
    static auto* state = new WriteOrderState();
    return *state;
}
} // namespace

bool PresetWriteOrder::BeginLanding (Ticket& ticket, const juce::File& file)
{
    auto& state = writeOrderState();
    const auto path = file.getFullPathName();
    std::unique_lock<std::mutex> guard (state.mutex);

    state.changed.wait (guard, [&] { return ticket.abandoned || state.landing.count (path) == 0; });

    if (ticket.abandoned)
        return false;

    state.landing.insert (path);
    ++ticket.landing;
    return true;
}

void PresetWriteOrder::EndLanding (Ticket& ticket, const juce::File& file)
{
    auto& state = writeOrderState();

    {
        const std::lock_guard<std::mutex> guard (state.mutex);
        state.landing.erase (file.getFullPathName());
        --ticket.landing;
    }

    state.changed.notify_all();
}

bool PresetWriteOrder::Abandon (Ticket& ticket)
{
    auto& state = writeOrderState();
    bool nothingLanding = false;

    {
        const std::lock_guard<std::mutex> guard (state.mutex);
        ticket.abandoned = true;
        nothingLanding = ticket.landing == 0;
    }

    // A write of this ticket waiting for its turn wakes up and drops its temporary.
    state.changed.notify_all();
    return nothingLanding;
}
