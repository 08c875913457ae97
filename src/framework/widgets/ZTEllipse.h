#pragma once

#include "framework/component/ZTComponent.h"

/** A plain ellipse a module decorates its panel with: filled (grey at first) and/or outlined,
    the outline kept inside the widget. No value, no skin; clicks pass through it until the
    module asks for its mouse events.

    Message thread only. */
class ZTEllipse : public juce::Component,
                  public ZTComponent
{
public:
    explicit ZTEllipse (ZTCore* core);

    void Destroy() override;

    virtual juce::Colour GetFillColour() const               { return fillColour; }
    virtual juce::Colour GetOutlineColour() const            { return outlineColour; }
    virtual int GetOutlineThickness() const                  { return outlineThickness; }

    void SetFillColour (juce::Colour colour)                 { fillColour = colour; repaint(); }
    void SetOutlineColour (juce::Colour colour)              { outlineColour = colour; repaint(); }
    void SetOutlineThickness (int thickness)                 { outlineThickness = thickness; repaint(); }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour fillColour { 0xFFA5A5A5 }, outlineColour { 0xFF232323 };
    int outlineThickness = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTEllipse)
};
