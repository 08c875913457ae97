#pragma once

#include "framework/component/ZTComponent.h"

/** A straight line between two points of its parent, optionally with an arrow head at the end
    point. The widget's bounds follow the points with a margin for the stroke (and the arrow
    head), and are written into the module's control descriptor so the module sees where the
    line lies. Nothing is drawn at thickness 0; clicks pass through it until the module asks for
    its mouse events. Drawing and layout read the line only through the virtual getters.

    Message thread only. */
class ZTLine : public juce::Component,
               public ZTComponent
{
public:
    explicit ZTLine (ZTCore* core);

    void Destroy() override;

    virtual juce::Colour GetColour() const                   { return colour; }
    virtual float GetThickness() const                       { return thickness; }
    virtual int GetX1() const                                { return x1; }
    virtual int GetY1() const                                { return y1; }
    virtual int GetX2() const                                { return x2; }
    virtual int GetY2() const                                { return y2; }
    virtual bool HasArrow() const                            { return arrow; }
    virtual float GetArrowWidth() const                      { return arrowWidth; }
    virtual float GetArrowLength() const                     { return arrowLength; }
    virtual float GetMinimumMargin() const                   { return 1.0f; }
    virtual void UpdateMargin();
    virtual void UpdateSize();
    virtual void UpdatePosition();
    virtual void UpdateBounds();

    void SetColour (juce::Colour newColour)                  { colour = newColour; repaint(); }
    void SetThickness (float newThickness)                   { thickness = newThickness; UpdateBounds(); }
    void SetArrow (bool on)                                  { arrow = on; UpdateBounds(); }
    void SetArrowWidth (float width)                         { arrowWidth = width; UpdateBounds(); }
    void SetArrowLength (float length)                       { arrowLength = length; repaint(); }

    /** Moves one end; the window is repainted to erase the old line. */
    void SetStart (int x, int y);
    void SetEnd (int x, int y);

    /** Moves both ends, erasing the old line's area first. */
    void SetPoints (int newX1, int newY1, int newX2, int newY2);

    float GetMargin() const noexcept                         { return margin; }

    void paint (juce::Graphics& g) override;

private:
    void repaintWindow (juce::Rectangle<int> area);

    juce::Colour colour { 0xFFA5A5A5 };
    float thickness = 0.0f;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool arrow = false;
    float arrowWidth = 0.0f, arrowLength = 0.0f;
    float margin = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (ZTLine)
};
