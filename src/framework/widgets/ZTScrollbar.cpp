/*
 * Joins a JUCE scroll bar to a module in both directions. Calls from the module go to the bar
 * without notification, while the bar's own moves arrive in scrollBarMoved, because the object
 * listens to itself, and go on to the descriptor. Mouse events reach the bar first and are then
 * forwarded.
 */
#include "framework/widgets/ZTScrollbar.h"

#include <cstring>

ZTScrollbar::ZTScrollbar (ZTCore* instanceCore, bool isVertical, bool autoHide)
    : juce::ScrollBar (isVertical),
      ZTComponent (instanceCore, this)
{
    if (autoHide)
        setAutoHide (true);

    // The bar keeps only a pointer to this member, so the destructor has to detach it before the
    // member is destroyed.
    setLookAndFeel (&look);
    addListener (this);
}

ZTScrollbar::~ZTScrollbar()
{
    removeListener (this);
    // Back to the look it would have had, before the own look goes.
    setLookAndFeel (nullptr);
}

void ZTScrollbar::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

//==============================================================================
void ZTScrollbar::SetRangeLimits (int minimum, int maximum)
{
    setRangeLimits ((double) minimum, (double) maximum, juce::dontSendNotification);
}

void ZTScrollbar::SetRangeSize (int size)
{
    // The start stays where it is unless the limits force it to move; a negative size counts as 0.
    setCurrentRange (getCurrentRangeStart(), (double) juce::jmax (size, 0), juce::dontSendNotification);
}

void ZTScrollbar::SetStepSize (int step)
{
    setSingleStepSize ((double) step);
}

void ZTScrollbar::SetPosition (int start)
{
    setCurrentRangeStart ((double) start, juce::dontSendNotification);
}

void ZTScrollbar::SetThumbColour (juce::Colour colour)
{
    look.setColour (juce::ScrollBar::thumbColourId, colour);
}

void ZTScrollbar::SetBackgroundColour (juce::Colour colour)
{
    look.setColour (juce::ScrollBar::backgroundColourId, colour);
}

void ZTScrollbar::SetThumbCornerSize (double size)
{
    look.SetThumbCornerSize ((float) size);
}

//==============================================================================
void ZTScrollbar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    auto* d = GetDescriptor();

    if (d == nullptr)
        return;

    // Truncates toward zero, so 7.9 becomes 7. The value is stored before Notify, so a module that
    // reads the value area during the callback finds the new start.
    const auto start = (juce::int32) newRangeStart;
    std::memcpy (d->valueArea, &start, sizeof (start));

    if (d->callbacks != nullptr)
        d->callbacks->Notify (*d, 18, 0.0, start, 0, 0, nullptr);
}

void ZTScrollbar::mouseDown (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseDown (e);
    ForwardMouseDown (e);
}

void ZTScrollbar::mouseDrag (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseDrag (e);
    ForwardMouseDrag (e);
}

void ZTScrollbar::mouseUp (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseUp (e);
    ForwardMouseUp (e);
}

void ZTScrollbar::mouseExit (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseExit (e);
    // Leaving the bar passes on the modifiers only, not a press, drag or release.
    ForwardMouseModifiers (e);
}
