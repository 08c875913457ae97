#pragma once

#include "framework/toolbar/ColorPicker.h"

/** A swatch showing a colour choice, a checkerboard when the choice is random colours. A click
    opens its own palette under it; the palette's choice becomes the swatch's, reported as a
    change message. Message thread. */
class ColorSquare : public juce::Component,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    ColorSquare (juce::Colour colour, juce::Colour hoverOutlineColour);
    ~ColorSquare() override;

    juce::Colour GetColour() const noexcept              { return colour; }
    bool IsRandom() const noexcept                       { return isRandom; }

    /** Shows a choice made elsewhere; no change message. */
    void SetChoice (juce::Colour newColour, bool random);

    /** 0 draws no outline, and hovering then repaints nothing. */
    void SetOutlineThickness (int thickness)             { outlineThickness = thickness; repaint(); }
    int GetOutlineThickness() const noexcept             { return outlineThickness; }
    void SetOutlineColour (juce::Colour c)               { outlineColour = c; repaint(); }
    bool IsHovered() const noexcept                      { return isHovered; }

    ColorPicker& GetPicker() noexcept                    { return picker; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

protected:
    juce::Colour currentOutlineColour() const            { return isHovered ? hoverOutlineColour : outlineColour; }

    juce::Colour colour;
    bool isRandom = false;
    juce::Colour hoverOutlineColour;
    bool isHovered = false;
    juce::Colour outlineColour { 0xFF000000 };
    int outlineThickness = 2;

private:
    ColorPicker picker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorSquare)
};
