/*
 * Paints the strip above the keys in layers: the grey band, the mapped span, then the C names on
 * top. Positions are read from the child keyboard at each paint, so a changed key width or scroll
 * position shows at the next repaint.
 */
#include "framework/modular/midi/SpecialMTKFrame.h"

#include "framework/modular/midi/ZTKeyboard.h"

void SpecialMTKFrame::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (keyboard == nullptr)
        return;

    auto& keys = keyboard->GetKeyboard();
    const int stripHeight = keyboard->getY();
    const juce::Rectangle<int> strip (0, 0, getWidth(), stripHeight);

    g.setColour (juce::Colour (stripColour));
    g.fillRect (strip);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRect (strip, 1);

    // With a label octave of 5 and offsets 0 to 15, base is 60 and the span covers notes 60 to 75.
    // If either end leaves 0..127, no span is drawn.
    const int base = 12 * keys.GetKeyLabelOctave();
    const int low = base + keys.GetLowestMappedOffset();
    const int high = base + keys.GetHighestMappedOffset();

    // Key rectangles are in the keyboard's coordinates; it sits at x 0 of this frame.
    if (low >= 0 && low <= 127 && high >= 0 && high <= 127)
    {
        const float left = keys.getRectangleForKey (low).getX();
        const float right = keys.getRectangleForKey (high).getRight();

        if (right > left)
        {
            g.setColour (juce::Colour (mappedColour));
            g.fillRect (juce::Rectangle<float> (left, 0.0f, right - left, (float) stripHeight));
        }
    }

    g.setOpacity (1.0f);
    g.setColour (juce::Colours::black);
    g.setFont (font);

    const int keyWidth = (int) keys.getKeyWidth();

    for (int note = 0; note <= 120; note += 12)
    {
        const int x = (int) keys.getKeyPos (note).getStart();

        if (x < 0 || x >= getWidth())
            continue;

        // Note 60 gives 60 / 12 - 1 = 4, so "C4". The jmax stops keys narrower than 4 pixels from
        // giving a negative width.
        g.drawFittedText ("C" + juce::String (note / 12 - 1), x + 2, 0, juce::jmax (keyWidth - 4, 0), stripHeight,
                          juce::Justification::centred, 1);
    }
}
