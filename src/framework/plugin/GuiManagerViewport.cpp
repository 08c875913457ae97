/*
 * Passes wheel movement on to the base class's scrolling, unless there is no core or the
 * preferences give the wheel to the control under the pointer.
 */
#include "framework/plugin/GuiManagerViewport.h"

#include "framework/widgets/ZTKnob.h"
#include "framework/widgets/ZTSlider.h"
#include "framework/widgets/ZTSwitch.h"
#include "services/ZTPrefs.h"

GuiManagerViewport::GuiManagerViewport (ZTCore* owningCore)
    : juce::Viewport ("ccview"), core (owningCore)
{
}

GuiManagerViewport::~GuiManagerViewport() = default;

void GuiManagerViewport::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (core == nullptr)
        return;

    // The user count is tested first, so the options are not fetched while there are no users.
    const bool wheelAdjustsControls = ZTPrefs::GetUserCount() > 0
                                   && ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue;

    if (wheelAdjustsControls)
    {
        // The component that first received the event, even when it has been passed up to this
        // view.
        auto* under = event.originalComponent;

        if (dynamic_cast<ZTSlider*> (under) != nullptr || dynamic_cast<ZTKnob*> (under) != nullptr
            || dynamic_cast<ZTSwitch*> (under) != nullptr)
            return;
    }

    juce::Viewport::mouseWheelMove (event, wheel);
}
