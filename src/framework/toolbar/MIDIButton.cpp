/*
 * Adds an activity light to the picture button as a child at a fixed spot, with one picture for
 * off and one for on. Flashing it is left to whoever fetches it through GetActivityLight.
 */
#include "framework/toolbar/MIDIButton.h"

#include "framework/toolbar/ToolbarArtwork.h"
#include "framework/widgets/ZTLED.h"

MIDIButton::MIDIButton (int id, ZTCore* instanceCore, const juce::String& name)
    : CustomToolbarButton (id, name),
      core (instanceCore),
      activityLight (std::make_unique<ZTLED> (instanceCore))
{
    // addChildComponent leaves visibility as it is, so the light has to be made visible
    // separately.
    activityLight->setVisible (true);
    addChildComponent (*activityLight);
    activityLight->setTopLeftPosition (lightX, lightY);

    const auto& off = ToolbarArtwork::GetMidiLightPicture (false);
    const auto& on = ToolbarArtwork::GetMidiLightPicture (true);
    activityLight->SetImagesFromMemory (off.getData(), (int) off.getSize(), on.getData(), (int) on.getSize());
    activityLight->setInterceptsMouseClicks (false, false);
}

MIDIButton::~MIDIButton()
{
    // The light goes before the button part it is a child of.
    activityLight.reset();
}
