#pragma once

#include "framework/toolbar/MyBorderToolbarItem.h"
#include "ui/StateImageSet.h"

/** A two-state toolbar item ("Show/Hide Cables"): off and on pictures. A click is broadcast;
    the item does not flip itself, the toolbar sets the state after acting on the click.

    Message thread only. */
class CustomToolbarToggle : public MyBorderToolbarItem,
                            public juce::ChangeBroadcaster
{
public:
    CustomToolbarToggle (int itemId, const juce::String& name);
    ~CustomToolbarToggle() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarThickness, bool isVertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    juce::String getTooltip() override                        { return tooltipText; }

    void SetToggled (bool on);
    bool IsOn() const noexcept                                { return isOn; }

    juce::String tooltipText;
    StateImageSet offImages, onImages;

private:
    bool isOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarToggle)
};
