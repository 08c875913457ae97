/*
 * Keeps an integer position as a slider value, picks the skin image to draw from it, and turns
 * clicks, drags and outside values into new positions. ApplySkin comes first: the number of images
 * it loads becomes numPositions and sets the slider range, which the normalised conversions, click
 * stepping and drawing depend on. Values from outside are rounded, then go to the widget, the
 * module or both as the flags ask, and are dropped while the mouse is down.
 */
#include "framework/widgets/ZTSwitch.h"

#include "framework/component/ControlMappingService.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTCore.h"

#include <cmath>

namespace
{
    constexpr int defaultDragPixels = 40;
}

ZTSwitch::ZTSwitch (ZTCore* instanceCore)
    : ValueWidget (instanceCore, juce::Slider::LinearVertical)
{
    // With snapping off, a press does not jump the value to the pointer, and JUCE applies the drag
    // sensitivity set below.
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (defaultDragPixels);
}

ZTSwitch::~ZTSwitch()
{
    // Each set was built with a pointer to this switch, so they go while the switch still exists.
    positionImages.clear();
}

//==============================================================================
void ZTSwitch::SetDragSensitivity (double factor)
{
    // A factor of 0.5 gives 20 pixels; 0.1 gives 4, which the lower limit raises to 5.
    const double pixels = std::trunc (factor * (double) defaultDragPixels);
    setMouseDragSensitivity (LimitDragPixels (pixels, 5.0));
}

void ZTSwitch::SetDefaultPosition (int position)
{
    defaultValue = position;
    hasDefault = true;
    // The last argument is JUCE's modifier for a reset by single click, here Alt.
    setDoubleClickReturnValue (true, (double) position, juce::ModifierKeys::altModifier);
}

void ZTSwitch::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    // A value that is no number keeps the switch where it is rather than reach module and host.
    if (mouseIsDown || ! std::isfinite (newValue))
        return;

    const double p = std::nearbyint (newValue);

    if (updateWidget)
        showValue (p, true);

    if (notifyModule)
        tellModule (p, false);
}

void ZTSwitch::SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify)
{
    if (! enabledAll() || mouseIsDown || ! std::isfinite (normalised))
        return;

    // With three positions the range is 0..2: 0.6 gives 1.2 and so position 1, 0.75 gives 1.5 and
    // so position 2.
    const double p = std::nearbyint (rangeMin() + normalised * (rangeMax() - rangeMin()));

    if (updateWidget)
        showValue (p, notify);

    if (notifyModule)
        tellModule (p, false);
}

double ZTSwitch::NormalisedToValue (double n)
{
    // On a range of 0..2, 0.9 gives 1.8 and so 1 here, where SetNormalisedValue would choose 2.
    return std::trunc (rangeMin() + n * (rangeMax() - rangeMin()));
}

double ZTSwitch::ValueToNormalised (double v)
{
    const double span = rangeMax() - rangeMin();

    // An empty range would divide by zero below.
    if (span <= 0.0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, (v - rangeMin()) / span);
}

//==============================================================================
void ZTSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    draggedSinceMouseDown = true;
    juce::Slider::mouseDrag (e);
    ForwardMouseDrag (e);
}

void ZTSwitch::releasedInPlace (const juce::MouseEvent&)
{
    if (numPositions <= 0)
        return;

    // With three positions at 2 and moving up, next would be 3, so it becomes 1 and the direction
    // turns down; the clicks after that give 0, then 1 again. With a single position both branches
    // give 0.
    const int cur = (int) getValue();
    int next = cur + clickDirection;

    if (next >= numPositions)
    {
        next = juce::jmax (numPositions - 2, 0);
        clickDirection = -1;
    }
    else if (next < 0)
    {
        next = numPositions <= 1 ? numPositions - 1 : 1;
        clickDirection = 1;
    }

    // Synchronous, so listeners have heard the new position before the undo step is recorded.
    setValue ((double) next, juce::sendNotificationSync);

    // A click is a deliberate choice, so it is always undoable, whatever the option for drags says.
    if (auto* undo = GetUndoManager())
    {
        undo->beginNewTransaction (TRANS ("Set") + " " + GetDisplayName());
        undo->perform (new ZTComponentUndo (GetCore(), this, (double) cur, (double) next, true));
    }
}

void ZTSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (auto* mapping = GetCore() != nullptr ? GetCore()->GetControlMapping() : nullptr;
        mappable && mapping != nullptr && mapping->IsLearning())
    {
        // The press went to the learn target; only the pressed state must not outlive the release,
        // or every later value from outside would be dropped.
        mouseIsDown = false;
        return;
    }

    ValueWidget::mouseUp (e);
}

void ZTSwitch::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    ForwardMouseDoubleClick (e);
}

//==============================================================================
void ZTSwitch::ApplySkin (ZTSkin& loadedSkin)
{
    // Cleared first, so a second skin replaces the images instead of adding to them. Positions
    // follow the order of loaded sets: if "state1" fails to load, the picture of "state2" becomes
    // position 1.
    positionImages.clear();

    // A section that fails to load is skipped; the first missing number ends the series.
    for (int n = 0; loadedSkin.FindSection ("state" + juce::String (n)) >= 0; ++n)
    {
        auto set = std::make_unique<StateImageSet> (this, juce::String());

        if (set->LoadFromSkin (&loadedSkin, "state" + juce::String (n)))
            positionImages.add (set.release());
    }

    setSliderStyle (loadedSkin.GetProperty ("direction").toString() == "vertical" ? juce::Slider::LinearVertical
                                                                                   : juce::Slider::LinearHorizontal);

    numPositions = positionImages.size();

    // Judged before the new range clamps it, so a default past the last position becomes 0
    // rather than the last position.
    const bool fits = getValue() < (double) numPositions;

    // A single position would make an empty range, so the range is set only from two positions up.
    if (numPositions > 1)
        setRange (0.0, (double) (numPositions - 1), 1.0);

    if (! fits)
    {
        setValue (0.0, juce::dontSendNotification);
        SetDefaultPosition (0);
    }
}

void ZTSwitch::SaveState (juce::ValueTree& tree)
{
    if (GetName().isNotEmpty())
        ValueWidget::SaveState (tree);
}

void ZTSwitch::LoadState (const juce::ValueTree& tree)
{
    if (GetName().isNotEmpty())
        ValueWidget::LoadState (tree);
}

//==============================================================================
void ZTSwitch::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const int state = ! enabledAll() ? StateImageSet::disabledState
                    : mouseOver      ? StateImageSet::hoverState
                                     : StateImageSet::normalState;

    // The value indexes the images directly; before a skin is loaded there are none, and only the
    // overlays are painted.
    if (const int index = (int) getValue(); index >= 0 && index < positionImages.size())
        positionImages[index]->Draw (g, state, false, 0.0f, nullptr);

    paintOverlays (g, false);
}
