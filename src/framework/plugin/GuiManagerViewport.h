#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCore;

/** The scrolling view ("ccview") that holds the module container while a module zooms into one
    of its controls. The container stays the window's: the view shows it without owning it.
    A wheel over a knob, slider or switch is left to the control when the preferences let the
    wheel adjust values. Message thread. */
class GuiManagerViewport : public juce::Viewport
{
public:
    explicit GuiManagerViewport (ZTCore* core);
    ~GuiManagerViewport() override;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    ZTCore* core = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManagerViewport)
};
