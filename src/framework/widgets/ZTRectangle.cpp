/*
 * Paints the component's whole area in up to two passes, the fill first and the outline over it,
 * each skipped when its colour is fully transparent.
 */
#include "framework/widgets/ZTRectangle.h"

ZTRectangle::ZTRectangle (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
    setInterceptsMouseClicks (false, false);
}

// Ends with the object deleted, so it must come from new and not be used afterwards.
void ZTRectangle::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

void ZTRectangle::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto radius = (float) GetCornerRadius();

    if (GetFillColour().getAlpha() != 0)
    {
        g.setColour (GetFillColour());

        if (radius > 0.0f)
            g.fillRoundedRectangle (area, radius);
        else
            g.fillRect (getLocalBounds());
    }

    if (GetOutlineColour().getAlpha() != 0 && GetOutlineThickness() > 0)
    {
        g.setColour (GetOutlineColour());

        if (radius > 0.0f)
            g.drawRoundedRectangle (area, radius, (float) GetOutlineThickness());
        else
            g.drawRect (getLocalBounds(), GetOutlineThickness());
    }
}
