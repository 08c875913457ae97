#pragma once

#include "framework/toolbar/ColorCircle.h"
#include "framework/toolbar/MyBorderToolbarItem.h"
#include "ui/StateImageSet.h"

/** The toolbar's cable colour item: a colour circle on a button; a click opens the circle's
    palette under the item, and the palette's choice is broadcast as the item's change message,
    after which the toolbar reads GetColour and IsRandom. A click while the palette is open only
    closes it.

    Message thread only. */
class CustomToolbarColorPicker : public MyBorderToolbarItem,
                                 public juce::ChangeListener,
                                 public juce::ChangeBroadcaster,
                                 public juce::Button::Listener
{
public:
    CustomToolbarColorPicker (int itemId, const juce::String& name);
    ~CustomToolbarColorPicker() override;

    juce::Colour GetColour() const noexcept                  { return circle.GetColour(); }
    bool IsRandom() const noexcept                           { return circle.IsRandom(); }

    /** Shows the cables' colour choice; no change message. */
    void SetChoice (juce::Colour colour, bool random)        { circle.SetChoice (colour, random); }

    ColorCircle& GetCircle() noexcept                        { return circle; }

    static constexpr int itemWidth = 40;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarThickness, bool isVertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
    juce::String getTooltip() override                       { return getButtonText(); }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

private:
    StateImageSet images;
    ColorCircle circle;
    bool suppressNextClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarColorPicker)
};
