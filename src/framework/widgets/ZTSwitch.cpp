#include "framework/widgets/ZTSwitch.h"

#include "framework/component/CableLayer.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/DisplayWidget.h"
#include "services/SharedHelpers.h"
#include "services/ZTPrefs.h"

#include <cmath>

namespace
{
    constexpr int defaultDragPixels = 40;
}

ZTSwitch::ZTSwitch (ZTCore* instanceCore)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox),
      ZTComponent (instanceCore, this)
{
    setBufferedToImage (true);
    setLookAndFeel (this);
    addListener (this);
    mappable = true;
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (defaultDragPixels);
}

ZTSwitch::~ZTSwitch()
{
    removeListener (this);
    setLookAndFeel (nullptr);
    positionImages.clear();
}

void ZTSwitch::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

bool ZTSwitch::enabledAll() const
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return true;
}

//==============================================================================
void ZTSwitch::SetDragSensitivity (double factor)
{
    const double pixels = std::trunc (factor * (double) defaultDragPixels);
    setMouseDragSensitivity ((int) juce::jlimit (5.0, 1000.0, pixels));
}

void ZTSwitch::SetDefaultPosition (int position)
{
    defaultValue = position;
    hasDefault = true;
    setDoubleClickReturnValue (true, (double) position, juce::ModifierKeys::altModifier);
}

void ZTSwitch::tellModule (double v, bool first)
{
    if (auto* d = GetDescriptor(); d != nullptr && d->callbacks != nullptr)
        d->callbacks->ValueChanged (*d, v, 0, 1, first ? 1 : 0);
}

void ZTSwitch::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    if (mouseIsDown)
        return;

    const double p = std::nearbyint (newValue);

    if (updateWidget && p != getValue())
    {
        valueSetByCode = true;
        setValue (p, juce::sendNotificationSync);
        valueSetByCode = false;
    }

    if (notifyModule)
        tellModule (p, false);
}

void ZTSwitch::SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify)
{
    if (! enabledAll() || mouseIsDown)
        return;

    const double p = std::nearbyint (rangeMin() + normalised * (rangeMax() - rangeMin()));

    if (updateWidget && p != getValue())
    {
        if (notify)
        {
            valueSetByCode = true;
            setValue (p, juce::sendNotificationSync);
            valueSetByCode = false;
        }
        else
        {
            setValue (p, juce::dontSendNotification);
        }
    }

    if (notifyModule)
        tellModule (p, false);
}

double ZTSwitch::NormalisedToValue (double n)
{
    return std::trunc (rangeMin() + n * (rangeMax() - rangeMin()));
}

double ZTSwitch::ValueToNormalised (double v)
{
    const double span = rangeMax() - rangeMin();

    if (span <= 0.0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, (v - rangeMin()) / span);
}

//==============================================================================
void ZTSwitch::sliderValueChanged (juce::Slider*)
{
    auto* gui = GetGuiManager();

    // A file chooser the host shows for the module must not see values reach the module meanwhile.
    if (GetDescriptor() != nullptr && (gui == nullptr || ! gui->IsFileDialogOpen()))
    {
        if (valueSetByCode)
            valueSetByCode = false;
        else
            tellModule (getValue(), dragStartPending);
    }

    dragStartPending = false;

    if (mappable)
        PushValueToHost (false);

    if (GetCore() != nullptr && IsOnScreen())
    {
        if (mouseIsDown && ! draggedSinceMouseDown)
            return;

        if (! skipNextBubble.exchange (false))
            if (gui != nullptr)
                gui->ShowControlTooltip (this, mouseIsDown, false);
    }
}

void ZTSwitch::startedDragging()
{
    valueAtDragStart = getValue();

    if (ZTPrefs::GetInterfaceOptions()->addUndoForControls)
        if (auto* undo = GetUndoManager())
            undo->beginNewTransaction (TRANS ("Set") + " " + GetDisplayName());

    if (mappable)
        BeginHostGesture();

    dragStartPending = true;
}

void ZTSwitch::stoppedDragging()
{
    if (getValue() != valueAtDragStart)
    {
        if (ZTPrefs::GetInterfaceOptions()->addUndoForControls)
        {
            if (auto* undo = GetUndoManager(); undo != nullptr && undoable && ! std::exchange (skipNextUndo, false))
                undo->perform (new ZTComponentUndo (GetCore(), this, valueAtDragStart, getValue(), true));
        }
        else if (auto* gui = GetGuiManager())
        {
            gui->MarkDirty();
        }
    }

    EndHostGesture();
    dragStartPending = false;
}

