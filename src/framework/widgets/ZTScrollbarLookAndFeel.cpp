/*
 * Holds the bar's two default colours and paints background and thumb with whatever findColour
 * returns, so colours set later on this object replace the defaults at the next paint. The
 * mouse-down flag is ignored; only hovering changes the thumb.
 */
#include "framework/widgets/ZTScrollbarLookAndFeel.h"

ZTScrollbarLookAndFeel::ZTScrollbarLookAndFeel()
{
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFF7A7A7A));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xFF141414));
}

juce::Colour ZTScrollbarLookAndFeel::Lightened (juce::Colour colour)
{
    // Takes a fifth off the distance to 255 and truncates: 122 becomes 255 - 133 * 0.8 = 148.6, so
    // 148, while 255 stays 255.
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) * 0.8); };
    return juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()),
                         colour.getAlpha());
}

void ZTScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y,
                                            int width, int height, bool isScrollbarVertical,
                                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);

    const auto background = scrollbar.findColour (juce::ScrollBar::backgroundColourId);

    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRect (x, y, width, height);
    }

    auto thumbColour = scrollbar.findColour (juce::ScrollBar::thumbColourId);

    if (isMouseOver)
        thumbColour = Lightened (thumbColour);

    g.setColour (thumbColour);
    // Leaves one pixel free on every side, so a 12 x 40 thumb is drawn 10 x 38. The floor of 0
    // keeps a thumb narrower than 2 pixels from getting a negative size.
    g.fillRoundedRectangle ((float) thumb.getX() + 1.0f, (float) thumb.getY() + 1.0f,
                            (float) juce::jmax (thumb.getWidth() - 2, 0), (float) juce::jmax (thumb.getHeight() - 2, 0),
                            thumbCornerSize);
}
