/*
 * Builds a row of identical knobs, attaches one shared listener to each, and lays them out again
 * whenever the size changes.
 */
#include "framework/modular/midi/MPEKnobContainer.h"

MPEKnobContainer::MPEKnobContainer (ZTCore* core, juce::Slider::Listener* sliderListener, int knobCount)
    : listener (sliderListener)
{
    for (int i = 0; i < knobCount; ++i)
    {
        auto* knob = knobs.add (new ControllerMinMaxKnob (core, true, 0.5));

        if (listener != nullptr)
            knob->addListener (listener);

        addAndMakeVisible (knob);
    }
}

MPEKnobContainer::~MPEKnobContainer()
{
    for (auto* knob : knobs)
        knob->removeListener (listener);
}

void MPEKnobContainer::resized()
{
    // With width 120, height 49 and two knobs, side is 40 and the knobs start at 20 and 62.
    const int side = getHeight() - 9;
    int x = getWidth() / 2 - (knobs.size() * side) / 2;

    for (auto* knob : knobs)
    {
        knob->setBounds (x, 5, side, side);
        x = knob->getRight() + 2;
    }
}
