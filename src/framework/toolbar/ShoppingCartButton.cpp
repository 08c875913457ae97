/*
 * Paints the ordinary button and, for a positive itemCount, a badge with the number on top of it.
 * The count is a plain field, so a new value shows at the next repaint.
 */
#include "framework/toolbar/ShoppingCartButton.h"

juce::Rectangle<float> ShoppingCartButton::GetBadgeArea (int width, int height)
{
    constexpr float size = 13.0f;
    // The circle's centre lies 3 right of and 9 above the item's: in a 40 x 40 item that is (23,
    // 11), which puts the corner at (16.5, 4.5).
    return { (float) width * 0.5f + 3.0f - size / 2.0f, (float) height * 0.5f - 9.0f - size / 2.0f, size, size };
}

void ShoppingCartButton::paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown)
{
    CustomToolbarButton::paintButtonArea (g, width, height, mouseOver, mouseDown);

    if (itemCount <= 0)
        return;

    const auto badge = GetBadgeArea (width, height);
    g.setColour (juce::Colour (0xffff0000));
    g.fillEllipse (badge);
    g.setColour (juce::Colour (mouseOver ? 0xffffff00 : 0xff808080));
    g.drawEllipse (badge, 1.0f);

    g.setColour (juce::Colours::white);
    const juce::Rectangle<int> textArea (juce::roundToInt (badge.getX()), juce::roundToInt (badge.getY()), 13, 13);
    // A number too wide for the 13 pixels is shortened with an ellipsis.
    g.drawText (juce::String (itemCount), textArea, juce::Justification::centred, true);
}
