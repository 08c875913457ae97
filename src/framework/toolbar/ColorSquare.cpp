/*
 * Keeps a colour choice and lends it to its palette for editing. A click copies the choice into
 * the picker and opens it; the picker's change message brings the result back, and the swatch
 * repaints and sends its own message on.
 */
#include "framework/toolbar/ColorSquare.h"

ColorSquare::ColorSquare (juce::Colour initialColour, juce::Colour hoverOutline)
    : colour (initialColour), hoverOutlineColour (hoverOutline)
{
    picker.addChangeListener (this);
}

ColorSquare::~ColorSquare()
{
    picker.removeChangeListener (this);
}

void ColorSquare::SetChoice (juce::Colour newColour, bool random)
{
    colour = newColour;
    isRandom = random;
    repaint();
}

void ColorSquare::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;

    if (outlineThickness > 0)
        repaint();
}

void ColorSquare::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;

    if (outlineThickness > 0)
        repaint();
}

void ColorSquare::mouseUp (const juce::MouseEvent&)
{
    // The picker reports a change even when dismissed without a pick, so it must hold the current
    // choice first, or its older one would come back.
    picker.SetChoice (colour, isRandom);
    picker.ShowAt (*this, { 0, getHeight() });
}

void ColorSquare::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &picker)
    {
        colour = picker.GetColour();
        isRandom = picker.IsRandom();
    }

    repaint();
    sendChangeMessage();
}

void ColorSquare::paint (juce::Graphics& g)
{
    if (isRandom)
    {
        constexpr int cell = 5;

        for (int y = 0; y < getHeight(); y += cell)
            for (int x = 0; x < getWidth(); x += cell)
            {
                // Cells alternate by the parity of their diagonal: (0, 0) gives 0, white; (5, 0)
                // gives 1, black; (5, 5) gives 2, white.
                g.setColour (((x + y) / cell) % 2 == 0 ? juce::Colours::white : juce::Colours::black);
                g.fillRect (x, y, cell, cell);
            }
    }
    else
    {
        g.fillAll (colour);
    }

    if (outlineThickness > 0)
    {
        g.setColour (currentOutlineColour());
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}
