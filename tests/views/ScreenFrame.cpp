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
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr || area.isEmpty())
        return {};

    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    const std::unique_ptr<XImage, decltype (destroy)> pixels (
        XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(), (unsigned) area.getWidth(),
                   (unsigned) area.getHeight(), AllPlanes, ZPixmap),
        destroy);

    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    const bool direct = pixels->bits_per_pixel == 32 && pixels->byte_order == LSBFirst;

    for (int y = 0; y < area.getHeight(); ++y)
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

            out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel & pixels->red_mask) >> 16),
                                                    (juce::uint8) ((pixel & pixels->green_mask) >> 8),
                                                    (juce::uint8) (pixel & pixels->blue_mask)));
        }

    return image;
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = first.getPixelColour (x, y), q = second.getPixelColour (x, y);

            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++differing;
        }

    return differing;
}
} // namespace olvane::test
