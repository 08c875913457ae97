#pragma once

#include "framework/toolbar/CustomToolbarButton.h"

#include <memory>

class ZTCore;
class ZTLED;

/** The "MIDI Learn" button, with a small activity light along its bottom that the toolbar
    flashes when MIDI arrives. The light lets every click through to the button.

    Message thread only; the light's Flash itself may be called from any thread. */
class MIDIButton : public CustomToolbarButton
{
public:
    MIDIButton (int itemId, ZTCore* core, const juce::String& name);
    ~MIDIButton() override;

    ZTLED& GetActivityLight() noexcept                        { return *activityLight; }

    static constexpr int lightX = 5, lightY = 26;

private:
    ZTCore* core;
    std::unique_ptr<ZTLED> activityLight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIButton)
};
