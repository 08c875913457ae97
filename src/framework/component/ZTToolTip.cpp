/*
 * Keeps a widget's value text on screen by polling: a repeating timer rereads the text and lays
 * the bubble out when it changed, and two delay timers then lead through a fade to deactivation.
 * SetActive pairs the parent, the mouse listener and the timers, and ignores a request for the
 * state already held, so a change of mode goes off and then on. EditValue steps outside that
 * cycle: polling stops, the manager's editing flag is raised, and editorHidden lowers it before
 * the bubble can come back in hover mode.
 */
#include "framework/component/ZTToolTip.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/ZTPrefs.h"

#include <cmath>

namespace
{
// The text's room on each side inside the bubble's frame.
constexpr int contentPadding = 16;
constexpr float maxTextWidth = 512.0f;

bool recordsUndoForControls()
{
    // With no user of the preferences, undo is recorded by default, and the short circuit keeps
    // the options from being read.
    return ZTPrefs::GetUserCount() < 1 || ZTPrefs::GetInterfaceOptions()->addUndoForControls;
}
} // namespace

ZTToolTip::ZTToolTip (ZTToolTipManager& owningManager, ZTComponent* c, juce::Component* parentView,
                      bool isHeld, bool isHover)
    : juce::BubbleMessageComponent (150),
      manager (owningManager),
      component (c),
      componentView (c != nullptr ? c->GetOwner() : nullptr),
      parent (parentView)
{
    setWantsKeyboardFocus (false);
    SetActive (true, isHeld, isHover);
}

ZTToolTip::~ZTToolTip()
{
    if (editing)
        manager.SetEditing (false);

    // Detached before SetActive takes the bubble off its parent, so that an editor closing then
    // cannot call back into a half-destroyed bubble.
    if (label != nullptr)
        label->removeListener (this);

    SetActive (false, false, false);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

bool ZTToolTip::referencesAlive() const
{
    return component != nullptr && componentView != nullptr;
}

//==============================================================================
void ZTToolTip::SetActive (bool on, bool isHeld, bool isHover)
{
    if (on && ! active)
    {
        hover = isHover;
        held = isHeld;
        hoverPositionTaken = false;

        if (parent != nullptr)
        {
            setVisible (true);
            parent->addAndMakeVisible (this);
            toFront (false);
        }

        if (referencesAlive())
            componentView->addMouseListener (this, false);

        // -1.0 stands for no value read yet, so the first poll goes on to compare the text.
        lastValue = -1.0;
        startTimer (pollTimerId, pollIntervalMs);
        active = true;
    }
    else if (! on && active)
    {
        if (auto* p = getParentComponent())
            p->removeChildComponent (this);

        stopTimer (pollTimerId);
        stopTimer (hideTimerId);
        stopTimer (fadeTimerId);

        if (referencesAlive())
            componentView->removeMouseListener (this);

        active = false;
        lastValue = -1.0;
        lastText.clear();
    }
}

void ZTToolTip::SetMode (bool isHeld, bool isHover)
{
    if (isHeld == held && isHover == hover)
        return;

    if (! editing)
    {
        SetActive (false, false, false);
        SetActive (true, isHeld, isHover);
    }
}

bool ZTToolTip::IsActive()
{
    if (! referencesAlive())
        SetActive (false, false, false);

    return active;
}

//==============================================================================
void ZTToolTip::fadeOut()
{
    // The desktop's animator fades a snapshot in the bubble's place; the bubble hides at once.
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeLengthMs);
}

void ZTToolTip::startHide()
{
    fadeOut();
    startTimer (hideTimerId, hideDelayMs);
}

void ZTToolTip::timerCallback (int timerId)
{
    switch (timerId)
    {
        case pollTimerId:
            poll();
            break;

        case fadeTimerId:
            // MultiTimer repeats, so this one-shot delay has to stop itself; the hide timer needs
            // no such line because SetActive stops all three.
            stopTimer (fadeTimerId);
            startHide();
            break;

        case hideTimerId:
            SetActive (false, false, false);
            break;

        default:
            break;
    }
}

void ZTToolTip::poll()
{
    if (! referencesAlive())
        return;

    if (hover)
    {
        const auto mouse = manager.GetMousePosition();

        // The resting point is taken at the first poll, not at construction. Distances are cut to
        // whole pixels: a move of (1, 1) is 1.41, counts as 1 and keeps the bubble, while (2, 0)
        // starts the hide. While held, movement is ignored.
        if (! hoverPositionTaken)
        {
            hoverPosition = mouse;
            hoverPositionTaken = true;
        }
        else if (! held && (int) mouse.toDouble().getDistanceFrom (hoverPosition.toDouble()) > 1
                 && ! isTimerRunning (hideTimerId))
        {
            startHide();
        }
    }

    bool read = true;

    if (component->mappable)
    {
        const double value = component->GetNormalisedValue();
        read = value != lastValue;

        if (read)
        {
            if (! held)
                stopTimer (fadeTimerId);

            lastValue = value;
        }
    }

    if (read)
    {
        const auto newText = component->GetValueText();

        if (newText != lastText)
        {
            lastText = newText;
            UpdateBubble();
            return;
        }
    }

    // Only a plain bubble fades by itself. After the last change of text the next poll, about 100
    // ms later, starts the delay; the fade begins 250 ms after that, and deactivation follows
    // another 250 ms later.
    if (! held && ! hover && ! editing && ! isTimerRunning (fadeTimerId))
        startTimer (fadeTimerId, fadeDelayMs);
}

