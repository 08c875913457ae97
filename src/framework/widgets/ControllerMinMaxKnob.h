#pragma once

#include "framework/widgets/ZTKnob.h"

/** The small self-drawn knob the framework's own tables use for a share between 0 and 1 (or -1
    and 1): the minimum and maximum of a controller mapping, the MPE settings. It shows its value
    as a percentage, a right-click opens its own two-item menu (even while disabled) instead of the
    control menu, and a change marks the plugin state dirty rather than recording undo steps. It
    takes part in neither MIDI learn nor host automation; the tables hear it as a JUCE slider.

    Message thread only, like every component. */
class ControllerMinMaxKnob : public ZTKnob
{
public:
    ControllerMinMaxKnob (ZTCore* core, bool showName, double defaultValue);

    /** The value x 100 with one decimal and a percent sign, after the name and ": " when the knob
        shows its name. */
    juce::String GetTooltipText() override;
    bool HasControlMenu() override                           { return false; }

    /** The typed number is a percentage. */
    void SetValueFromText (double value, juce::String text) override;

    double GetDefaultValue() const noexcept                  { return defaultValue; }
    void SetDefaultValue (double newDefault) noexcept        { defaultValue = newDefault; }
    double GetValueAtDragStart() const noexcept              { return valueAtDragStart; }

    void mouseUp (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;

    /** Items of the right-click menu. */
    enum MenuItem { editValueItem = 1, returnToDefaultItem = 2 };

private:
    /** Marks the plugin state dirty, except while a preset is loading: the load sets its own. */
    void markDirtyUnlessLoading();
    void showMenu (juce::Point<int> screenPosition);

    bool showName = false;
    double valueAtDragStart = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ControllerMinMaxKnob)
};
