#pragma once

#include <juce_graphics/juce_graphics.h>

namespace olvane::test
{
/** What the X server shows now in an area of the screen, read fast enough to take several frames
    while an animation runs; an invalid image without a display. */
juce::Image grabScreenFrame (juce::Rectangle<int> area);

/** How many pixels of two images of one size differ by more than the tolerance in a channel;
    -1 when the sizes differ. */
int countDifferingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 8);
} // namespace olvane::test
