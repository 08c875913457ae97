#pragma once

#include "framework/widgets/DisplayWidget.h"
#include "ui/StateImageSet.h"

/** A needle meter: the skin's "base" face with a needle line that swings between the skin's
    start and end angles as the value goes from 0 to 1, gliding to each new value in two 50 ms
    ticks. Only the area between the old and the new needle is repainted, and nothing while the
    needle rests or the meter is not showing. Clicks pass through until the module asks for mouse
    events.

    Message thread; values from other threads come through the component's queued setter. */
class ZTAnalogVUMeter : public DisplayWidget,
                        public juce::SettableTooltipClient,
                        public juce::Timer
{
public:
    explicit ZTAnalogVUMeter (ZTCore* core);
    ~ZTAnalogVUMeter() override;

    void SetValue (double value, bool updateWidget, bool notifyModule, bool flag) override;
    void SetTarget (float target);

    /** Advances the glide and repaints what the needle swept; `force` repaints even while the
        needle rests or the meter is hidden. */
    void UpdateNeedle (bool force);

    float GetShownPosition() const noexcept            { return shownPosition; }
    juce::Point<float> GetTip() const noexcept         { return tip; }
    juce::Point<int> GetPivot() const noexcept         { return { getWidth() / 2, (int) (1.2 * getHeight()) }; }
    juce::Colour GetNeedleColour() const noexcept      { return needleColour; }

    /** The radians of a skin's degrees: 0 points straight up, angles grow clockwise. */
    static float DegreesToAngle (int degrees)          { return (float) (degrees - 90) * 0.017444445f; }

    void timerCallback() override                      { UpdateNeedle (false); }
    void paint (juce::Graphics& g) override;
    void resized() override                            { UpdateNeedle (true); }

    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                { return "analog-vumeter"; }

private:
    StateImageSet face;
    float shownPosition = 0.0f;
    float lastDrawnPosition = -1.0f;
    float startAngle = 0.0f, endAngle = 0.0f;
    juce::Colour needleColour { 0x00000000 };
    int border = 0;
    juce::Point<float> tip;
    float glideValue = 0.0f, target = 0.0f;
    int remainingSteps = 0;
    float stepIncrement = 0.0f;
    int glideSteps = 2;

    JUCE_DECLARE_NON_COPYABLE (ZTAnalogVUMeter)
};
