/*
 * Runs a momentary push button that reports 1.0 when pressed and 0.0 when released. mouseDown
 * starts the press and finishPress ends it; between them, down records that this button owns the
 * press, and the painting, the release and clicked() all depend on it. JUCE calls clicked() for a
 * release, an auto-repeat and a click without a press, and the down and releasing flags tell these
 * apart. With groupDrag set, a drag also collects sibling buttons into groupSelection and notifies
 * each one as it joins or leaves. Host and module reports are held back while a file dialog is
 * open.
 */
#include "framework/widgets/ZTButton.h"

#include "framework/component/CableLayer.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/ZTCore.h"
#include "services/SharedHelpers.h"
#include "ui/ResourceManager.h"

ZTButton::ZTButton (ZTCore* instanceCore, Clock c)
    : juce::Button ({}),
      ZTComponent (instanceCore, this),
      skinImages (this, {}),
      clock (c != nullptr ? std::move (c) : Clock ([] { return juce::Time::currentTimeMillis(); }))
{
    for (int i = 0; i < numStates; ++i)
        overlays.add (new StateImageSet (this, {}));

    // State 0 is the fallback colour. The fully transparent entries of the other states mean "not
    // set", and paintButton tests their alpha for that.
    textColours[0] = juce::Colour (0xFF000000);

    for (int i = 1; i < numStates; ++i)
        textColours[i] = juce::Colour (0x00000000);

    setBufferedToImage (true);
    mappable = true;
}

ZTButton::~ZTButton()
{
    for (auto* overlay : overlays)
        overlay->Clear();
}

void ZTButton::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

bool ZTButton::holdsImage (const StateImageSet& set)
{
    return set.HasNormal() || set.HasLowQuality();
}

//==============================================================================
void ZTButton::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    // The value is two-state: 0.49 becomes 0.0 and 0.5 becomes 1.0.
    value = newValue < 0.5 ? 0.0 : 1.0;

    if (updateWidget)
    {
        down = value == 1.0;
        setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        repaint();
    }

    if (notifyModule)
        if (auto* d = GetDescriptor(); d != nullptr && d->callbacks != nullptr)
            if (d->callbacks->GetValue (*d) != value)
                tellModule (value);
}

void ZTButton::tellModule (double newValue)
{
    if (auto* d = GetDescriptor(); d != nullptr && d->callbacks != nullptr)
        d->callbacks->ValueChanged (*d, newValue, 0, 1, 0);
}

bool ZTButton::offerToLearn()
{
    auto* mapping = GetCore() != nullptr ? GetCore()->GetControlMapping() : nullptr;
    // True only when learning is on and the mapping accepted this button; mouseDown then starts no
    // press.
    return mapping != nullptr && mapping->IsLearning() && mapping->SetLearnTarget (this, false);
}

//==============================================================================
void ZTButton::UpdateHasOverlays()
{
    // Cached so that paintContent need not search the sets on each paint.
    hasOverlays = std::any_of (overlays.begin(), overlays.end(), [] (auto* set) { return holdsImage (*set); });
}

void ZTButton::SetOverlay (const juce::Uuid& resourceId)
{
    // A null id changes nothing here, whereas in SetStateOverlay it clears the state's picture.
    if (resourceId.isNull())
        return;

    if (auto* resource = ResourceManager::FindResource (resourceId, true))
    {
        hasOverlays = true;
        overlayIds[0] = resourceId;

        // The lookup above is made with true and is paired with a release when the set does not
        // take the resource. CollectExtraResources looks up with false and releases nothing.
        if (! overlays[0]->SetNormalFromResource (resource, true, 1.0f, resourceId))
            ResourceManager::ReleaseResource (resourceId);

        repaint();
    }
}

void ZTButton::SetStateOverlay (const juce::Uuid& resourceId, int state)
{
    if (state < 0 || state > 3)
        return;

    if (! resourceId.isNull())
    {
        auto* resource = ResourceManager::FindResource (resourceId, true);

        // An unknown resource leaves the state's previous overlay and id in place.
        if (resource == nullptr)
            return;

        hasOverlays = true;
        overlayIds[state] = resourceId;

        if (! overlays[state]->SetNormalFromResource (resource, true, 1.0f, resourceId))
            ResourceManager::ReleaseResource (resourceId);
    }
    else
    {
        overlays[state]->Clear();
        // Must follow the Clear, as the other states may still hold pictures that keep the flag
        // true.
        UpdateHasOverlays();
        overlayIds[state] = resourceId;
    }

    repaint();
}