//==============================================================================
void ZTSwitch::mouseMove (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    juce::Slider::mouseMove (e);

    if (auto* cables = GetCore() != nullptr ? GetCore()->GetCableMgr() : nullptr)
        cables->HandleMouseMove (e);

    ForwardMouseMove (e);
}

void ZTSwitch::mouseEnter (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    mouseOver = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void ZTSwitch::mouseExit (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    mouseOver = false;
    juce::Slider::mouseExit (e);
    repaint();
    ForwardMouseModifiers (e);
}

void ZTSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    mouseIsDown = true;
    auto* mapping = GetCore() != nullptr ? GetCore()->GetControlMapping() : nullptr;
    const bool learnt = e.mods.isLeftButtonDown() && mapping != nullptr && mapping->IsLearning()
                     && mapping->SetLearnTarget (this, false);

    if (! learnt && ! IsPopupMenuClick (e))
        juce::Slider::mouseDown (e);

    ForwardMouseDown (e);
}

void ZTSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    draggedSinceMouseDown = true;
    juce::Slider::mouseDrag (e);
    ForwardMouseDrag (e);
}

void ZTSwitch::clickStep()
{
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
    if (! enabledAll())
        return;

    if (auto* mapping = GetCore() != nullptr ? GetCore()->GetControlMapping() : nullptr;
        mappable && mapping != nullptr && mapping->IsLearning())
    {
        // The press went to the learn target; only the pressed state must not outlive the release,
        // or every later value from outside would be dropped.
        mouseIsDown = false;
        return;
    }

    draggedSinceMouseDown = false;

    if (IsPopupMenuClick (e) && ! e.mouseWasDraggedSinceMouseDown())
    {
        mouseIsDown = false;
        ShowControlMenu (e.getScreenPosition(), false);
        mouseOver = isMouseOver();
        repaint();
    }
    else if (! e.mouseWasDraggedSinceMouseDown() && numPositions > 0 && enabledAll())
    {
        clickStep();
    }

    juce::Slider::mouseUp (e);
    mouseIsDown = false;
    ForwardMouseUp (e);
}

void ZTSwitch::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    ForwardMouseDoubleClick (e);
}

void ZTSwitch::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without the option the wheel is swallowed, so it does not scroll an enclosing view either.
    if (! ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue || ! enabledAll())
        return;

    if (e.mods.isCtrlDown())
    {
        auto fine = wheel;
        fine.deltaY *= 1.0f / (float) getMouseDragSensitivity();
        juce::Slider::mouseWheelMove (e, fine);
        return;
    }

    juce::Slider::mouseWheelMove (e, wheel);
}

void ZTSwitch::visibilityChanged()
{
    juce::Slider::visibilityChanged();

    if (isVisible())
    {
        if (! IsSkinLoaded() && GetSkinName().isNotEmpty())
            SetSkinName (GetSkinName());
    }
    else if (IsSkinLoaded() && DisplayWidget::ReleasesHiddenImages())
    {
        ReleaseSkin();
    }
}

//==============================================================================
void ZTSwitch::ApplySkin (ZTSkin& loadedSkin)
{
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
        tree.setProperty (GetName(), getValue(), nullptr);
}

void ZTSwitch::LoadState (const juce::ValueTree& tree)
{
    if (GetName().isNotEmpty() && tree.hasProperty (GetName()))
        SetValueThreadSafe ((double) tree.getProperty (GetName()), true, true, true, false);
}

//==============================================================================
void ZTSwitch::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const int state = ! enabledAll() ? StateImageSet::disabledState
                    : mouseOver      ? StateImageSet::hoverState
                                     : StateImageSet::normalState;

    if (const int index = (int) getValue(); index >= 0 && index < positionImages.size())
        positionImages[index]->Draw (g, state, false, 0.0f, nullptr);

    if (GetCore() != nullptr)
        if (auto* mapping = GetCore()->GetControlMapping(); mapping != nullptr && mapping->IsLearning())
            mapping->PaintLearnHighlight (g, *this);
}
