#include "support/RealPointer.h"

#include "support/EventRecorder.h"

namespace olvane::test
{
bool RealPointer::Step (const juce::StringArray& xdotoolArguments, const std::function<bool()>& seen, int timeoutMs)
{
    juce::StringArray command { "xdotool" };
    command.addArray (xdotoolArguments);
    juce::ChildProcess xdotool;

    if (! xdotool.start (command, 0))
        return false;

    // The program's answers to the step arrive while xdotool runs: the loop keeps turning.
    return EventRecorder::pumpUntil ([&] { return ! xdotool.isRunning() && seen(); }, timeoutMs)
           && xdotool.getExitCode() == 0;
}

bool RealPointer::MoveTo (juce::Point<int> onScreen, const std::function<bool()>& seen)
{
    return Step ({ "mousemove", "--sync", juce::String (onScreen.x), juce::String (onScreen.y) }, seen);
}

bool RealPointer::Press (const std::function<bool()>& seen)
{
    return Step ({ "mousedown", "1" }, seen);
}

bool RealPointer::Release (const std::function<bool()>& seen)
{
    return Step ({ "mouseup", "1" }, seen);
}

bool RealPointer::WaitUntilMapped (juce::ComponentPeer& peer)
{
    // xdotool waits for the window to become viewable; one already viewable answers at once.
    const auto window = juce::String ((juce::pointer_sized_uint) peer.getNativeHandle());
    return Step ({ "windowmap", "--sync", window }, [] { return true; });
}
} // namespace olvane::test
