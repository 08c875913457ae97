/*
 * Turns a level into a filled bar, with a 50 ms timer between the two. SetValue only records the
 * target and, for a fall, the step size; timerCallback advances the glide, chooses the level to
 * show and repaints the changed rows, and paint reveals the signal picture up to that level.
 */
#include "framework/widgets/ZTVUMeter.h"

#include "framework/widgets/PixelCast.h"

ZTVUMeter::ZTVUMeter (ZTCore* instanceCore)
    : DisplayWidget (instanceCore), base (this, {}), signal (this, {})
{
    startTimer (50);
}

ZTVUMeter::~ZTVUMeter()
{
    stopTimer();
}

void ZTVUMeter::SetLevel (double level)
{
    displayedLevel = (float) level;
    SetValue (level, true, true, true);
}

void ZTVUMeter::SetValue (double value, bool updateWidget, bool, bool)
{
    // NaN equals nothing, so it would look like a change at every tick.
    if (! updateWidget || std::isnan (value))
        return;

    const auto v = (float) value;

    if (v == targetLevel)
        return;

    // Compared with the level last drawn, so a new value above the target but below the bar still
    // glides down.
    if (v > lastDrawnLevel)
    {
        currentLevel = targetLevel = v;
        stepsLeft = 0;
        return;
    }

    targetLevel = v;

    if (decaySteps < 1)
    {
        currentLevel = v;
        stepsLeft = 0;
        return;
    }

    // A fall that starts while one runs glides on from where the bar is now.
    stepsLeft = decaySteps;
    // From 0.9 to 0.3 the step is -0.2, so the ticks show 0.7, 0.5 and 0.3.
    stepSize = (v - currentLevel) / (float) decaySteps;
}

std::optional<juce::Rectangle<int>> ZTVUMeter::ChangedBand (float previous, float level, int width, int height, bool isReversed)
{
    const auto h = (float) height;

    if (PixelCast (h * level) == PixelCast (h * previous))
        return std::nullopt;

    // A level far outside 0..1 changes only the rows the meter has.
    const int a = PixelCast (juce::jlimit (-1.0f, h + 1.0f, h * juce::jmin (previous, level)));
    const int b = PixelCast (juce::jlimit (-1.0f, h + 1.0f, h * juce::jmax (previous, level)));
    const int bandHeight = b - a + 1;
    // At height 100, a move from 0.25 to 0.5 gives a = 25 and b = 50: 26 rows, starting at row 49
    // when filled from the bottom.
    return juce::Rectangle<int> (0, isReversed ? a : height - b - 1, width, bandHeight);
}

void ZTVUMeter::timerCallback()
{
    if (stepsLeft > 0)
    {
        --stepsLeft;
        // The last step takes the target itself, so rounding errors do not remain.
        currentLevel = stepsLeft == 0 ? targetLevel : currentLevel + stepSize;
    }

    displayedLevel = stepsLeft > 0 ? currentLevel : targetLevel;

    if (displayedLevel == lastDrawnLevel)
        return;

    if (isShowing())
        if (auto band = ChangedBand (lastDrawnLevel, displayedLevel, getWidth(), getHeight(), reversed))
            repaint (*band);

    lastDrawnLevel = displayedLevel;
}

void ZTVUMeter::paint (juce::Graphics& g)
{
    const int h = getHeight();
    // Levels above 1 fill the whole height; negative ones draw no signal.
    const int fill = juce::jmin (h, PixelCast ((float) h * displayedLevel));

    base.Draw (g, StateImageSet::normalState);

    if (fill > 0)
    {
        const auto clip = reversed ? juce::Rectangle<int> (0, 0, getWidth(), fill)
                                   : juce::Rectangle<int> (0, h - fill, getWidth(), fill);
        signal.DrawClipped (clip, g, StateImageSet::normalState, 0.0f, nullptr);
    }
}

void ZTVUMeter::ApplySkin (ZTSkin& loadedSkin)
{
    base.LoadFromSkin (&loadedSkin, "base");
    signal.LoadFromSkin (&loadedSkin, "signal");
    base.SetCacheScaledImages (true);
    signal.SetCacheScaledImages (true);
    reversed = (bool) loadedSkin.GetSectionProperty ("properties", "properties", "signalReversed");
}
