/*
 * Paints a scroll bar as three flat rectangles, frame, track and thumb, in fixed colours, and
 * draws nothing for its buttons.
 */
#include "framework/modular/midi/MTKScrollbarLF.h"

void MTKScrollbarLF::drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool)
{
}

void MTKScrollbarLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool,
                                    int thumbStartPosition, int thumbSize, bool, bool)
{
    const auto whole = bar.getLocalBounds();
    g.setColour (juce::Colour (frameColour));
    g.fillRect (whole);

    // A 2-pixel frame stays visible all round; the clamp gives a bar 3 pixels high a track of
    // height 0 rather than -1.
    const juce::Rectangle<int> track (2, 2, juce::jmax (0, whole.getWidth() - 4), juce::jmax (0, whole.getHeight() - 4));
    g.setColour (juce::Colour (trackColour));
    g.fillRect (track);

    // The window's bar is horizontal: the thumb runs along x whatever the bar says.
    const auto thumb = juce::Rectangle<int> (thumbStartPosition, 2, thumbSize, track.getHeight()).getIntersection (track);
    g.setColour (juce::Colour (thumbColour));
    g.fillRect (thumb);
}
