/*
 * Runs an on/off button whose state flips during the press, and keeps the stored value, module,
 * host and undo history in step with it. A plain toggle reports its new value on release through
 * finishToggle; a radio member reports 1 in mouseDown, and the member it turns off reports 0 from
 * its own clicked(). Undo entries are made in clicked(), inside the transaction mouseDown opened.
 * Values from outside enter through SetValue, where a radio member ignores an off value. Painting
 * picks the image set by toggle state, and overlay and text colour by draw state with fallbacks.
 */
#include "framework/widgets/ZTToggle.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTCore.h"
#include "services/SharedHelpers.h"
#include "services/ZTPrefs.h"
#include "ui/ResourceManager.h"

ZTToggle::ZTToggle (ZTCore* instanceCore, int radioGroup, Clock c)
    : ZTButton (instanceCore, std::move (c)),
      onImages (this, {})
{
    for (int i = 0; i < numStates; ++i)
        onOverlays.add (new StateImageSet (this, {}));

    onTextColours[0] = juce::Colour (0xFF000000);

    // Zero alpha means "not set": paintButton then falls back to the colour of state 0, which
    // starts as opaque black.
    for (int i = 1; i < numStates; ++i)
        onTextColours[i] = juce::Colour (0x00000000);

    // Together these two make JUCE flip the state and call clicked() inside mouseDown, so the new
    // state is already settled when the release arrives.
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    // JUCE uses id 0 for "no group", which is what IsInRadioGroup tests.
    if (radioGroup >= 1)
        setRadioGroupId (radioGroup);
}

ZTToggle::~ZTToggle()
{
    for (auto* overlay : onOverlays)
        overlay->Clear();
}

void ZTToggle::SetInitialState (bool on)
{
    defaultValue = on ? 1.0 : 0.0;
    hasDefault = true;
    setToggleState (on, juce::dontSendNotification);
    // Set by hand, because a silent state change does not run clicked().
    value = defaultValue;
}

bool ZTToggle::addsUndo()
{
    return ZTPrefs::GetInterfaceOptions()->addUndoForControls;
}

//==============================================================================
void ZTToggle::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    // Exactly 0.5 counts as on.
    const double v = newValue < 0.5 ? 0.0 : 1.0;

    // A radio member only ever turns itself on: an off value leaves value, state and module
    // alone, so what it shows and what it answers stay the same.
    if (IsInRadioGroup() && v == 0.0)
        return;

    value = v;

    if (updateWidget)
    {
        // The notification matters for a radio member: JUCE passes it on to the members it turns
        // off, and their clicked() is what tells the module about their 0. A plain toggle has no
        // others to inform and changes silently.
        if (IsInRadioGroup())
            setToggleState (true, juce::sendNotification);
        else
            setToggleState (v == 1.0, juce::dontSendNotification);
    }

    if (notifyModule)
    {
        // The module is told only if its own value differs, so a value that came from it is not
        // sent back. The host push below does not depend on this test.
        if (auto* d = GetDescriptor(); d != nullptr && d->callbacks != nullptr && d->callbacks->GetValue (*d) != v)
            tellModule (v);

        if (mappable)
            PushValueToHost (true);
    }
}

void ZTToggle::SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool)
{
    if (! isEnabled())
        return;

    // Written as a negated comparison so that NaN, which fails every comparison, is dropped like
    // an off value.
    if (IsInRadioGroup() && ! (normalised >= 0.5))
        return;

    // On and off are already 1 and 0, so a normalised value needs no conversion.
    SetValue (normalised, updateWidget, notifyModule, true);
}

void ZTToggle::SetValueThreadSafe (double newValue, bool updateWidget, bool notifyModule, bool groupSkipsUndo, bool flag)
{
    // The other members are marked first: turning this one on turns them off at once.
    if (groupSkipsUndo && IsInRadioGroup())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            markOthersSkipUndo();
        }
        else
        {
            // They are message-thread objects: they are marked there, before the queued value.
            juce::MessageManager::callAsync ([safe = juce::WeakReference<ZTComponent> (this)]
            {
                // The weak reference is null if the toggle was deleted before this message ran,
                // and the cast then gives null.
                if (auto* toggle = dynamic_cast<ZTToggle*> (safe.get()))
                    toggle->markOthersSkipUndo();
            });
        }
    }

    ZTComponent::SetValueThreadSafe (newValue, updateWidget, notifyModule, groupSkipsUndo, flag);
}

