#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Keeps a top-level window's smallest and largest size in its size hints (WM_NORMAL_HINTS),
    whoever writes them.

    JUCE rewrites the hints on its own at moments the window cannot foresee: each request of its
    own for a place and size replaces them with the place and size alone, and each bounds change
    the window manager reports writes limits less the frame's extents, as if the window's size
    were its frame's. Between such a write and the next change the window manager takes any size.
    The watch has a display connection of its own that hears every change of the window's hints
    (PropertyNotify) and puts the limits back into whatever was written, keeping the rest of it.

    The limits are the window's own size without the window manager's frame, in logical pixels.
    Does nothing without an X display. Message thread only: the connection is read from the
    message loop. */
class XSizeLimitsWatch
{
public:
    XSizeLimitsWatch();
    ~XSizeLimitsWatch();

    /** Holds these limits in the hints of the peer's window from now on, and writes them at once
        when the hints lack them. Cheap when neither the window nor the limits changed since the
        last call. False without an X display or a native window. */
    bool Hold (juce::ComponentPeer& peer, juce::Rectangle<int> minimum, juce::Rectangle<int> maximum);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (XSizeLimitsWatch)
};
