// Kept apart from JUCE: Xlib's macros (None, Bool, Status) clash with JUCE's names.
#include "WindowManagerCheck.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace olvane::test
{
bool windowManagerIsRunning()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // An EWMH window manager names its check window on the root window.
    bool running = false;
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);

    if (check != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                &type, &format, &count, &remaining, &data) == Success)
        {
            running = type == XA_WINDOW && count == 1;

            if (data != nullptr)
                XFree (data);
        }
    }

    XCloseDisplay (display);
    return running;
}

} // namespace olvane::test