//==============================================================================
void ZTToolTip::UpdateBubble()
{
    if (! referencesAlive())
        return;

    text.clear();
    const auto displayName = component->GetDisplayName();
    const auto shown = displayName.isNotEmpty() ? displayName + " \n" + lastText : lastText;
    text.append (shown, juce::Font (12.0f, juce::Font::bold), juce::Colour (0xffffffff));
    text.setJustification (juce::Justification::centred);

    toFront (false);
    layout.createLayoutWithBalancedLineLengths (text, maxTextWidth);

    // The library bubble points at the widget and shows without expiry; our own layout and size
    // are what it measures.
    showAt (componentView.getComponent(), text, 0, false, false);
}

void ZTToolTip::getContentSize (int& width, int& height)
{
    // contentPadding is the sum of both sides: a layout 80.3 wide gives 81 + 16 = 97, and
    // paintContent insets the text by 8 on each side. Rounding up keeps the last fraction of a
    // pixel inside.
    width = (int) std::ceil (layout.getWidth()) + contentPadding;
    height = (int) std::ceil (layout.getHeight()) + contentPadding;
}

void ZTToolTip::paintContent (juce::Graphics& g, int width, int height)
{
    layout.draw (g, juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (contentPadding / 2.0f));
}

//==============================================================================
void ZTToolTip::mouseUp (const juce::MouseEvent&)
{
    // Only the flag changes, so the bubble stays up without a re-show; unless it is also in hover
    // mode, the next poll with unchanged text starts its fade delay.
    held = false;
}

void ZTToolTip::mouseExit (const juce::MouseEvent& e)
{
    if (componentView == nullptr)
        return;

    if (component != nullptr && e.eventComponent != component->GetOwner())
        return;

    if (! isTimerRunning (hideTimerId))
        startHide();
}

//==============================================================================
void ZTToolTip::EditValue()
{
    if (! referencesAlive())
        return;

    SetActive (false, false, false);
    // Set by hand instead of through SetActive, so neither the poll timer nor the mouse listener
    // runs during entry and hides the field. Being active also keeps the manager's clean-up from
    // deleting the bubble.
    active = true;
    editing = true;
    manager.SetEditing (true);

    if (parent != nullptr)
    {
        setVisible (true);
        parent->addAndMakeVisible (this);
    }

    lastValue = component->GetNormalisedValue();
    lastText = component->GetValueText();
    UpdateBubble();

    if (label != nullptr)
        label->removeListener (this);

    label = std::make_unique<ZTTooltipLabel> ("Edit Value", lastText);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff263238));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));

    int w = 0, h = 0;
    getContentSize (w, h);

    if (component->GetName().isEmpty())
        label->setBounds (20, 16, juce::jmax (20, w - 6), h - 2);
    else
        label->setBounds (20, getHeight() / 2, w - 6, h / 2 - 1);

    addAndMakeVisible (*label);
    label->addListener (this);
    // One click edits, and losing the focus does not discard the entry, so clicking elsewhere
    // commits like Return.
    label->setEditable (true, false, false);
    label->showEditor();
}

void ZTToolTip::editorHidden (juce::Label*, juce::TextEditor&)
{
    // Only detached: the label is still in the middle of this callback, so it must not be deleted
    // here.
    if (label != nullptr)
        removeChildComponent (label.get());

    editing = false;
    // SetActive clears lastText, yet the check below and commit, which follows when the entry
    // changed, still need the text from before the edit.
    const auto kept = lastText;
    SetActive (false, false, false);
    lastText = kept;
    manager.SetEditing (false);

    // An entry left as it was tells no listener; the bubble comes back all the same.
    if (label != nullptr && label->getText() == kept)
        SetActive (true, held, true);
}

void ZTToolTip::labelTextChanged (juce::Label* changed)
{
    if (componentView == nullptr || changed == nullptr)
        return;

    commit (changed->getText());
}

void ZTToolTip::commit (const juce::String& typed)
{
    // Both decimal marks are accepted; text that is no number reads as 0, and the module also
    // gets the text itself.
    const double value = typed.replaceCharacter (',', '.').getDoubleValue();

    if (! std::isfinite (value))
        return;

    if (typed != lastText && component != nullptr)
    {
        auto* c = component.get();
        // Read on both sides of the call, because the widget may settle on a value other than the
        // typed one and undo needs the actual pair.
        const double before = c->GetValue();
        c->SetValueFromText (value, typed);
        const double after = c->GetValue();

        if (auto* gui = c->GetGuiManager())
        {
            // A widget that keeps no undo steps (such as the framework's own table knobs) only
            // makes the state dirty.
            if (recordsUndoForControls() && c->undoable)
            {
                gui->GetUndoManager().beginNewTransaction (TRANS ("Edit") + " " + c->GetDisplayName());
                gui->GetUndoManager().perform (new ZTComponentUndo (c->GetCore(), c, before, after, true));
            }
            else
            {
                gui->MarkDirty();
            }
        }
    }

    // editorHidden has already deactivated the bubble, so this really shows it again. lastText
    // still holds the old text, so the first poll notices the new one and lays it out.
    SetActive (true, held, true);
}
