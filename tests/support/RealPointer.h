#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace olvane::test
{
/** The real pointer of the tests' display, moved and pressed through xdotool one step at a time,
    each step ended by the event that shows the program saw it (no fixed waits). Message thread;
    needs a display with a window manager (the "gui" tests) and xdotool. */
class RealPointer
{
public:
    /** Runs xdotool with these arguments and turns the message loop until it has ended well and
        `seen` holds; false when either fails in time. */
    static bool Step (const juce::StringArray& xdotoolArguments, const std::function<bool()>& seen, int timeoutMs = 10000);

    /** Moves the pointer to a point of the screen, waiting for `seen`. */
    static bool MoveTo (juce::Point<int> onScreen, const std::function<bool()>& seen);

    /** Presses or releases the left button, waiting for `seen`. */
    static bool Press (const std::function<bool()>& seen);
    static bool Release (const std::function<bool()>& seen);

    /** Waits until the peer's window is mapped (viewable) on the display, so the pointer's events
        reach it. */
    static bool WaitUntilMapped (juce::ComponentPeer& peer);
};
} // namespace olvane::test
