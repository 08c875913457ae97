/*
 * Paints an ellipse filling the widget, then its outline on top, skipping whichever part is fully
 * transparent.
 */
#include "framework/widgets/ZTEllipse.h"

ZTEllipse::ZTEllipse (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
    setInterceptsMouseClicks (false, false);
}

void ZTEllipse::Destroy()
{
    ZTComponent::Destroy();
    // Must stay last, and requires an object created with new.
    delete this;
}

void ZTEllipse::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (GetFillColour().getAlpha() != 0)
    {
        g.setColour (GetFillColour());
        g.fillEllipse (0.0f, 0.0f, w, h);
    }

    const float t = (float) GetOutlineThickness();

    if (GetOutlineColour().getAlpha() != 0 && t > 0.0f)
    {
        // Half the stroke lies outside its path: the path moves in by that much.
        g.setColour (GetOutlineColour());
        // With t = 4 and w = 100 the stroke covers 0 to 100.
        g.drawEllipse (t / 2.0f, t / 2.0f, w - t, h - t, t);
    }
}