void ZTToggle::markOthersSkipUndo()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // A group is the siblings with the same id under one parent, as in JUCE. The mark makes
    // clicked() skip one undo entry, and is cleared there when used.
    for (auto* child : parent->getChildren())
        if (auto* other = dynamic_cast<ZTToggle*> (child))
            if (other != this && other->getRadioGroupId() == getRadioGroupId())
                other->skipNextUndo = true;
}

//==============================================================================
void ZTToggle::SetGroupDrag (bool on)
{
    // A radio member never takes part in a group selection.
    if (! IsInRadioGroup())
        ZTButton::SetGroupDrag (on);
}

void ZTToggle::UpdateHasOverlays()
{
    ZTButton::UpdateHasOverlays();
    // Runs after the base call, so the result covers both the base overlays and the on-state ones.
    hasOverlays = hasOverlays || std::any_of (onOverlays.begin(), onOverlays.end(), [] (auto* set) { return holdsImage (*set); });
}

void ZTToggle::SetOnOverlayImage (const juce::Uuid& resourceId, int state)
{
    if (state < 0 || state > 3)
        return;

    auto* resource = resourceId.isNull() ? nullptr : ResourceManager::FindResource (resourceId, true);
    // Stored even when no resource was found, so CollectExtraResources can look the id up again
    // later.
    onOverlayIds[state] = resourceId;

    if (resource != nullptr)
    {
        if (! onOverlays[state]->SetNormalFromResource (resource, true, 1.0f, resourceId))
            ResourceManager::ReleaseResource (resourceId);

        hasOverlays = true;
        showContent = true;
    }
    else
    {
        onOverlays[state]->Clear();
        // Recomputed rather than set to false, since another state may still hold an overlay.
        UpdateHasOverlays();
    }

    repaint();
}

void ZTToggle::SetOnTextColour (juce::Colour colour, int state)
{
    if (state >= 0 && state < numStates)
        onTextColours[state] = colour;
}

void ZTToggle::SetImageSets (const StateImageSet& off, const StateImageSet& on)
{
    skinImages.CopyFrom (off);
    onImages.CopyFrom (on);
}

void ZTToggle::ApplySkin (ZTSkin& loadedSkin)
{
    skinImages.LoadFromSkin (&loadedSkin, "button");
    onImages.LoadFromSkin (&loadedSkin, "buttonDown");
}

void ZTToggle::CollectExtraResources (juce::Array<DrovResource*>& list)
{
    // Null ids and ids without a resource are skipped, and a picture shared by several states is
    // listed once.
    for (auto& overlayId : onOverlayIds)
        if (! overlayId.isNull())
            if (auto* resource = ResourceManager::FindResource (overlayId, false))
                list.addIfNotAlreadyThere (resource);

    ZTButton::CollectExtraResources (list);
}

void ZTToggle::SaveState (juce::ValueTree& tree)
{
    tree.setProperty (GetName(), getToggleState(), nullptr);
}

void ZTToggle::LoadState (const juce::ValueTree& tree)
{
    // A tree without this name leaves the toggle as it is.
    if (! tree.hasProperty (GetName()))
        return;

    const bool on = tree.getProperty (GetName());
    setToggleState (on, juce::dontSendNotification);
    const double v = on ? 1.0 : 0.0;

    // The state was set silently above, so clicked() did not run; module and host hear of the load
    // here, and only when the stored value really changes.
    if (v != value)
    {
        value = v;
        tellModule (v);

        if (mappable)
            PushValueToHost (true);
    }
}

//==============================================================================
void ZTToggle::mouseDown (const juce::MouseEvent& e)
{
    // The learn offer is tested last, so it is made only for a plain left press on an enabled
    // toggle.
    if (isEnabled() && e.mods.isLeftButtonDown() && ! IsPopupMenuClick (e) && ! offerToLearn())
    {
        pressTime = clock();

        // The transaction opens before the state flips, so the entries clicked() adds during this
        // press fall into one named step.
        if (addsUndo())
        {
            if (auto* undo = GetUndoManager())
                undo->beginNewTransaction (TRANS ("Push") + " " + GetDisplayName());
        }
        else if (auto* gui = GetGuiManager())
        {
            gui->MarkDirty();
        }

        // Pressing a radio member that is on already changes nothing at all.
        const bool alreadyOn = IsInRadioGroup() && getToggleState();
        // JUCE calls clicked() even when a radio member that is on is pressed again; this flag
        // makes that call return at once.
        ignoreNextClick = alreadyOn;

        if (! IsFileDialogOpen())
        {
            if (mappable)
                BeginHostGesture();

            // Sent before JUCE switches the group. If A is on and B is pressed, the module hears 1
            // for B first, then 0 for A from A's clicked().
            if (IsInRadioGroup() && ! alreadyOn)
            {
                value = 1.0;
                tellModule (1.0);

                if (mappable)
                    PushValueToHost (false);
            }
        }

        juce::Button::mouseDown (e);
        // Cleared again here, so a press that produced no click cannot swallow a later one.
        ignoreNextClick = false;
        down = true;
    }

    ForwardMouseDown (e);
}

