/*
 * Draws the preset name over a field picture of fixed size and turns a click into a change
 * message. The press records in dropListWasShowing whether the list was open, and the click that
 * follows on release reads that flag to decide whether to broadcast. Painting picks one of two
 * image sets by useAlternateLook, both loaded in the constructor.
 */
#include "framework/toolbar/ToolbarPresetDisplay.h"

#include "framework/component/PresetService.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/ToolbarArtwork.h"
#include "framework/toolbar/ToolbarItemId.h"

ToolbarPresetDisplay::ToolbarPresetDisplay (ZTCore* instanceCore)
    : MyBorderToolbarItem (presetDisplayId, "Preset"),
      plainImages (this, {}),
      alternateImages (this, {}),
      core (instanceCore)
{
    for (auto* set : { &plainImages, &alternateImages })
        set->mStretchToArea = false;

    ToolbarArtwork::LoadItemImages (plainImages, presetDisplayId, ToolbarArtwork::plainLook);
    ToolbarArtwork::LoadItemImages (alternateImages, presetDisplayId, ToolbarArtwork::alternateLook);
    addListener (this);
}

ToolbarPresetDisplay::~ToolbarPresetDisplay()
{
    removeListener (this);
}

void ToolbarPresetDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Asked before the press: the press itself may close the list (a click outside it).
    auto* presets = core != nullptr ? core->GetPresetManager() : nullptr;
    dropListWasShowing = presets != nullptr && presets->IsDropListShowing();
    MyBorderToolbarItem::mouseDown (e);
}

void ToolbarPresetDisplay::buttonClicked (juce::Button*)
{
    // With the list open at the press, sending would make the listener open it again right after
    // the press closed it.
    if (! dropListWasShowing)
        sendChangeMessage();
}

bool ToolbarPresetDisplay::getToolbarItemSizes (int, bool isVertical, int& preferred, int& minimum, int& maximum)
{
    if (isVertical)
        return false;

    // Equal preferred, minimum and maximum widths keep the toolbar from stretching or squeezing
    // the field, which is painted at its picture's natural size. Returning false for a vertical
    // toolbar means the item cannot be shown there.
    preferred = minimum = maximum = plainImages.GetNormalBounds().getWidth();
    return true;
}

juce::String ToolbarPresetDisplay::GetShownText (const juce::String& name)
{
    return name.isNotEmpty() ? name : "<" + juce::String ("Select Preset") + ">";
}

void ToolbarPresetDisplay::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    // The field has no disabled look: it stays readable whatever the toolbar's state.
    const int state = mouseDown ? StateImageSet::pushedState : (mouseOver ? StateImageSet::hoverState : StateImageSet::normalState);
    auto& set = useAlternateLook ? alternateImages : plainImages;
    const auto natural = set.GetNormalBounds().withZeroOrigin();
    set.Draw (g, state, false, 0.0f, &natural);

    g.setColour (state == StateImageSet::pushedState
                     ? juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId)
                     : juce::Colour (0xff000000));
    g.drawText (GetShownText (presetName), GetTextArea(), juce::Justification::centredLeft, true);
}
