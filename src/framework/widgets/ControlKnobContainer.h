#pragma once

#include "framework/widgets/ControllerMinMaxKnob.h"

/** A table cell holding one min/max knob, square and centred, 5 pixels from the top.

    Message thread only, like every component. */
class ControlKnobContainer : public juce::Component
{
public:
    explicit ControlKnobContainer (ZTCore* core);

    ControllerMinMaxKnob& GetKnob() noexcept                 { return knob; }

    void resized() override;

private:
    ControllerMinMaxKnob knob;

    JUCE_DECLARE_NON_COPYABLE (ControlKnobContainer)
};
