/*
 * Joins a JUCE slider to the module, the host parameter and the undo history. The widget listens
 * to itself, so user changes and notified code changes both arrive in sliderValueChanged, which
 * passes them on and shows the bubble. JUCE brackets a gesture with startedDragging and
 * stoppedDragging, and between them firstChangeOfGesture marks the first report to the module. The
 * mouse handlers decide whether a press reaches the slider at all, and keep mouseIsDown set for as
 * long as outside values must stay out.
 */
#include "framework/widgets/ValueWidget.h"

#include "framework/component/CableLayer.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/GuiManager.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTCore.h"
#include "services/SharedHelpers.h"
#include "services/ZTPrefs.h"

ValueWidget::ValueWidget (ZTCore* instanceCore, juce::Slider::SliderStyle style)
    : juce::Slider (style, juce::Slider::NoTextBox),
      ZTComponent (instanceCore, this)
{
    setBufferedToImage (true);
    setLookAndFeel (this);
    addListener (this);
    mappable = true;
}

ValueWidget::~ValueWidget()
{
    // The widget is its own listener and look-and-feel. Those bases are destroyed before the
    // Slider base, so both links are cut while they still exist.
    removeListener (this);
    setLookAndFeel (nullptr);
}

void ValueWidget::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

//==============================================================================
void ValueWidget::SaveState (juce::ValueTree& tree)
{
    tree.setProperty (GetName(), getValue(), nullptr);
}

void ValueWidget::LoadState (const juce::ValueTree& tree)
{
    // A tree without this name leaves the current value alone.
    if (tree.hasProperty (GetName()))
        SetValueThreadSafe ((double) tree.getProperty (GetName()), true, true, true, false);
}

void ValueWidget::loadStateSeries (ZTSkin& loadedSkin, juce::OwnedArray<StateImageSet>& series)
{
    // A gap ends the series: with state0, state1 and state3 in the skin, two sets are loaded. The
    // set that fails to load is freed by its unique_ptr, while the others pass to the array.
    for (int n = 0;; ++n)
    {
        auto set = std::make_unique<StateImageSet> (this, juce::String());

        if (! set->LoadFromSkin (&loadedSkin, "state" + juce::String (n)))
            return;

        series.add (set.release());
    }
}

void ValueWidget::visibilityChanged()
{
    juce::Slider::visibilityChanged();

    FollowVisibility (isVisible());
}

//==============================================================================
double ValueWidget::valueToProportionOfLength (double value)
{
    // Written as a negated comparison so that a NaN limit also takes this exit.
    if (! (getMaximum() > getMinimum()))
        return 0.0;

    const double p = juce::Slider::valueToProportionOfLength (value);
    return std::isfinite (p) ? p : 0.0;
}

int ValueWidget::LimitDragPixels (double pixels, double lowest)
{
    // NaN passes through jlimit unchanged, and casting it to int is undefined, so it is caught
    // first. With lowest = 1, 2500.0 gives 1000 and minus infinity gives 1.
    if (std::isnan (pixels))
        return (int) lowest;

    return (int) juce::jlimit (lowest, 1000.0, pixels);
}

//==============================================================================
void ValueWidget::tellModule (double v, bool firstChange)
{
    if (auto* d = GetDescriptor(); d != nullptr && d->callbacks != nullptr)
        d->callbacks->ValueChanged (*d, v, 0, 1, firstChange ? 1 : 0);
}

void ValueWidget::showValue (double v, bool notify)
{
    if (v == getValue())
        return;

    if (! notify)
    {
        setValue (v, juce::dontSendNotification);
        return;
    }

    // The synchronous notification runs sliderValueChanged inside setValue, where the flag keeps
    // the value from going back to the module. It is cleared again afterwards because the slider
    // may snap to the value it already has and send nothing: with a step of 1, showing 3.2 at 3
    // changes nothing, and a flag left set would swallow the user's next change.
    valueSetByCode = true;
    setValue (v, juce::sendNotificationSync);
    valueSetByCode = false;
}

void ValueWidget::markDirty()
{
    if (auto* gui = GetGuiManager())
        gui->MarkDirty();
}

void ValueWidget::sliderValueChanged (juce::Slider*)
{
    if (GetDescriptor() != nullptr && moduleHearsChanges())
    {
        if (valueSetByCode)
            valueSetByCode = false;
        else
            tellModule (getValue(), firstChangeOfGesture);
    }

    firstChangeOfGesture = false;

    // Unlike the module, the host also hears values set by code with notification.
    if (mappable)
        PushValueToHost (false);

    if (GetCore() != nullptr && IsOnScreen())
    {
        // A press alone shows no bubble; the first drag step does.
        if (mouseIsDown && ! draggedSinceMouseDown)
            return;

        // The skip is consumed only when a bubble would otherwise appear, so a change made off
        // screen does not use it up.
        if (! skipNextBubble.exchange (false))
            if (auto* gui = GetGuiManager())
                gui->ShowControlTooltip (this, mouseIsDown, doubleClicked);
    }
}

