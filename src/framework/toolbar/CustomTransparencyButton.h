#pragma once

#include "framework/toolbar/CustomToolbarButton.h"
#include "framework/toolbar/PopupSlider.h"

class ZTCore;

/** The toolbar's cable transparency button: a click opens a slider under it (0 to 1 in steps of
    0.1), and every move of that slider is broadcast as the button's change message, after which
    the toolbar reads GetTransparency. A click while the slider is open only closes it. The
    tooltip shows the value in percent.

    Message thread only. */
class CustomTransparencyButton : public CustomToolbarButton,
                                 public juce::ChangeListener
{
public:
    /** Starts at the cable layer's transparency, or a new layer's without one. */
    CustomTransparencyButton (ZTCore* core, int itemId, const juce::String& name);
    ~CustomTransparencyButton() override;

    float GetTransparency()                                  { return (float) popupSlider.GetSlider().getValue(); }

    /** Shows a transparency set elsewhere; no change message. */
    void SetTransparency (float value)                       { popupSlider.GetSlider().setValue (value, juce::dontSendNotification); }

    PopupSlider& GetPopupSlider() noexcept                   { return popupSlider; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    PopupSlider popupSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTransparencyButton)
};
