#pragma once

#include "framework/component/ZTComponent.h"
#include "ui/StateImageSet.h"

/** The module widget for a switch with a fixed number of positions, one skin image per position
    ("state0", "state1", ...). Its value is the position index: a click steps to the next position
    and bounces back at either end, a drag moves through the positions.

    It shares the slider's machinery (drag gestures with undo and host automation, the value
    bubble, skin release while hidden, state saving); a click also records its own undo step, even
    when undo for controls is off.

    While the mouse is down on the switch, values set from outside are dropped.

    Message thread only, like every component; module code elsewhere uses the thread-safe
    ZTComponent setters, which queue their work. */
class ZTSwitch : public juce::Slider,
                 public ZTComponent,
                 public juce::Slider::Listener,
                 public juce::LookAndFeel_V4
{
public:
    explicit ZTSwitch (ZTCore* core);
    ~ZTSwitch() override;

    //==============================================================================
    void Destroy() override;
    bool HasState() override                                 { return true; }
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                      { return "switch"; }
    bool HasValueBubble() override                           { return true; }

    /** Rounded to a position (halves to even); the JUCE range clamps what is shown. Dropped while
        the mouse is down. */
    void SetValue (double newValue, bool updateWidget, bool notifyModule, bool flag) override;
    void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify) override;

    /** Linear and truncated toward zero, unlike SetNormalisedValue, which rounds. */
    double NormalisedToValue (double normalised) override;
    double ValueToNormalised (double v) override;
    double GetNormalisedValue() override                     { return ValueToNormalised (getValue()); }
    int GetNumSteps() override                               { return numPositions; }
    double GetValue() override                               { return getValue(); }
    bool IsValueControl() override                           { return true; }
    bool IsValueEditable() override                          { return false; }
    bool InterceptsMouseClicks() override                    { return true; }
    bool IsDiscrete() override                               { return true; }
    juce::String getTooltip() override                       { return GetTooltipText(); }

    //==============================================================================
    int GetNumPositions() const noexcept                     { return numPositions; }

    /** Pixels for a full-range drag = trunc(factor x 40), kept within 5..1000. */
    void SetDragSensitivity (double factor);
    void SetDefaultPosition (int position);

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

    void sliderValueChanged (juce::Slider* slider) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

private:
    bool enabledAll() const;
    void tellModule (double v, bool first);
    void clickStep();
    double rangeMin() const                                  { return getMinimum(); }
    double rangeMax() const                                  { return juce::jmax (getMaximum(), getMinimum()); }

    juce::OwnedArray<StateImageSet> positionImages;
    bool mouseOver = false;
    int numPositions = 0;
    double valueAtDragStart = 0.0;
    bool mouseIsDown = false, draggedSinceMouseDown = false, valueSetByCode = false;
    int clickDirection = 1;
    bool dragStartPending = false;

    JUCE_DECLARE_NON_COPYABLE (ZTSwitch)
};