void ZTButton::SetAutoRepeat (bool repeat)
{
    if (repeat)
        setRepeatSpeed (500, 150, -1);
    else
        setRepeatSpeed (0, 0, -1);
}

void ZTButton::ShowContent (bool show)
{
    if (std::exchange (showContent, show) != show)
        repaint();
}

void ZTButton::SetContentArea (juce::Rectangle<int> area)
{
    // A width of 0 returns to the default layout: the overlay centred at its own size and the text
    // over the whole button.
    useContentArea = area.getWidth() != 0;

    if (useContentArea)
        contentArea = area;
}

void ZTButton::SetFont (const juce::String& typefaceName, float height, bool bold, bool italic)
{
    const bool isBold = font.isBold(), isItalic = font.isItalic();

    // Setting the same font again costs no repaint. Bold and italic are compared with the font
    // object, name and height with their stored copies.
    if (typefaceName == fontName && height == fontHeight && bold == isBold && italic == isItalic)
        return;

    fontName = typefaceName;
    fontHeight = height;
    font.setTypefaceName (typefaceName);
    font.setHeight (height);
    font.setStyleFlags ((bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0));
    repaint();
}

void ZTButton::SetText (const juce::String& newText)
{
    if (std::exchange (text, newText) != newText)
        repaint();
}

void ZTButton::SetJustification (juce::Justification newJustification)
{
    justification = newJustification;
    repaint();
}

void ZTButton::SetTextColour (juce::Colour colour, int state, bool repaintNow)
{
    if (state < 0 || state >= numStates)
        return;

    if (std::exchange (textColours[state], colour) != colour && repaintNow)
        repaint();
}

bool ZTButton::DragFileOut (const juce::String& path)
{
    const juce::StringArray files (path);

    // A supplied dragger replaces the system's drag and its result is returned as it is.
    if (fileDragger != nullptr)
        return fileDragger (files);

    // The false argument means the files may not be moved, so a drop target can copy them but not
    // take the originals away.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this);
}

//==============================================================================
juce::String ZTButton::getTooltip()
{
    const auto moduleText = GetTooltipText();
    return moduleText.isNotEmpty() ? moduleText : juce::Button::getTooltip();
}

bool ZTButton::hitTest (int x, int y)
{
    const bool hasMask = skinImages.GetSlot (StateImageSet::hitTestState, true).isSet
                      || skinImages.GetSlot (StateImageSet::hitTestState, false).isSet;

    // A mask in either slot decides alone which points count as the button; without one, JUCE's
    // own test applies.
    if (hasMask)
        return skinImages.HitTest (x, y, getWidth(), getHeight());

    return juce::Button::hitTest (x, y);
}

void ZTButton::mouseMove (const juce::MouseEvent& e)
{
    if (isEnabled())
        if (auto* cables = GetCore() != nullptr ? GetCore()->GetCableMgr() : nullptr)
            cables->HandleMouseMove (e);

    ForwardMouseMove (e);
}

void ZTButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    ForwardMouseModifiers (e);
}

void ZTButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    ForwardMouseDoubleClick (e);
}

void ZTButton::mouseDown (const juce::MouseEvent& e)
{
    if (isEnabled() && e.mods.isLeftButtonDown() && ! IsPopupMenuClick (e))
    {
        // Taken before anything else, so a clicked() raised inside Button::mouseDown, when down is
        // still false, is measured against this press.
        pressTime = clock();

        if (! offerToLearn())
        {
            juce::Button::mouseDown (e);
            down = true;
            // Set before the push, which is given no value of its own.
            value = 1.0;
            // Read once, so the host, the module and the group are treated alike for this press
            // even if a callback opens a dialog.
            const bool dialogOpen = IsFileDialogOpen();

            if (! dialogOpen)
            {
                if (mappable)
                {
                    // The gesture opens before its first value and stays open until finishPress
                    // closes it.
                    BeginHostGesture();
                    PushValueToHost (false);
                }

                tellModule (1.0);
            }

            if (groupDrag)
            {
                // The selection restarts with the pressed button alone. It is not emptied on
                // release, so the last one stays until the next press.
                groupSelection.clearQuick();
                groupSelection.add (this);

                if (! dialogOpen)
                    notifyGroup (*this, 13, nullptr);
            }
        }
    }

    ForwardMouseDown (e);
}

void ZTButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
    {
        // A press the button took still ends, so neither the module nor the host is left held;
        // a disabled button passes nothing else on.
        if (down)
            finishPress();

        down = false;
        return;
    }

    // No press needs ending here, because mouseDown ignores popup clicks and never sets down for
    // them.
    if (IsPopupMenuClick (e) && ! e.mouseWasDraggedSinceMouseDown() && mappable)
    {
        openControlMenu (e);
        ForwardMouseUp (e);
        return;
    }

    if (down)
    {
        // Button::mouseUp calls clicked() when the pointer is still over the button. The flag
        // marks that call as a release, so it is not taken for an auto-repeat and sends no extra
        // press.
        releasing = true;
        juce::Button::mouseUp (e);
        releasing = false;
        // Called even if clicked() has already cleared down or was not called at all, as when the
        // pointer left the button. An ordinary click thus sends 1.0 on the press and 0.0 here.
        finishPress();
    }

    ForwardMouseUp (e);
}

void ZTButton::finishPress()
{
    down = false;
    // Set before the push below, so that the host is given the released value.
    value = 0.0;

    if (! IsFileDialogOpen())
    {
        if (mappable)
            PushValueToHost (false);

        tellModule (0.0);

        if (groupDrag)
            notifyGroup (*this, 16, nullptr);
    }

    // Every gesture the press opened closes here, whatever happened since.
    EndHostGesture();
    repaint();
}

void ZTButton::openControlMenu (const juce::MouseEvent& e)
{
    // The menu runs modally and returns once the chosen entry is done.
    ShowControlMenu (e.getScreenPosition(), false);

    // The pointer may have moved away while the menu was open, and JUCE's hover state would
    // otherwise stay on.
    if (! isMouseOver())
        setState (juce::Button::buttonNormal);

    repaint();
}

void ZTButton::clicked()
{
    if (! isEnabled())
        return;

    if (down && ! releasing)
    {
        // An auto-repeat of a held button: the module hears one more press; the button stays
        // down so that its release still ends at 0.0.
        if (! groupDrag && ! IsFileDialogOpen())
        {
            tellModule (0.0);
            tellModule (1.0);
        }

        return;
    }

    // A click without a held press, such as one from the keyboard. It is ignored within
    // clickGuardMs of the last press, so a click belonging to that press is not counted twice.
    if (! groupDrag && ! down && clock() - pressTime >= clickGuardMs)
    {
        value = 1.0;
        // Sending 0.0 first gives the module a change to 1.0 even if it already holds 1.0.
        tellModule (0.0);
        tellModule (1.0);
    }

    down = false;
}

//==============================================================================
juce::Component* ZTButton::groupArea() const
{
    // The module's whole area is preferred, and the direct parent serves when there is no core,
    // container or owner. The result is null for a button without a parent, which mouseDrag
    // checks.
    if (auto* instance = GetCore())
        if (auto* container = instance->GetModuleContainer())
            if (auto* area = container->GetOwnerComponent())
                return area;

    return getParentComponent();
}

void ZTButton::notifyGroup (ZTButton& member, int code, ZTControlDescriptor* source)
{
    // The pressed button gets code 13 on the press and 16 on the release, both without a source.
    // Other members get 14 when the drag reaches them and 15 when it leaves them, with the pressed
    // button's descriptor as source.
    if (auto* d = member.GetDescriptor(); d != nullptr && d->callbacks != nullptr)
        d->callbacks->Notify (*d, code, 0.0, 0, 0, 0, source);
}

