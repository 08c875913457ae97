/*
 * Reads, writes and listens to a window's size hints over X connections of its own, so the program
 * that owns the window meets them as the work of another client. The free functions open a
 * connection, do one thing and close it; the classes keep theirs from construction to destruction
 * and drain its event queue when a test asks. XSync() stands before each drain, so that events the
 * server has already sent are in the queue, and after the writes, so that the server has processed
 * them on return. Without a display the calls give a neutral result.
 */
#include "WindowHints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace olvane::test
{
juce::String sizeHintLimits (unsigned long windowId)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "no display";

    XSizeHints hints {};
    long supplied = 0;
    juce::String limits ("no hints");

    // Zero means the window has no such property, and the text stays "no hints".
    if (XGetWMNormalHints (display, (Window) windowId, &hints, &supplied) != 0)
    {
        // The width and height fields mean something only when their flag is set. Hints with a
        // minimum alone read like "min 1024x830 max none".
        auto size = [] (bool given, int width, int height) { return given ? juce::String (width) + "x" + juce::String (height) : juce::String ("none"); };
        limits = "min " + size ((hints.flags & PMinSize) != 0, hints.min_width, hints.min_height)
               + " max " + size ((hints.flags & PMaxSize) != 0, hints.max_width, hints.max_height);
    }

    XCloseDisplay (display);
    return limits;
}

bool writeHintsWithoutLimits (unsigned long windowId)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, (Window) windowId, &attributes);
    XSizeHints hints {};
    // XSetWMNormalHints() replaces the whole property, so leaving out PMinSize and PMaxSize here
    // is what takes the limits away.
    hints.flags = USSize | USPosition;
    hints.x = attributes.x;
    hints.y = attributes.y;
    hints.width = attributes.width;
    hints.height = attributes.height;
    XSetWMNormalHints (display, (Window) windowId, &hints);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool sendConfigureNotify (unsigned long windowId)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, (Window) windowId, &attributes);
    XEvent event {};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = (Window) windowId;
    event.xconfigure.window = (Window) windowId;
    event.xconfigure.x = attributes.x;
    event.xconfigure.y = attributes.y;
    event.xconfigure.width = attributes.width;
    event.xconfigure.height = attributes.height;
    // The event goes to the clients that selected StructureNotifyMask on this window. A nonzero
    // result says that the event could be sent, not that the window has handled it.
    auto sent = XSendEvent (display, (Window) windowId, False, StructureNotifyMask, &event) != 0;
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}

HintsWrites::HintsWrites (unsigned long windowId) : display (XOpenDisplay (nullptr)), window (windowId)
{
    if (display != nullptr)
    {
        // An event mask belongs to one connection, so this leaves the selection of the window's
        // own program alone. Writes made before this point are not heard.
        XSelectInput (static_cast<Display*> (display), (Window) window, PropertyChangeMask);
        XSync (static_cast<Display*> (display), False);
    }
}

HintsWrites::~HintsWrites()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

// Returns the total since construction, not since the last call: two writes, a call, one more
// write and another call give 2 and then 3.
int HintsWrites::count()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return writes;

    XSync (d, False);

    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);

        // PropertyNotify arrives for the window's other properties too, such as its title; those
        // events are taken off the queue and dropped.
        if (event.type == PropertyNotify && event.xproperty.window == (Window) window && event.xproperty.atom == XA_WM_NORMAL_HINTS)
            ++writes;
    }

    return writes;
}

HintsStripper::HintsStripper (unsigned long windowId) : display (XOpenDisplay (nullptr)), window (windowId)
{
    if (display != nullptr)
    {
        XSelectInput (static_cast<Display*> (display), (Window) window, PropertyChangeMask);
        XSync (static_cast<Display*> (display), False);
    }
}

HintsStripper::~HintsStripper()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool HintsStripper::strip()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return false;

    XWindowAttributes attributes {};
    XGetWindowAttributes (d, (Window) window, &attributes);
    XSizeHints hints {};
    hints.flags = USSize | USPosition;
    hints.x = attributes.x;
    hints.y = attributes.y;
    hints.width = attributes.width;
    hints.height = attributes.height;
    XSetWMNormalHints (d, (Window) window, &hints);
    XSync (d, False);
    return true;
}

// Several writes read in one call count as one restoration. The write that strip() makes is heard
// on this connection as well, at the next call, but its hints carry no limits and so do not count.
void HintsStripper::answerWrites()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return;

    XSync (d, False);
    bool written = false;

    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
        written = written || (event.type == PropertyNotify && event.xproperty.window == (Window) window
                              && event.xproperty.atom == XA_WM_NORMAL_HINTS);
    }

    XSizeHints hints {};
    long supplied = 0;

    // The hints are read as they stand now, not as they were at the event, so limits that were put
    // in and taken out again before this call are not counted.
    if (written && XGetWMNormalHints (d, (Window) window, &hints, &supplied) != 0 && (hints.flags & (PMinSize | PMaxSize)) != 0)
    {
        ++restorations;
        strip();
    }
}

HintsPlacer::HintsPlacer (unsigned long windowId) : display (XOpenDisplay (nullptr)), window (windowId)
{
    if (display != nullptr)
    {
        XSelectInput (static_cast<Display*> (display), (Window) window, PropertyChangeMask);
        XSync (static_cast<Display*> (display), False);
    }
}

HintsPlacer::~HintsPlacer()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

// Reading the events uses them up: a second call without a new write in between returns false,
// even though the hints still carry limits.
bool HintsPlacer::heardWrite()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return false;

    XSync (d, False);
    bool written = false;

    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
        written = written || (event.type == PropertyNotify && event.xproperty.window == (Window) window
                              && event.xproperty.atom == XA_WM_NORMAL_HINTS);
    }

    XSizeHints hints {};
    long supplied = 0;
    return written && XGetWMNormalHints (d, (Window) window, &hints, &supplied) != 0 && (hints.flags & (PMinSize | PMaxSize)) != 0;
}

void HintsPlacer::move()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return;

    // One pixel right of where the window is now: whether the window manager reads a client's
    // place as the window's own or its frame's, the window moves.
    Window child = 0;
    int x = 0, y = 0;
    // Asks for the window's corner in root coordinates. Its attributes would give the place
    // relative to the parent, which may be a window manager's frame.
    XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    XMoveWindow (d, (Window) window, x + 1, y);
    XSync (d, False);
    ++moveCount;
}
} // namespace olvane::test
