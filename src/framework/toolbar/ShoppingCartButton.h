#pragma once

#include "framework/toolbar/CustomToolbarButton.h"

/** The "Show Cart" button. With a count above zero it carries a small red badge with the
    number, above and right of its centre. Nothing in the framework sets the count: its owner
    does.

    Message thread only. */
class ShoppingCartButton : public CustomToolbarButton
{
public:
    using CustomToolbarButton::CustomToolbarButton;

    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;

    /** Where the badge's 13 x 13 circle sits in an item of that size. */
    static juce::Rectangle<float> GetBadgeArea (int width, int height);

    int itemCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShoppingCartButton)
};
