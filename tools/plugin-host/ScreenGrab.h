#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads what the X server shows in an area of the screen. Plug-in editors paint into windows of
    their own, so only the server knows what they look like. */
struct ScreenGrab
{
    /** The area's pixels, or an invalid image without a display. */
    static juce::Image grab (juce::Rectangle<int> area);

    /** How many different colours the image holds, up to maxColoursCounted: a blank area has
        one or two. */
    static int countColours (const juce::Image& image);

    static constexpr int maxColoursCounted = 16;
};
