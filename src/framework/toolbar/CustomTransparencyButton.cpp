/*
 * Opens a slider under the button and passes the slider's changes on as the button's own change
 * message. The slider holds the value: the tooltip and GetTransparency read it from there. The
 * press notes whether the slider was open, and the release either uses up that note or opens it.
 */
#include "framework/toolbar/CustomTransparencyButton.h"

#include "framework/component/CableLayer.h"
#include "framework/component/ZTCore.h"

CustomTransparencyButton::CustomTransparencyButton (ZTCore* core, int id, const juce::String& name)
    : CustomToolbarButton (id, name),
      popupSlider (core, 0.0, 1.0)
{
    popupSlider.addChangeListener (this);

    auto* cables = core != nullptr ? core->GetCableMgr() : nullptr;
    SetTransparency (cables != nullptr ? cables->GetTransparency() : CableLayer::defaultTransparency);
}

CustomTransparencyButton::~CustomTransparencyButton()
{
    popupSlider.removeChangeListener (this);
}

void CustomTransparencyButton::mouseDown (const juce::MouseEvent&)
{
    // The press also reaches the open slider, which closes on it; the release must not open it
    // again. The button never shows itself pushed.
    if (popupSlider.IsOpen())
        suppressNextClick = true;
}

void CustomTransparencyButton::mouseUp (const juce::MouseEvent&)
{
    // The base mouseUp is not called, so a click by itself sends no change message.
    if (std::exchange (suppressNextClick, false))
        return;

    popupSlider.ShowAt (*this, { 0, getHeight() });
}

juce::String CustomTransparencyButton::getTooltip()
{
    // The cast drops any fraction of a percent; 0.5 shows as "(50%)" after the button's text.
    return getButtonText() + " (" + juce::String ((int) (popupSlider.GetSlider().getValue() * 100.0)) + "%)";
}

void CustomTransparencyButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}
