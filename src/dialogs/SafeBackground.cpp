/*
 * Paints a grey fill at a settable opacity and takes the size of its parent whenever that changes,
 * doing nothing without a parent.
 */
#include "dialogs/SafeBackground.h"

SafeBackground::SafeBackground()
{
    setOpaque (false);
}

void SafeBackground::SetAlpha (float newAlpha)
{
    alpha = newAlpha;
    repaint();
}

void SafeBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555).withMultipliedAlpha (alpha));
}

void SafeBackground::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setSize (parent->getWidth(), parent->getHeight());
}
