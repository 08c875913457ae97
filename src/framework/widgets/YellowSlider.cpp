/*
 * Paints a slider as a plain bar inside a 2-pixel frame, with the value's place in the range
 * setting the bar's length.
 */
#include "framework/widgets/YellowSlider.h"

YellowSlider::YellowSlider (const juce::String& sliderName, bool isBipolar)
    : juce::Slider (sliderName), bipolar (isBipolar)
{
}

void YellowSlider::paint (juce::Graphics& g)
{
    const int w = juce::jmax (getWidth() - 4, 0);
    const int h = getHeight() - 4 < 1 ? 0 : getHeight() - 4;

    g.setColour (juce::Colours::black);
    g.fillRect (2, 2, w, h);

    const double span = getMaximum() - getMinimum();
    // An empty range counts as the minimum, which avoids dividing by zero.
    const double p = span != 0.0 ? (getValue() - getMinimum()) / span : 0.0;

    int x = 2, width = 0;

    if (! bipolar)
    {
        width = juce::jmax (1, juce::jmin (w, (int) (w * p)));
    }
    else
    {
        const int half = w / 2;

        if (p >= 0.5)
        {
            // With w = 100 the centre is x = 52. A proportion of 0.75 fills 25 pixels from there.
            x = half + 2;
            width = (int) ((p - 0.5) * w);

            if (width == 0)
                width = 1;
        }
        else
        {
            // Below the centre, 0.25 gives x = 27 and width 26, so the bar still covers the centre
            // pixel.
            const int extent = (int) ((0.5 - p) * w);
            width = extent + 1;
            x = half - extent + 2;
        }
    }

    g.setColour (juce::Colour (barColour));
    g.fillRect (x, 2, width, h);

    g.setColour (juce::Colour (outlineColour));
    g.drawRect (getLocalBounds(), 2);
}
