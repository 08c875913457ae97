/*
 * Draws the swatch as an ellipse filling its bounds, or as a wedge picture for a random choice;
 * hovering, the palette and the change messages come from the base class, which starts here with
 * red and a white hover outline.
 */
#include "framework/toolbar/ColorCircle.h"

#include "PickerArtwork.h"

ColorCircle::ColorCircle()
    : ColorSquare (juce::Colour (0xFFFF0000), juce::Colour (0xFFFFFFFF)),
      randomImage (this, {})
{
    randomImage.SetStateFromMemory (PickerArtwork::randomwedges_svg, PickerArtwork::randomwedges_svgSize,
                                    StateImageSet::normalState);
}

void ColorCircle::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (isRandom)
    {
        const auto area = randomImage.GetNormalBounds();
        randomImage.Draw (g, StateImageSet::normalState, false, 0.0f, &area);
    }
    else
    {
        g.setColour (colour);
        g.fillEllipse (bounds);
    }

    if (outlineThickness > 0)
    {
        g.setColour (currentOutlineColour());
        g.drawEllipse (bounds, (float) outlineThickness);
    }
}
