#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A viewport that scrolls on arrow and page keys only when told to; otherwise the keys go on
    to its parents (the browser's list handles them itself). Without its keys it leaves the mouse
    wheel to its parents as well, which step the list a whole column at a time. */
class NoKeyViewPort : public juce::Viewport
{
public:
    explicit NoKeyViewPort (bool handleKeys, const juce::String& name = {});

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    bool handleKeys;
};
