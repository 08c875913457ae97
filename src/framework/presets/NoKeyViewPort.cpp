/*
 * One flag, read at every event, sends keys and wheel either to the viewport's scrolling or
 * onwards to the parent.
 */
#include "framework/presets/NoKeyViewPort.h"

NoKeyViewPort::NoKeyViewPort (bool shouldHandleKeys, const juce::String& name)
    : juce::Viewport (name), handleKeys (shouldHandleKeys)
{
}

bool NoKeyViewPort::keyPressed (const juce::KeyPress& key)
{
    return handleKeys && juce::Viewport::keyPressed (key);
}

void NoKeyViewPort::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The base Component handler forwards the wheel to the parent; an empty branch would swallow
    // it.
    if (handleKeys)
        juce::Viewport::mouseWheelMove (e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}
