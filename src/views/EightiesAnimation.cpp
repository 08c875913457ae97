/*
 * Runs a looping scene from one timer: SetAnimating parses the drawings on its first start, each
 * timerCallback advances the line spacing and the star rotation and asks for a repaint, and paint
 * layers the scene from those stored values. paint uses the four drawings without null tests, so
 * drawablesLoaded may be true only after all four have parsed.
 */
#include "views/EightiesAnimation.h"

#include "views/ChromeArtwork.h"

EightiesAnimation::EightiesAnimation() = default;

EightiesAnimation::~EightiesAnimation()
{
    stopTimer (animationTimerID);
}

// LoadDrawables takes these by index, so an override must keep the order background, grid, stars,
// emblem.
juce::StringArray EightiesAnimation::GetDrawingTexts() const
{
    return { ChromeArtwork::sceneBackground(), ChromeArtwork::sceneGrid(), ChromeArtwork::sceneStars(),
             ChromeArtwork::sceneEmblem() };
}

bool EightiesAnimation::LoadDrawables()
{
    const auto texts = GetDrawingTexts();
    backgroundDrawable = ChromeArtwork::parse (texts[0]);
    gridDrawable = ChromeArtwork::parse (texts[1]);
    starsDrawable = ChromeArtwork::parse (texts[2]);
    emblemDrawable = ChromeArtwork::parse (texts[3]);

    return backgroundDrawable != nullptr && gridDrawable != nullptr && starsDrawable != nullptr
        && emblemDrawable != nullptr;
}

void EightiesAnimation::SetAnimating (bool animate)
{
    // Records the request even if the drawings fail to parse; then no timer starts, and the next
    // start tries them again.
    isAnimating = animate;

    if (! animate)
    {
        stopTimer (animationTimerID);
        return;
    }

    if (! drawablesLoaded)
        drawablesLoaded = LoadDrawables();

    if (drawablesLoaded)
        startTimer (animationTimerID, animationInterval);
}

void EightiesAnimation::timerCallback (int timerID)
{
    if (timerID != animationTimerID)
        return;

    lineSpacing += 0.05f;

    // Five ticks widen the spacing from 1.05 to 1.25 and the sixth puts it back to 1.0, so the
    // movement repeats every 360 milliseconds.
    if (++spacingTick > 5)
    {
        lineSpacing = 1.0f;
        spacingTick = 0;
    }

    starsPhase += 0.03f;

    if (starsDrawable != nullptr)
    {
        const auto box = starsDrawable->getDrawableBounds();
        const auto stretch = box.getWidth() > 0.0f ? (float) getWidth() / box.getWidth() : 1.0f;
        auto t = juce::AffineTransform::rotation (starsPhase * 0.5f, box.getWidth() * 0.5f, box.getHeight() * 0.5f);
        // Scaling just the first matrix row stretches the turned field horizontally to the
        // component's width and leaves its height alone.
        t.mat00 *= stretch;
        t.mat01 *= stretch;
        t.mat02 *= stretch;
        starsTransform = t;
    }

    repaint();
}

//==============================================================================
juce::Array<int> EightiesAnimation::HorizonLines (int width, int height, float spacing)
{
    juce::Array<int> lines;
    const auto horizon = (float) height / 2.0f;

    if (width <= 0 || height <= 0)
        return lines;

    auto y = horizon;

    // Each gap is 1.5 times spacing larger than the one before. Height 100 and spacing 1.0 give
    // 50, 51.5, 54.5, 59, 65, 72.5, 81.5 and 92, cut to whole pixels; 104 ends the loop. The
    // spacing must be positive, or y would never reach the height.
    for (int i = 0;; ++i)
    {
        if (i > 0)
            y += (float) i * 1.5f * spacing;

        if (y >= (float) height)
            break;

        lines.add ((int) y);
    }

    return lines;
}

void EightiesAnimation::paint (juce::Graphics& g)
{
    if (! drawablesLoaded)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto half = h / 2.0f;

    backgroundDrawable->drawWithin (g, { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::stretchToFit, 1.0f);
    gridDrawable->drawWithin (g, { 0.0f, half, w, juce::jmax (0.0f, h - half) }, juce::RectanglePlacement::stretchToFit, 1.0f);

    {
        // The saved state ends with this block; otherwise the clip to the upper half would also
        // cut off the lines and the emblem's foot.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, getWidth(), juce::roundToInt (half));
        starsDrawable->draw (g, 1.0f, starsTransform);
    }

    const auto dark = juce::Colour (0xff8b0000), bright = juce::Colour (0xffff0000);
    const auto span = h - half;

    for (auto y : HorizonLines (getWidth(), getHeight(), lineSpacing))
    {
        // Runs from 0 at the horizon toward 1 at the bottom: for height 100, y 92 gives 0.84. The
        // limit catches odd heights, where the first line is cut to just above half.
        const auto amount = span > 0.0f ? juce::jlimit (0.0f, 1.0f, ((float) y - half) / span) : 0.0f;
        g.setColour (dark.interpolatedWith (bright, amount));
        g.fillRect (0, y, getWidth(), 1);
    }

    // A fixed 288 by 207 pixels, centred, with the lower edge 20 pixels below the horizon.
    emblemDrawable->drawWithin (g, { w / 2.0f - 144.0f, half - 207.0f + 20.0f, 288.0f, 207.0f },
                                juce::RectanglePlacement::stretchToFit, 1.0f);
}
