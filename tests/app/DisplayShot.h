#pragma once

#include <juce_graphics/juce_graphics.h>

namespace olvane::test
{
/** What the X display shows now (the whole screen), or an invalid image without a display. */
juce::Image grabDisplay();

/** Saves grabDisplay() as a PNG; false when there was nothing to save. */
bool saveDisplay (const juce::File& file);
} // namespace olvane::test
