// Kept apart from JUCE: Xlib's macros (None, Bool, Status) clash with JUCE's names.
#include "ServerPress.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace olvane::test
{
bool pressLeftButtonOnServer (bool down)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool sent = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor)
                      && XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime) != 0;

    // The answer to a request comes after the server has handled every earlier one.
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}

} // namespace olvane::test