void ZTButton::mouseDrag (const juce::MouseEvent& e)
{
    auto* area = groupArea();

    if (! isEnabled() || area == nullptr)
        return;

    if (down)
        juce::Button::mouseDrag (e);

    if (groupDrag)
    {
        const auto start = e.getMouseDownPosition();
        const auto now = e.getPosition();
        // The corners are sorted so that the drag may run in any direction, and each side is at
        // least 1 pixel because an empty rectangle intersects nothing in JUCE. From (30, 10) to
        // (10, 10) gives x = 10, width 20 and height 1.
        const juce::Rectangle<int> local (juce::jmin (start.x, now.x), juce::jmin (start.y, now.y),
                                          juce::jmax (1, std::abs (now.x - start.x)),
                                          juce::jmax (1, std::abs (now.y - start.y)));
        const auto selection = area->getLocalArea (this, local);
        const bool dialogOpen = IsFileDialogOpen();

        // Only direct children of the area can join, and only those with groupDrag set themselves.
        // The pressed button is skipped, so it stays selected throughout.
        for (auto* child : area->getChildren())
        {
            auto* member = dynamic_cast<ZTButton*> (child);

            if (member == nullptr || member == this || ! member->groupDrag)
                continue;

            const auto bounds = area->getLocalArea (member, member->getLocalBounds());
            const bool touches = ! bounds.isEmpty() && bounds.intersects (selection);
            const bool selected = groupSelection.contains (member);

            // Comparing with the stored selection sends a notice only when a member's state
            // changes, not on each mouse movement.
            if (touches && ! selected)
            {
                groupSelection.add (member);

                if (! dialogOpen)
                    notifyGroup (*member, 14, GetDescriptor());

                member->repaint();
            }
            else if (! touches && selected)
            {
                groupSelection.removeFirstMatchingValue (member);

                if (! dialogOpen)
                    notifyGroup (*member, 15, GetDescriptor());

                member->repaint();
            }
        }
    }

    ForwardMouseDrag (e);
}

//==============================================================================
void ZTButton::visibilityChanged()
{
    juce::Button::visibilityChanged();

    FollowVisibility (isVisible());
}

void ZTButton::ApplySkin (ZTSkin& loadedSkin)
{
    skinImages.LoadFromSkin (&loadedSkin, "button");
}

void ZTButton::CollectExtraResources (juce::Array<DrovResource*>& list)
{
    for (auto& overlayId : overlayIds)
        if (! overlayId.isNull())
            if (auto* resource = ResourceManager::FindResource (overlayId, false))
                list.addIfNotAlreadyThere (resource);
}

//==============================================================================
void ZTButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Disabled wins over pressed, and pressed over hover. The result also indexes overlays and
    // textColours, so these state constants must stay below numStates.
    const int state = ! isEnabled() ? StateImageSet::disabledState
                    : down          ? StateImageSet::pushedState
                    : highlighted   ? StateImageSet::hoverState
                                    : StateImageSet::normalState;

    skinImages.Draw (g, state);

    // A state without its own picture or colour borrows that of state 0.
    auto* overlay = holdsImage (*overlays[state]) ? overlays[state] : overlays[0];
    const auto colour = textColours[state].getAlpha() != 0 ? textColours[state] : textColours[0];
    paintContent (g, state, overlay, colour);
    paintLearnHighlight (g);
}

void ZTButton::paintContent (juce::Graphics& g, int state, StateImageSet* overlay, juce::Colour textColour)
{
    if (! showContent)
        return;

    if (hasOverlays && overlay != nullptr && holdsImage (*overlay))
    {
        const auto size = overlay->GetNormalBounds();
        // Centres the overlay at its own size: a 20-pixel picture in an 80-pixel button starts at
        // x = 30.
        auto area = useContentArea ? contentArea
                                   : juce::Rectangle<int> (getWidth() / 2 - size.getWidth() / 2,
                                                           getHeight() / 2 - size.getHeight() / 2,
                                                           size.getWidth(), size.getHeight());
        overlay->Draw (g, state, false, 0.0f, &area);
    }

    // Drawn after the overlay, so the text lies on top of it.
    if (text.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (textColour);
        g.drawText (text, useContentArea ? contentArea : getLocalBounds(), justification, false);
    }
}

void ZTButton::paintLearnHighlight (juce::Graphics& g)
{
    if (! mappable || GetCore() == nullptr)
        return;

    if (auto* mapping = GetCore()->GetControlMapping(); mapping != nullptr && mapping->IsLearning())
        mapping->PaintLearnHighlight (g, *this);
}
