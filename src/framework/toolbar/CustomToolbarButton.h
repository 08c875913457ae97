#pragma once

#include "framework/toolbar/MyBorderToolbarItem.h"
#include "ui/StateImageSet.h"

/** A toolbar button drawn from its id's pictures (normal, hover, pushed; disabled drawn veiled).
    A click, a left-button release inside the item, is broadcast as a change message for the
    toolbar to act on; the button itself does nothing else.

    Message thread only. */
class CustomToolbarButton : public MyBorderToolbarItem,
                            public juce::ChangeBroadcaster
{
public:
    /** The item with the id's pictures; its tooltip starts as its name. */
    CustomToolbarButton (int itemId, const juce::String& name);
    ~CustomToolbarButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The width of the pictures, fixed; no sizes on a vertical toolbar. */
    bool getToolbarItemSizes (int toolbarThickness, bool isVertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    juce::String getTooltip() override                        { return tooltipText; }

    void SetTooltipText (const juce::String& newText)         { tooltipText = newText; }

    /** The draw state for the mouse flags: disabled (also under a disabled parent) over pushed
        over hover over normal. */
    int GetDrawState (bool mouseOver, bool mouseDown) const;

    /** The next mouse-up sends no click. The toolbar sets it when the mouse-down opened a menu,
        so the release that closes the menu does not open it again. */
    bool suppressNextClick = false;

    StateImageSet images;

protected:
    juce::String tooltipText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarButton)
};
