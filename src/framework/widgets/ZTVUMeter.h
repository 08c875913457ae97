#pragma once

#include "framework/widgets/DisplayWidget.h"
#include "ui/StateImageSet.h"

#include <optional>

/** A bar level meter: the "signal" picture revealed over the "base" picture in proportion to the
    level, from the bottom (or from the top with "signalReversed"). Rises show at the next tick;
    falls glide down in three 50 ms steps, and each tick repaints only the band that changed.

    Message thread; a module sets the level from other threads through the component's queued
    value setter. */
class ZTVUMeter : public DisplayWidget,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    explicit ZTVUMeter (ZTCore* core);
    ~ZTVUMeter() override;

    void SetValue (double level, bool updateWidget, bool notifyModule, bool flag) override;
    virtual void SetLevel (double level);

    float GetDisplayedLevel() const noexcept            { return displayedLevel; }
    bool IsReversed() const noexcept                    { return reversed; }

    /** The band of a meter of that size to repaint when the level moves from `previous` to
        `level`; nothing when both fill the same whole pixels. */
    static std::optional<juce::Rectangle<int>> ChangedBand (float previous, float level, int width, int height, bool reversed);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                 { return "vert-vumeter"; }

private:
    StateImageSet base, signal;
    float displayedLevel = 0.0f;
    float lastDrawnLevel = 0.0f;
    bool reversed = false;
    float currentLevel = 0.0f;
    float targetLevel = 0.0f;
    int stepsLeft = 0;
    float stepSize = 0.0f;
    int decaySteps = 3;

    JUCE_DECLARE_NON_COPYABLE (ZTVUMeter)
};
