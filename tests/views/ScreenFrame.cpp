/*
 * Copies an area of the X11 root window into a JUCE image and counts the pixels in which two
 * images differ, which together tell whether the screen changed between two moments. Each grab
 * opens and closes its own display connection and fetches the area in one request. The comparison
 * keeps nothing between calls and takes images of other formats too, since it converts both first.
 */
#include "ScreenFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace olvane::test
{
juce::Image grabScreenFrame (juce::Rectangle<int> area)
{
    // Declared before the image, so the connection is closed after the image is freed, on the
    // early returns as well.
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr || area.isEmpty())
        return {};

    // XDestroyImage is a macro without an address, so a lambda stands in as the deleter.
    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    const std::unique_ptr<XImage, decltype (destroy)> pixels (
        XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(), (unsigned) area.getWidth(),
                   (unsigned) area.getHeight(), AllPlanes, ZPixmap),
        destroy);

    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    // In this layout four bytes copied on a little-endian machine are the pixel value itself,
    // which saves an XGetPixel call for each pixel.
    const bool direct = pixels->bits_per_pixel == 32 && pixels->byte_order == LSBFirst;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        auto* line = out.getLinePointer (y);

        for (int x = 0; x < area.getWidth(); ++x)
        {
            unsigned long pixel = 0;

            if (direct)
            {
                std::uint32_t value = 0;
                std::memcpy (&value, pixels->data + y * pixels->bytes_per_line + x * 4, 4);
                pixel = value;
            }
            else
            {
                pixel = XGetPixel (pixels.get(), x, y);
            }

            // The shifts fit masks of ff0000, ff00 and ff: 0x1a2b3c gives red 1a, green 2b and
            // blue 3c.
            reinterpret_cast<juce::PixelRGB*> (line + x * out.pixelStride)
                ->setARGB (255, (juce::uint8) ((pixel & pixels->red_mask) >> 16), (juce::uint8) ((pixel & pixels->green_mask) >> 8),
                           (juce::uint8) (pixel & pixels->blue_mask));
        }
    }

    return image;
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;

    // Both as plain RGB, compared a line of bytes at a time.
    const auto first = a.convertedToFormat (juce::Image::RGB), second = b.convertedToFormat (juce::Image::RGB);
    const juce::Image::BitmapData p (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData q (second, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* lineP = p.getLinePointer (y);
        const auto* lineQ = q.getLinePointer (y);

        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* pixelP = lineP + x * p.pixelStride;
            const auto* pixelQ = lineQ + x * q.pixelStride;

            // A pixel counts once however many channels differ. With a tolerance of 8, a
            // difference of 8 passes and 9 counts.
            if (std::abs (pixelP[0] - pixelQ[0]) > tolerance || std::abs (pixelP[1] - pixelQ[1]) > tolerance
                || std::abs (pixelP[2] - pixelQ[2]) > tolerance)
                ++differing;
        }
    }

    return differing;
}
} // namespace olvane::test
