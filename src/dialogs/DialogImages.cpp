/*
 * Paints small pictures into fresh in-memory images with JUCE vector drawing. The close-button
 * picture is a stroked cross whose background and colour follow the button state. The message
 * icons are a filled shape with a white or dark character drawn over it by the shared text helper.
 * The functions keep no state, so a caller that needs a picture repeatedly should hold on to the
 * returned image.
 */
#include "dialogs/DialogImages.h"

namespace olvane::DialogImages
{
namespace
{
    constexpr int closeSize = 29;
    constexpr int iconSize = 46;

    void drawSymbol (juce::Graphics& g, const juce::String& symbol, juce::Rectangle<float> area,
                     juce::Colour colour, float height)
    {
        g.setColour (colour);
        g.setFont (juce::Font (height, juce::Font::bold));
        g.drawText (symbol, area, juce::Justification::centred, false);
    }
} // namespace

juce::Image createCloseButtonImage (CloseButtonState state)
{
    // The final true clears the pixels, so whatever is not painted below stays transparent.
    juce::Image image (juce::Image::ARGB, closeSize, closeSize, true);
    juce::Graphics g (image);

    auto cross = juce::Colours::black;

    if (state != CloseButtonState::normal)
    {
        g.fillAll (juce::Colours::black);
        cross = state == CloseButtonState::over ? juce::Colour (0xfff9e800) : juce::Colour (0xff808080);
    }

    juce::Path path;
    // The cross runs from 9.5 to 29 - 9.5 = 19.5 on both axes, which centres it on 14.5, the
    // middle of the picture.
    const float lo = 9.5f, hi = (float) closeSize - 9.5f;
    path.startNewSubPath (lo, lo);
    path.lineTo (hi, hi);
    path.startNewSubPath (hi, lo);
    path.lineTo (lo, hi);

    g.setColour (cross);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

juce::Image createMessageIcon (int kind)
{
    if (kind < 1 || kind > 3)
        return {};

    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    juce::Graphics g (image);
    const auto full = image.getBounds().toFloat();
    const juce::Colour blue (0xff2f6fc8);

    if (kind == 1)
    {
        g.setColour (blue);
        g.fillEllipse (full.reduced (2.0f));
        // Trimming the top by 2 moves the centre of the text area from 23 to 24, so the character
        // sits one pixel lower.
        drawSymbol (g, "?", full.withTrimmedTop (2.0f), juce::Colours::white, 32.0f);
    }
    else if (kind == 2)
    {
        juce::Path triangle;
        triangle.addTriangle (23.0f, 3.0f, 44.0f, 42.0f, 2.0f, 42.0f);
        g.setColour (juce::Colour (0xfff2c230));
        g.fillPath (triangle, {});
        g.setColour (juce::Colour (0xff8a6a00));
        g.strokePath (triangle, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved));
        // The 12 trimmed here lower the text centre by 6, into the wide part of the triangle.
        drawSymbol (g, "!", full.withTrimmedTop (12.0f), juce::Colour (0xff202020), 28.0f);
    }
    else
    {
        const float fold = 11.0f;
        juce::Path page;
        page.startNewSubPath (7.0f, 2.0f);
        page.lineTo (39.0f - fold, 2.0f);
        page.lineTo (39.0f, 2.0f + fold);
        page.lineTo (39.0f, 44.0f);
        page.lineTo (7.0f, 44.0f);
        page.closeSubPath();
        g.setColour (blue);
        g.fillPath (page);

        juce::Path corner;
        // This fills the notch the page outline leaves between (28, 2) and (39, 13); both use the
        // same fold value and must change together.
        corner.addTriangle (39.0f - fold, 2.0f, 39.0f - fold, 2.0f + fold, 39.0f, 2.0f + fold);
        g.setColour (blue.brighter (0.6f));
        g.fillPath (corner);

        drawSymbol (g, "i", full.withTrimmedTop (6.0f), juce::Colours::white, 30.0f);
    }

    return image;
}

} // namespace olvane::DialogImages
