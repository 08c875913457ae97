#pragma once

#include "framework/widgets/DisplayWidget.h"
#include "ui/StateImageSet.h"

#include <functional>

/** A status light from 0 (off) to 1 (fully on). It can be set, flashed once, or blink in a
    rhythm aligned to the shared millisecond counter, so LEDs with the same period light together.
    Drawn from skin images ("led", "ledOff" and the steps "led_1", "led_2"...), from two images in
    memory, or without images as a round light with radial gradients that follow its size.

    Threads: SetValue, Flash, Blink and StopBlink may be called from any thread (the host's LED
    slots): value, on value and the blink times are atomics, and the repaint is queued. The
    gradients, the images, the skin, painting and the timer callback belong to the message
    thread. */
class ZTLED : public DisplayWidget,
              public juce::SettableTooltipClient,
              public juce::MultiTimer
{
public:
    /** The millisecond counter blinking is aligned to. */
    using Clock = std::function<juce::uint32()>;

    /** The timer that runs flashing and blinking. */
    static constexpr int blinkTimer = 1;

    explicit ZTLED (ZTCore* core, Clock clock = {});
    ~ZTLED() override;

    /** Clamps to 0..1; a value other than 0 also becomes the on value. */
    void SetValue (double value);
    void SetValue (double newValue, bool, bool, bool) override { SetValue (newValue); }
    double GetValue() override                               { return value; }
    double GetOnValue() const noexcept                       { return onValue; }

    void Flash (int milliseconds);
    void Blink (int period, int onTime);
    void StopBlink();

    /** Draws the light with gradients of this colour's hue. */
    void SetColour (juce::Colour colour);

    /** Off and on pictures from SVG text or raster data; the widget takes the off picture's size. */
    void SetImagesFromMemory (const void* offData, int offSize, const void* onData, int onSize);

    int GetOnTime() const noexcept                           { return onTime; }
    int GetPeriod() const noexcept                           { return period; }
    bool IsDrawn() const noexcept                            { return drawnMode; }
    int GetNumSteps() const noexcept                         { return steps.size(); }

    void timerCallback (int timerId) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                      { return "led"; }

private:
    void updateGradients();
    juce::Rectangle<float> innerCircle() const;

    StateImageSet onImage;
    juce::OwnedArray<StateImageSet> steps;
    StateImageSet offImage;
    bool drawnMode = true;
    float ringWidth = 0.1f;
    juce::Colour onColours[4], offColours[4];
    juce::ColourGradient onGradient, offGradient;
    std::atomic<double> value { 0.0 }, onValue { 1.0 };
    std::atomic<int> onTime { 10 }, period { 20 };
    std::atomic<juce::uint32> nextOffTime { 0 }, nextOnTime { 0 };
    std::atomic<bool> flashMode { false };
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE (ZTLED)
};
