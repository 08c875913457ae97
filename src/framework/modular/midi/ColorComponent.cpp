/*
 * Fills its bounds with the stored ARGB colour, then draws the optional outline over the fill's
 * edge.
 */
#include "framework/modular/midi/ColorComponent.h"

void ColorComponent::SetColor (juce::uint32 argb)
{
    colour = argb;
    repaint();
}

void ColorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colour));

    if (drawOutline)
    {
        g.setColour (juce::Colour (outlineColour));
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}
