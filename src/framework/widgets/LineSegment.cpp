/*
 * Draws a line whose colour and thickness follow the state, clamped to the colours.
 */
#include "framework/widgets/LineSegment.h"

void LineSegment::Draw (juce::Graphics& g, int state)
{
    const auto s = (size_t) juce::jlimit (0, (int) colours.size() - 1, state);
    g.setColour (colours[s]);
    g.drawLine ({ start, end }, thicknesses[s]);
}
