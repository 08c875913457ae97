/*
 * Draws one of two picture sets, chosen by isOn, and sends a change message when a left click is
 * released inside the item. The state comes back through SetToggled; the mouse handlers do not
 * write it. The off set alone gives the item's width, so switching does not shift the neighbouring
 * items.
 */
#include "framework/toolbar/CustomToolbarToggle.h"

#include "framework/toolbar/ToolbarArtwork.h"
#include "framework/toolbar/ToolbarItemId.h"

CustomToolbarToggle::CustomToolbarToggle (int id, const juce::String& name)
    : MyBorderToolbarItem (id, name),
      tooltipText (name),
      offImages (this, {}),
      onImages (this, {})
{
    for (auto* set : { &offImages, &onImages })
    {
        set->mStretchToArea = false;
        set->SetCacheScaledImages (true);
    }

    // Pictures are loaded for this id alone; under another id the constructor adds none to either
    // set.
    if (id == showHideCablesId)
    {
        ToolbarArtwork::LoadItemImages (offImages, id, ToolbarArtwork::offLook);
        ToolbarArtwork::LoadItemImages (onImages, id, ToolbarArtwork::onLook);
    }
}

CustomToolbarToggle::~CustomToolbarToggle() = default;

void CustomToolbarToggle::mouseDown (const juce::MouseEvent& e)
{
    MyBorderToolbarItem::mouseDown (e);
}

void CustomToolbarToggle::mouseUp (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();

    // The release of a drag that left the item arrives here too and must not count as a click.
    if (e.mods.isLeftButtonDown() && pos.x >= 0 && pos.x < getWidth() && pos.y >= 0 && pos.y < getHeight())
        sendChangeMessage();

    MyBorderToolbarItem::mouseUp (e);
}

bool CustomToolbarToggle::getToolbarItemSizes (int, bool isVertical, int& preferred, int& minimum, int& maximum)
{
    if (isVertical)
        return false;

    preferred = minimum = maximum = offImages.GetNormalBounds().getWidth();
    return true;
}

void CustomToolbarToggle::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    int state = mouseDown ? StateImageSet::pushedState : (mouseOver ? StateImageSet::hoverState : StateImageSet::normalState);

    // Applied last, so a disabled item ignores the hover and pushed flags.
    if (! isEnabled())
        state = StateImageSet::disabledState;

    auto& set = isOn ? onImages : offImages;
    // Taken from the set being drawn, so the on pictures keep their own size even where it differs
    // from the off ones.
    const auto natural = set.GetNormalBounds().withZeroOrigin();
    set.Draw (g, state, false, 0.0f, &natural);
}

void CustomToolbarToggle::SetToggled (bool on)
{
    // Sends no change message, so a listener can call this while handling a click without starting
    // another round.
    isOn = on;
    repaint();
}
