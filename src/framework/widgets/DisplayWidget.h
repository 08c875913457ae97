#pragma once

#include "framework/component/ZTComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the display-only widgets (image, LED, meters, counter) share: the JUCE component with its
    ZTComponent part, mouse events handed to the module while it asks for them, and a skin given
    back while hidden and loaded again by name when shown.

    Message thread, like every component. */
class DisplayWidget : public juce::Component,
                      public ZTComponent
{
public:
    explicit DisplayWidget (ZTCore* core);

    /** Releases the skin and deletes the widget. */
    void Destroy() override;

    void mouseMove (const juce::MouseEvent& e) override   { ForwardMouseMove (e); }
    void mouseDrag (const juce::MouseEvent& e) override   { ForwardMouseMove (e); }
    void mouseExit (const juce::MouseEvent& e) override   { ForwardMouseModifiers (e); }
    void mouseDown (const juce::MouseEvent& e) override   { ForwardMouseDown (e); }
    void mouseUp (const juce::MouseEvent& e) override     { ForwardMouseUp (e); }

    void visibilityChanged() override                      { FollowVisibility (isVisible()); }

private:
    JUCE_DECLARE_NON_COPYABLE (DisplayWidget)
};
