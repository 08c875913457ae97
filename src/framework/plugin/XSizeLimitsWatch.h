#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Keeps a top-level window's smallest and largest size in its size hints (WM_NORMAL_HINTS), whoever
    writes them, within a bound.

    JUCE rewrites the hints on its own at moments the window cannot foresee: each request of its
    own for a place and size replaces them with the place and size alone, and each bounds change
    the window manager reports writes limits less the frame's extents, as if the window's size
    were its frame's. Between such a write and the next change the window manager takes any size.
    The watch has a display connection of its own that hears every change of the window's hints
    (PropertyNotify) and puts the limits back into whatever was written, keeping the rest of it.

    Another client may take the limits out again after each write of the watch's (a window
    manager's helper that wants every window freely sized): answering each of those would be a
    fight without end, as fast as both sides go. So the watch answers at most a few writes in a
    row that come less than a second apart; then it leaves the hints to the other side until the
    window's size or its limits change, and writes them once more then. Writes that come further
    apart are each answered. A move is no such change: a window manager that places the window
    again whenever its hints change moves it at each of the watch's writes, and rearming on that
    would make the fight endless again.

    The limits are the window's own size without the window manager's frame, in logical pixels.
    Does nothing without an X display. Message thread only: the connection is read from the
    message loop, and every call comes from the message thread.
*/
class XSizeLimitsWatch
{
public:
    /** How many writes in a row, each less than `burstGapMs` after the answer before, are
        answered before the watch leaves the hints alone. */
    static constexpr int maxAnswersInBurst = 5;
    static constexpr juce::uint32 burstGapMs = 1000;

    XSizeLimitsWatch();
    ~XSizeLimitsWatch();

    /** Holds these limits in the hints of the peer's window from now on, and writes them at once
        when the hints lack them. Cheap when neither the window nor the limits changed since the
        last call. False without an X display or a native window. */
    bool Hold (juce::ComponentPeer& peer, juce::Rectangle<int> minimum, juce::Rectangle<int> maximum);

    /** The window changed its size (the user resized it, or the program did): a watch that left
        the hints to another client puts the limits back and answers again. Not for a move, which
        another client may cause at each write. */
    void WindowResized();

    /** Whether the watch left the hints to another client that kept taking the limits out. */
    bool HasGivenUp() const noexcept;

    /** How often the watch has written the hints since it began. */
    int GetWriteCount() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (XSizeLimitsWatch)
};
