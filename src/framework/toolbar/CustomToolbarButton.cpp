/*
 * Draws a toolbar button from its picture set and turns a completed left click into a change
 * message. The width of the normal picture fixes the item's width, and its bounds place the
 * drawing. mouseUp decides what counts as a click, and an owner can have it swallow one release
 * through suppressNextClick.
 */
#include "framework/toolbar/CustomToolbarButton.h"

#include "framework/toolbar/ToolbarArtwork.h"

CustomToolbarButton::CustomToolbarButton (int id, const juce::String& name)
    : MyBorderToolbarItem (id, name),
      images (this, {}),
      tooltipText (name)
{
    // Pictures are drawn at their own size at the corner of the content area.
    images.mStretchToArea = false;
    images.SetCacheScaledImages (true);
    ToolbarArtwork::LoadItemImages (images, id);
}

CustomToolbarButton::~CustomToolbarButton() = default;

void CustomToolbarButton::mouseDown (const juce::MouseEvent& e)
{
    MyBorderToolbarItem::mouseDown (e);
}

void CustomToolbarButton::mouseUp (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    // A press followed by a drag off the item still ends here, so the position is tested: at width
    // 40, x = 39 counts and x = 40 does not.
    const bool inside = pos.x >= 0 && pos.x < getWidth() && pos.y >= 0 && pos.y < getHeight();

    // In a JUCE mouse-up the modifiers still hold the button being released.
    if (! suppressNextClick && e.mods.isLeftButtonDown() && inside)
        sendChangeMessage();

    // Cleared on a right-button or outside release too, so a suppression does not outlive the
    // press it was set for.
    suppressNextClick = false;
    MyBorderToolbarItem::mouseUp (e);
}

bool CustomToolbarButton::getToolbarItemSizes (int, bool isVertical, int& preferred, int& minimum, int& maximum)
{
    if (isVertical)
        return false;

    preferred = minimum = maximum = images.GetNormalBounds().getWidth();
    return true;
}

int CustomToolbarButton::GetDrawState (bool mouseOver, bool mouseDown) const
{
    if (! isEnabled())
        return StateImageSet::disabledState;

    return mouseDown ? StateImageSet::pushedState : (mouseOver ? StateImageSet::hoverState : StateImageSet::normalState);
}

void CustomToolbarButton::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    const auto natural = images.GetNormalBounds().withZeroOrigin();
    images.Draw (g, GetDrawState (mouseOver, mouseDown), false, 0.0f, &natural);
}
