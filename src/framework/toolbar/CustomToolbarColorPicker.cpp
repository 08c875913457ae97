/*
 * Shows a colour circle on a picture button and opens the circle's palette on a click. The item
 * listens to itself for the click and to the circle for a new choice, which it passes on as its
 * own change message. mouseDown and buttonClicked share a flag: the press notes whether the
 * palette was open, and the click that follows uses the note up.
 */
#include "framework/toolbar/CustomToolbarColorPicker.h"

#include "framework/toolbar/ToolbarArtwork.h"

CustomToolbarColorPicker::CustomToolbarColorPicker (int id, const juce::String& name)
    : MyBorderToolbarItem (id, name),
      images (this, {})
{
    images.mStretchToArea = false;
    images.SetCacheScaledImages (true);
    ToolbarArtwork::LoadItemImages (images, id);

    addAndMakeVisible (circle);
    circle.SetOutlineThickness (0);
    // Otherwise a press on the circle would go to the circle and the item would miss it.
    circle.setInterceptsMouseClicks (false, false);
    circle.addChangeListener (this);
    addListener (this);
}

CustomToolbarColorPicker::~CustomToolbarColorPicker()
{
    removeListener (this);
    circle.removeChangeListener (this);
}

void CustomToolbarColorPicker::mouseDown (const juce::MouseEvent& e)
{
    // The press also reaches the open palette, which closes on it; the click must not open it
    // again.
    if (circle.GetPicker().IsOpen())
        suppressNextClick = true;

    MyBorderToolbarItem::mouseDown (e);
}

bool CustomToolbarColorPicker::getToolbarItemSizes (int, bool isVertical, int& preferred, int& minimum, int& maximum)
{
    if (isVertical)
        return false;

    preferred = minimum = maximum = itemWidth;
    return true;
}

void CustomToolbarColorPicker::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    const int state = mouseDown ? StateImageSet::pushedState
                    : mouseOver ? StateImageSet::hoverState
                                : StateImageSet::normalState;
    const auto natural = images.GetNormalBounds().withZeroOrigin();
    images.Draw (g, state, false, 0.0f, &natural);
}

void CustomToolbarColorPicker::contentAreaChanged (const juce::Rectangle<int>&)
{
    // Over the grey disc of the pictures, which sits a pixel left of the item's centre.
    circle.centreWithSize (16, 16);
    // In an item 40 wide the centred circle starts at x = 12 and ends up at 11.
    circle.setTopLeftPosition (circle.getPosition().translated (-1, 0));
}

void CustomToolbarColorPicker::buttonClicked (juce::Button*)
{
    // Read and cleared in one step, so one click is swallowed and the one after it opens the
    // palette.
    if (std::exchange (suppressNextClick, false))
        return;

    auto& picker = circle.GetPicker();
    // The palette gets the circle's present choice before each opening, so a colour set through
    // SetChoice is picked up as well.
    picker.SetChoice (circle.GetColour(), circle.IsRandom());
    // The item's bottom-left corner, converted because the circle is the target: with the circle
    // at (11, 8) in an item 32 high, (0, 32) becomes (-11, 24).
    picker.ShowAt (circle, circle.getLocalPoint (this, juce::Point<int> (0, getHeight())));
}

void CustomToolbarColorPicker::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}
