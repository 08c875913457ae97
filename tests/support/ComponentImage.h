#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane::test
{
/** Paints a component (and its children) into an image, without any display. */
juce::Image paintToImage (juce::Component& component, float scale = 1.0f);

/** Saves an image as PNG, creating the folder; returns false when it cannot. */
bool savePng (const juce::Image& image, const juce::File& file);

/** True when two colours differ by at most `tolerance` in every channel. */
bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 2);

} // namespace olvane::test
