#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Asks the window manager for a new size of a top-level window, without a place.

    JUCE asks for every size together with a place: the window's own less the frame's extents, as
    the conventions for window managers have it. A window manager that reads that place as the
    window's own (evilwm does) then moves the window up and left by its border at every change of
    size. Asked for a size alone, every window manager keeps the window where it stands; the
    component follows when the window manager has applied the size.

    Message thread only. */
struct XWindowResize
{
    /** False without an X display or a native window: the caller sizes the window as JUCE does. */
    static bool RequestSize (juce::ComponentPeer& peer, juce::Rectangle<int> size);

    /** Tells the window manager the smallest and largest size of a top-level window, in its size
        hints. JUCE writes them only after a change of the window's bounds that the window manager
        reports back, and each of its own requests for a place and size replaces every hint with
        the place and size alone, so a window whose limits JUCE set takes any size from the window
        manager. Call it again after every change of the window's bounds or limits.
        False without an X display or a native window. */
    static bool SetSizeLimits (juce::ComponentPeer& peer, juce::Rectangle<int> minimum, juce::Rectangle<int> maximum);
};
