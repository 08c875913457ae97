#pragma once

#include <juce_graphics/juce_graphics.h>

namespace olvane::test
{
/** What the X display shows now (the whole screen), or an invalid image without a display. */
juce::Image grabDisplay();

/** Saves grabDisplay() as a PNG; false when there was nothing to save. */
bool saveDisplay (const juce::File& file);

/** Asks a top-level window to close as the window manager does when its close button is pressed
    (WM_DELETE_WINDOW); false without a display. */
bool sendCloseRequest (unsigned long windowId);
} // namespace olvane::test
