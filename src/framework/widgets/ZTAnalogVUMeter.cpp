/*
 * Turns a level into a needle that a 50 ms timer moves. SetValue hands the level to SetTarget,
 * which plans a glide, and each UpdateNeedle call takes one step of it, turns the position into a
 * tip point and invalidates the area touched. paint only draws the line to the stored tip, so
 * whatever changes the angles or the size must go through UpdateNeedle first.
 */
#include "framework/widgets/ZTAnalogVUMeter.h"

#include "framework/widgets/PixelCast.h"

#include <cmath>

ZTAnalogVUMeter::ZTAnalogVUMeter (ZTCore* instanceCore)
    : DisplayWidget (instanceCore), face (this, {})
{
    setInterceptsMouseClicks (false, false);
    startTimer (50);
}

ZTAnalogVUMeter::~ZTAnalogVUMeter()
{
    stopTimer();
}

void ZTAnalogVUMeter::SetValue (double value, bool updateWidget, bool, bool)
{
    // NaN never equals the stored target, so it would restart the glide on each call.
    if (updateWidget && ! std::isnan (value))
        SetTarget ((float) value);
}

void ZTAnalogVUMeter::SetTarget (float newTarget)
{
    if (newTarget == target)
        return;

    target = newTarget;

    if (glideSteps < 1)
    {
        glideValue = target;
        return;
    }

    remainingSteps = glideSteps;
    // A new target in mid-glide starts from the current glide value. From 0 to 1 in two steps the
    // increment is 0.5.
    stepIncrement = (target - glideValue) / (float) glideSteps;
}

void ZTAnalogVUMeter::UpdateNeedle (bool force)
{
    if (remainingSteps > 0)
    {
        --remainingSteps;
        // The last step takes the target itself, so rounding in the increments leaves no error.
        glideValue = remainingSteps == 0 ? target : glideValue + stepIncrement;
    }

    shownPosition = remainingSteps > 0 ? glideValue : target;

    // The glide has already advanced by now, so it also runs while hidden; lastDrawnPosition stays
    // behind, and the first tick after showing catches up.
    if (! force && (! isShowing() || shownPosition == lastDrawnPosition))
        return;

    const auto h = (float) getHeight();
    const auto pivot = GetPivot().toFloat();
    // At height 100 the pivot lies at y = 120, below the widget. With 0 degrees the angle is about
    // -1.57, which puts the tip straight above it at y = 20.
    const float angle = startAngle + (endAngle - startAngle) * shownPosition;
    // An infinite level has no angle: the needle then stays where it was.
    const juce::Point<float> newTip = std::isfinite (angle) ? juce::Point<float> ((float) PixelCast (std::cos (angle) * h + pivot.x),
                                                                                 (float) PixelCast (std::sin (angle) * h + pivot.y))
                                                            : tip;

    const auto newBox = juce::Rectangle<float> (pivot, newTip).getSmallestIntegerContainer();
    const auto oldBox = juce::Rectangle<float> (pivot, tip).getSmallestIntegerContainer();

    if (newBox != oldBox)
    {
        auto area = newBox.isEmpty() ? oldBox : (oldBox.isEmpty() ? newBox : newBox.getUnion (oldBox));
        // The margin covers the line's thickness, which the pivot-to-tip box leaves out.
        area = area.expanded (2);
        repaint (area.withWidth (juce::jmax (0, area.getWidth())).withHeight (juce::jmax (0, area.getHeight())));
    }

    tip = newTip;
    lastDrawnPosition = shownPosition;
}

void ZTAnalogVUMeter::paint (juce::Graphics& g)
{
    face.Draw (g, StateImageSet::normalState);

    const int w = getWidth(), h = getHeight();
    g.reduceClipRegion (border, border, juce::jmax (w - 2 * border, 0), juce::jmax (h - 2 * border, 0));
    g.setColour (needleColour);
    g.drawLine ((float) (w / 2), 1.2f * (float) h, tip.x, tip.y, (float) border);
}

void ZTAnalogVUMeter::ApplySkin (ZTSkin& loadedSkin)
{
    face.LoadFromSkin (&loadedSkin, "base");
    face.SetCacheScaledImages (false);
    face.FlushScaledImages();

    auto property = [&] (const char* propertyName) { return loadedSkin.GetSectionProperty ("needle", "needle", propertyName); };

    startAngle = DegreesToAngle ((int) property ("startDegrees"));
    endAngle = DegreesToAngle ((int) property ("endDegrees"));
    // The text is read as hexadecimal ARGB, so "80FF0000" is a half-transparent red.
    needleColour = juce::Colour ((juce::uint32) property ("color").toString().getHexValue64());
    border = (int) property ("borderSize");
    // Comes last because it uses the angles just read, and moves the needle even if the level has
    // not changed.
    UpdateNeedle (true);
}
