#pragma once

#include "framework/component/ZTComponent.h"

/** A plain rectangle a module decorates its panel with: filled (opaque black at first) and/or
    outlined, with optional rounded corners. No value, no skin; clicks pass through it until the
    module asks for its mouse events.

    Message thread only. */
class ZTRectangle : public juce::Component,
                    public ZTComponent
{
public:
    explicit ZTRectangle (ZTCore* core);

    void Destroy() override;

    virtual juce::Colour GetFillColour() const               { return fillColour; }
    virtual juce::Colour GetOutlineColour() const            { return outlineColour; }
    virtual int GetOutlineThickness() const                  { return outlineThickness; }
    virtual int GetCornerRadius() const                      { return cornerRadius; }

    void SetFillColour (juce::Colour colour)                 { fillColour = colour; repaint(); }
    void SetOutlineColour (juce::Colour colour)              { outlineColour = colour; repaint(); }
    void SetOutlineThickness (int thickness)                 { outlineThickness = thickness; repaint(); }
    void SetCornerRadius (int radius)                        { cornerRadius = radius; repaint(); }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour fillColour { 0xFF000000 }, outlineColour { 0xFF000000 };
    int outlineThickness = 0, cornerRadius = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTRectangle)
};
