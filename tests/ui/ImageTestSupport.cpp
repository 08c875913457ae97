/*
 * Builds test pictures in memory, as encoded PNG bytes, SVG text or a blank canvas, with no state
 * shared between calls.
 */
#include "ImageTestSupport.h"

namespace olvane::test
{
juce::MemoryBlock makePng (int width, int height, juce::Colour fill,
                           const juce::Array<juce::Point<int>>& marks, juce::Colour markColour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), fill);

    for (auto mark : marks)
        image.setPixelAt (mark.x, mark.y, markColour);

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream (bytes, false);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    // Trims the block to the bytes written; it must come before the return, or spare capacity
    // could be copied along.
    stream.flush();
    return bytes;
}

juce::String makeSquareSvg (int size, juce::Colour fill)
{
    // Passing false leaves out the alpha, so red becomes "#FF0000".
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (size) + "\" height=\""
         + juce::String (size) + "\" viewBox=\"0 0 " + juce::String (size) + " " + juce::String (size)
         + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (size) + "\" height=\"" + juce::String (size)
         + "\" fill=\"#" + fill.toDisplayString (false) + "\"/></svg>";
}

juce::Image makeCanvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

} // namespace olvane::test
