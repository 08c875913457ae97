#pragma once

#include "framework/widgets/ControllerMinMaxKnob.h"

/** The "Amt/Range" cell of the MPE table: one "Amount" knob for a relative row, "Min" and "Max"
    for an absolute one, square, side by side and centred, 5 pixels from the top. It owns the
    knobs; the table's model listens to each.

    Message thread only, like every component. */
class MPEKnobContainer : public juce::Component
{
public:
    MPEKnobContainer (ZTCore* core, juce::Slider::Listener* listener, int knobCount);
    ~MPEKnobContainer() override;

    int GetNumKnobs() const noexcept                         { return knobs.size(); }
    ControllerMinMaxKnob* GetKnob (int index) const noexcept { return knobs[index]; }

    void resized() override;

private:
    juce::OwnedArray<ControllerMinMaxKnob> knobs;
    juce::Slider::Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MPEKnobContainer)
};
