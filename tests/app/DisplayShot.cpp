/*
 * Captures the X11 root window as a JUCE image, saves it as a PNG, and asks a window to close the
 * way a window manager does. The capture and the close request each open their own connection to
 * the default display and close it again, so no state passes between calls.
 */
#include "DisplayShot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace olvane::test
{
juce::Image grabDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    juce::Image result;

    if (auto* shot = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
                // 0x336699 gives 0x33, 0x66, 0x99.
                auto p = XGetPixel (shot, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                           (juce::uint8) ((p & shot->green_mask) >> 8),
                                                           (juce::uint8) (p & shot->blue_mask)));
            }

        XDestroyImage (shot);
    }

    XCloseDisplay (display);
    return result;
}

bool saveDisplay (const juce::File& file)
{
    auto image = grabDisplay();

    if (! image.isValid())
        return false;

    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture would stay in front of the
    // new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

bool sendCloseRequest (unsigned long windowId)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) windowId;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window; success does not
    // mean the window has closed.
    auto sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event) != 0;
    XFlush (display);
    XCloseDisplay (display);
    return sent;
}
} // namespace olvane::test
