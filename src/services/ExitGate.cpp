#include "services/ExitGate.h"

#include <shared_mutex>
#include <thread>

namespace olvane::services
{
namespace
{
struct ExitGateState
{
    std::shared_mutex lock;
    bool closed = false;        // lock
    std::thread::id closer;     // lock: the thread that closed the gate, which still passes
};

/** A logger's line written from outside it, as JUCE's writeToLog does. */
struct ExitGateLoggerAccess : juce::Logger
{
    static void write (juce::Logger& logger, const juce::String& text)
    {
        (logger.*(&ExitGateLoggerAccess::logMessage)) (text);
    }
};

/** Never destroyed: a left thread may pass here while the process's statics go. */
ExitGateState& exitGateState()
{
    static auto* state = new ExitGateState();
    return *state;
}
} // namespace

bool ExitGate::through (const std::function<void()>& fn)
{
    auto& state = exitGateState();
    const std::shared_lock sl (state.lock);

    if (state.closed && std::this_thread::get_id() != state.closer)
        return false;

    fn();
    return true;
}

bool ExitGate::callAsync (std::function<void()> fn)
{
    bool posted = false;
    through ([&] { posted = juce::MessageManager::callAsync (std::move (fn)); });
    return posted;
}

void ExitGate::log (const juce::String& text)
{
    juce::Logger* logger = nullptr;

    if (! through ([&] { logger = juce::Logger::getCurrentLogger(); }))
        return;

    // The logger itself stays: the program's own is never destroyed, and the exit takes it out of
    // JUCE only behind the closed gate.
    if (logger != nullptr)
        ExitGateLoggerAccess::write (*logger, text);
    else
        juce::Logger::outputDebugString (text);
}

void ExitGate::close()
{
    auto& state = exitGateState();
    const std::unique_lock ul (state.lock);
    state.closed = true;
    state.closer = std::this_thread::get_id();
}

void ExitGate::open()
{
    auto& state = exitGateState();
    const std::unique_lock ul (state.lock);
    state.closed = false;
    state.closer = {};
}

} // namespace olvane::services
