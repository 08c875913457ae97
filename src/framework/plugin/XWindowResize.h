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
};
