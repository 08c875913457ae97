/*
 * Lays its knob out as a centred square with 5 pixels above and 4 below.
 */
#include "framework/widgets/ControlKnobContainer.h"

ControlKnobContainer::ControlKnobContainer (ZTCore* core)
    : knob (core, false, 0.0)
{
    addAndMakeVisible (knob);
}

void ControlKnobContainer::resized()
{
    const int side = getHeight() - 9;
    knob.setBounds (getWidth() / 2 - side / 2, 5, side, side);
}