void ValueWidget::startedDragging()
{
    // Taken here as well as in mouseDown, because JUCE also opens a gesture for a wheel step,
    // which has no press.
    valueAtGestureStart = getValue();

    if (ZTPrefs::GetInterfaceOptions()->addUndoForControls)
        if (auto* undo = GetUndoManager())
            undo->beginNewTransaction (TRANS ("Set") + " " + GetDisplayName());

    if (mappable)
        BeginHostGesture();

    firstChangeOfGesture = true;
}

void ValueWidget::stoppedDragging()
{
    // Compares the two ends of the gesture: dragging from 0.2 to 0.7 and back to 0.2 records no
    // undo step and marks nothing dirty.
    if (getValue() != valueAtGestureStart)
    {
        if (ZTPrefs::GetInterfaceOptions()->addUndoForControls)
        {
            if (auto* undo = GetUndoManager(); undo != nullptr && undoable && ! std::exchange (skipNextUndo, false))
                undo->perform (new ZTComponentUndo (GetCore(), this, valueAtGestureStart, getValue(), true));
        }
        else
        {
            markDirty();
        }
    }

    // Runs whether or not the value changed and without testing mappable, so a gesture begun in
    // startedDragging is closed even if mappable was switched off meanwhile.
    EndHostGesture();
    firstChangeOfGesture = false;
}

//==============================================================================
void ValueWidget::mouseMove (const juce::MouseEvent& e)
{
    if (! enabledAll() && ! hoverWhileDisabled)
        return;

    juce::Slider::mouseMove (e);

    if (auto* cables = GetCore() != nullptr ? GetCore()->GetCableMgr() : nullptr)
        cables->HandleMouseMove (e);

    ForwardMouseMove (e);
}

void ValueWidget::mouseEnter (const juce::MouseEvent& e)
{
    if (! enabledAll() && ! hoverWhileDisabled)
        return;

    mouseOver = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void ValueWidget::mouseExit (const juce::MouseEvent& e)
{
    if (! enabledAll() && ! hoverWhileDisabled)
        return;

    mouseOver = false;
    juce::Slider::mouseExit (e);
    repaint();
    ForwardMouseModifiers (e);
}

void ValueWidget::mouseDown (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    // Set before the slider sees the press, since JUCE may change the value inside its mouseDown
    // and sliderValueChanged reads this flag.
    mouseIsDown = true;
    doubleClicked = false;
    valueAtGestureStart = getValue();

    auto* mapping = GetCore() != nullptr ? GetCore()->GetControlMapping() : nullptr;
    // The order of the tests matters: SetLearnTarget is called only for a left press while
    // learning. A press it accepts is kept from the slider, so choosing a target does not move the
    // control.
    const bool learnt = e.mods.isLeftButtonDown() && mapping != nullptr && mapping->IsLearning()
                     && mapping->SetLearnTarget (this, false);

    if (! learnt && (popupPressReachesSlider || ! IsPopupMenuClick (e)))
        juce::Slider::mouseDown (e);

    ForwardMouseDown (e);
}

void ValueWidget::mouseUp (const juce::MouseEvent& e)
{
    if (! enabledAll())
    {
        // Disabled while held: the press still ends, or the widget would ignore every value the
        // module or the host sends until the next click. JUCE's release of a disabled slider only
        // closes the drag gesture the press opened, so the host gesture ends too.
        juce::Slider::mouseUp (e);
        mouseIsDown = false;
        draggedSinceMouseDown = false;
        doubleClicked = false;
        return;
    }

    draggedSinceMouseDown = false;

    if (IsPopupMenuClick (e) && ! e.mouseWasDraggedSinceMouseDown() && HasControlMenu())
    {
        // Cleared before the menu opens, because values set from outside are dropped while it is
        // true and a menu entry may need to set one.
        mouseIsDown = false;
        ShowControlMenu (e.getScreenPosition(), false);
        // The pointer may have left while the menu was open, so the hover flag is read afresh.
        mouseOver = isMouseOver();
        repaint();
    }
    else if (! e.mouseWasDraggedSinceMouseDown())
    {
        // Comes before the flags are reset, so an override can still read doubleClicked and
        // mouseIsDown.
        releasedInPlace (e);
    }

    juce::Slider::mouseUp (e);
    mouseIsDown = false;
    doubleClicked = false;
    ForwardMouseUp (e);
}

void ValueWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without the option the wheel is swallowed, so it does not scroll an enclosing view either.
    if (! ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue || ! enabledAll())
        return;

    if (e.mods.isCtrlDown())
    {
        auto fine = wheel;
        // Ctrl scales the step down by the drag sensitivity: at 200 pixels, a deltaY of 0.5
        // becomes 0.0025.
        fine.deltaY *= 1.0f / (float) getMouseDragSensitivity();
        juce::Slider::mouseWheelMove (e, fine);
        return;
    }

    juce::Slider::mouseWheelMove (e, wheel);
}

//==============================================================================
void ValueWidget::paintOverlays (juce::Graphics& g, bool withMPE)
{
    if (GetCore() == nullptr)
        return;

    if (auto* mapping = GetCore()->GetControlMapping(); mappable && mapping != nullptr && mapping->IsLearning())
        mapping->PaintLearnHighlight (g, *this);

    if (auto* d = GetDescriptor(); withMPE && d != nullptr && d->acceptsMPE != 0)
        if (auto* mpe = GetCore()->GetMPEMapping())
            mpe->PaintMPEOverlay (g, *this);
}
