/*
 * Copies part of the X root window into an image and samples that image for distinct colours. Each
 * grab opens and closes its own display connection, so it leaves the queue of JUCE's connection
 * alone. An invalid image has no pixels and counts as 0 colours.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <set>

juce::Image ScreenGrab::grab (juce::Rectangle<int> area)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr || area.isEmpty())
        return {};

    const auto root = DefaultRootWindow (display.get());
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (display.get(), root, &rootAttributes);
    // XGetImage fails with BadMatch when the area reaches outside the root, so it is clipped
    // first: x -10 with width 100 becomes x 0 with width 90.
    area = area.getIntersection ({ 0, 0, rootAttributes.width, rootAttributes.height });

    if (area.isEmpty())
        return {};

    // XDestroyImage is a macro: it cannot be named as a deleter.
    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    const std::unique_ptr<XImage, decltype (destroy)> pixels (
        XGetImage (display.get(), root, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                   AllPlanes, ZPixmap),
        destroy);

    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // The shifts rely on red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x336699 gives 0x33, 0x66, 0x99.
            const auto pixel = XGetPixel (pixels.get(), x, y);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & pixels->red_mask) >> 16),
                                                  (juce::uint8) ((pixel & pixels->green_mask) >> 8),
                                                  (juce::uint8) (pixel & pixels->blue_mask)));
        }

    return image;
}

int ScreenGrab::countColours (const juce::Image& image)
{
    std::set<juce::uint32> seen;

    // Looks at every third pixel of every third row; both loops stop at the cap, so the result
    // never exceeds it.
    for (int y = 0; y < image.getHeight() && seen.size() < (size_t) maxColoursCounted; y += 3)
        for (int x = 0; x < image.getWidth() && seen.size() < (size_t) maxColoursCounted; x += 3)
            seen.insert (image.getPixelAt (x, y).getARGB());

    return (int) seen.size();
}