void ZTToggle::clicked()
{
    if (! isEnabled() || std::exchange (ignoreNextClick, false))
        return;

    // The state has already flipped when this runs, so the old value is the opposite of the
    // current one.
    const double newValue = getToggleState() ? 1.0 : 0.0;
    const double oldValue = 1.0 - newValue;

    // A member another member turned off tells the module, whichever way changes are recorded.
    if (IsInRadioGroup() && newValue == 0.0)
    {
        value = 0.0;
        tellModule (0.0);

        if (mappable)
            PushValueToHost (true);
    }

    if (! addsUndo())
    {
        if (auto* gui = GetGuiManager())
            gui->MarkDirty();

        return;
    }

    if (! undoable)
        return;

    // The mark is used up by this one click, and the next change is recorded again.
    if (std::exchange (skipNextUndo, false))
        return;

    // A radio member set through SetValue also arrives here, so nothing is recorded while an undo
    // or redo is running.
    if (auto* undo = GetUndoManager(); undo != nullptr && ! undo->isPerformingUndoRedo())
        undo->perform (new ZTComponentUndo (GetCore(), this, oldValue, newValue, true));
}

void ZTToggle::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (down)
        juce::Button::mouseDrag (e);

    ForwardMouseDrag (e);
}

void ZTToggle::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
    {
        // If the toggle was disabled during the press, the press is still finished, so that the
        // new value is reported and the host gesture does not stay open.
        if (down)
            finishToggle();

        down = false;
        return;
    }

    if (IsPopupMenuClick (e) && ! e.mouseWasDraggedSinceMouseDown() && mappable)
    {
        openControlMenu (e);
        ForwardMouseUp (e);
        return;
    }

    if (down)
    {
        juce::Button::mouseUp (e);
        finishToggle();
    }

    ForwardMouseUp (e);
}

void ZTToggle::finishToggle()
{
    down = false;

    // Radio members are left out because mouseDown and clicked() have already reported their
    // changes.
    if (! IsInRadioGroup() && ! IsFileDialogOpen())
    {
        value = getToggleState() ? 1.0 : 0.0;
        tellModule (value);

        if (mappable)
            PushValueToHost (false);
    }

    // Closed for radio members too, as mouseDown opens the gesture for them as well.
    EndHostGesture();
    repaint();
}

//==============================================================================
void ZTToggle::paintButton (juce::Graphics& g, bool highlighted, bool juceDown)
{
    const int state = ! isEnabled() ? StateImageSet::disabledState
                    : juceDown      ? StateImageSet::pushedState
                    : highlighted   ? StateImageSet::hoverState
                                    : StateImageSet::normalState;
    const bool on = getToggleState();

    (on ? onImages : skinImages).Draw (g, state);

    StateImageSet* overlay = nullptr;
    juce::Colour colour;

    // While on, the overlay is looked for in three steps: this state's on overlay, the on overlay
    // of state 0, then the off overlay of state 0. The text colour follows the same steps by
    // alpha, so the off colour is reached only after SetOnTextColour has made on state 0 fully
    // transparent.
    if (on)
    {
        if (holdsImage (*onOverlays[state]))
            overlay = onOverlays[state];
        else if (holdsImage (*onOverlays[0]))
            overlay = onOverlays[0];
        else
            overlay = overlays[0];

        colour = onTextColours[state].getAlpha() != 0 ? onTextColours[state]
               : onTextColours[0].getAlpha() != 0     ? onTextColours[0]
                                                      : textColours[0];
    }
    else
    {
        overlay = holdsImage (*overlays[state]) ? overlays[state] : overlays[0];
        colour = textColours[state].getAlpha() != 0 ? textColours[state] : textColours[0];
    }

    paintContent (g, state, overlay, colour);
    paintLearnHighlight (g);
}
