#pragma once

#include "framework/widgets/ValueWidget.h"

/** The module widget for a switch with a fixed number of positions, one skin image per position
    ("state0", "state1", ...). Its value is the position index: a click steps to the next position
    and bounces back at either end, a drag moves through the positions.

    A click also records its own undo step, even when undo for controls is off. While the host
    shows a file dialog for the module, changes do not reach the module. A switch without a name
    saves no state.

    Message thread only, like every component; module code elsewhere uses the thread-safe
    ZTComponent setters, which queue their work. */
class ZTSwitch : public ValueWidget
{
public:
    explicit ZTSwitch (ZTCore* core);
    ~ZTSwitch() override;

    //==============================================================================
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                      { return "switch"; }

    /** Rounded to a position (halves to even); the JUCE range clamps what is shown. Dropped while
        the mouse is down. */
    void SetValue (double newValue, bool updateWidget, bool notifyModule, bool flag) override;
    void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify) override;

    /** Linear and truncated toward zero, unlike SetNormalisedValue, which rounds. */
    double NormalisedToValue (double normalised) override;
    double ValueToNormalised (double v) override;
    double GetNormalisedValue() override                     { return ValueToNormalised (getValue()); }
    int GetNumSteps() override                               { return numPositions; }
    bool IsValueEditable() override                          { return false; }
    bool InterceptsMouseClicks() override                    { return true; }
    bool IsDiscrete() override                               { return true; }

    //==============================================================================
    int GetNumPositions() const noexcept                     { return numPositions; }

    /** Pixels for a full-range drag = trunc(factor x 40), kept within 5..1000. */
    void SetDragSensitivity (double factor);
    void SetDefaultPosition (int position);

    //==============================================================================
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

protected:
    bool moduleHearsChanges() override                       { return ! IsFileDialogOpen(); }
    void releasedInPlace (const juce::MouseEvent& e) override;

private:
    double rangeMin() const                                  { return getMinimum(); }
    double rangeMax() const                                  { return juce::jmax (getMaximum(), getMinimum()); }

    juce::OwnedArray<StateImageSet> positionImages;
    int numPositions = 0;
    int clickDirection = 1;

    JUCE_DECLARE_NON_COPYABLE (ZTSwitch)
};
