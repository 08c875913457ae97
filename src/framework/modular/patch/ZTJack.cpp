/*
 * Implements a single patch socket: it reports cable changes to the module and turns mouse
 * gestures into cable manager calls. The jack stores only a cable id and asks the manager for the
 * cable itself when it needs it. SetCable is the point where an attach or detach takes effect: it
 * stores the id, tells the module, then lets the surrounding multi-jack grow or shrink. A gesture
 * runs from mouseDown through mouseDrag to mouseUp, with isDraggingCable marking a pull in
 * progress and the manager's armed flag marking click-to-connect.
 */
#include "framework/modular/patch/ZTJack.h"

#include "framework/component/ZTCore.h"
#include "framework/host/ZTModule.h"
#include "framework/host/ZTModuleLink.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMenu.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/CableUndo.h"
#include "framework/modular/patch/ZTMultiJack.h"
#include "services/SharedHelpers.h"

ZTJack::ZTJack (ZTCore* instanceCore, JackKind jackKind)
    : ZTComponent (instanceCore, this), kind (jackKind), images (this, {})
{
    setBufferedToImage (true);

    if (instanceCore != nullptr)
        cableMgr = dynamic_cast<CableMgr*> (instanceCore->GetCableMgr());

    if (cableMgr != nullptr)
        cableMgr->AddJack (this);
}

// A member removed at run time has already left the list through RemoveRunTimeJack, so for it this
// is a second request. The safe pointer is null if the manager was deleted first.
ZTJack::~ZTJack()
{
    if (cableMgr != nullptr)
        cableMgr->RemoveJack (this);
}

void ZTJack::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

Cable* ZTJack::GetCable() const
{
    if (cableId < 1 || cableMgr == nullptr)
        return nullptr;

    return cableMgr->FindCableById (cableId);
}

ZTMultiJack* ZTJack::GetMultiJack() const
{
    // Membership is read from the component tree: a jack taken out of its group's children has no
    // group any more.
    return dynamic_cast<ZTMultiJack*> (getParentComponent());
}

CableMgr* ZTJack::GetCableMgr() const
{
    return cableMgr.getComponent();
}

juce::Point<float> ZTJack::ToCableMgrPoint (juce::Point<float> point) const
{
    return cableMgr != nullptr ? cableMgr->getLocalPoint (this, point) : point;
}

void ZTJack::SetCable (int newCableId, bool recordUndo)
{
    if (newCableId == cableId)
        return;

    // The id is stored first, because GetCable and the group's count of connected jacks below both
    // depend on it.
    cableId = newCableId;

    // An undo or redo brings the group's members back through their own records: the growth
    // and shrink rules must not add or drop members on top of them.
    auto* undoManager = GetUndoManager();
    const bool replaying = undoManager != nullptr && undoManager->isPerformingUndoRedo();
    const bool notDragging = (cableMgr == nullptr || cableMgr->IsNotDragging()) && ! replaying;

    if (cableId != 0)
    {
        if (auto* cable = GetCable())
        {
            tellModule (true, cable);

            // The group grows when no member is free: with 6 of 6 connected a seventh is
            // requested, with 5 of 6 nothing happens.
            if (auto* group = GetMultiJack())
                if (group->CountConnectedJacks() >= group->GetNumJacks() && notDragging)
                    group->AddRunTimeJack (recordUndo);
        }
    }
    else
    {
        tellModule (false, nullptr);

        // The freed jack itself goes, but only from a group of more than 6 that keeps another free
        // one. After the detach, 7 members with 5 connected leave 2 free, so one is removed; with
        // 6 connected only 1 is free and it stays.
        if (auto* group = GetMultiJack())
            if (group->GetNumJacks() > 6 && notDragging
                && group->GetNumJacks() - group->CountConnectedJacks() >= 2)
                group->RemoveRunTimeJack (GetId(), recordUndo);
    }

    // Still valid after a removal, because the group deletes removed jacks later from a timer.
    // Such a jack has no parent by now, so the next step is skipped for it.
    repaint();

    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ZTJack::tellModule (bool connected, Cable* cable)
{
    auto* instanceCore = GetCore();

    if (instanceCore == nullptr)
        return;

    auto* cableControl = cable != nullptr ? cable->GetDescriptor() : nullptr;

    // From API version 2 the module object itself is told, even when the cable has no descriptor.
    // Older modules are told through the jack's own callbacks, and a connection without a cable
    // descriptor is not reported to them.
    if (instanceCore->GetModuleApiVersion() >= 2)
    {
        if (auto* module = ZTModuleLink::ModuleOf (instanceCore->GetModule()))
        {
            if (connected)
                module->JackConnected (GetDescriptor(), cableControl);
            else
                module->JackDisconnected (GetDescriptor());
        }

        return;
    }

    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr)
        return;

    if (! connected)
        control->callbacks->Disconnected (*control);
    else if (cableControl != nullptr)
        control->callbacks->Connected (*control, cableControl);
}

void ZTJack::ApplySkin (ZTSkin& skin)
{
    images.LoadFromSkin (&skin, "jack");
    // For kinds 2 and 3 the plug follows the width at this moment, so the jack must have its size
    // before the skin is applied: a width of 49 gives 16.
    plugSize = (kind == 2 || kind == 3) ? getWidth() / 3 : 11;
}

void ZTJack::paint (juce::Graphics& g)
{
    const int state = ! isEnabled() ? StateImageSet::disabledState
                    : isMouseOver   ? StateImageSet::hoverState
                                    : StateImageSet::normalState;
    images.Draw (g, state);

    // Only the plug at this jack's end is painted; the jack at the other end paints its own.
    if (auto* cable = GetCable())
    {
        if (cable->GetJack1() == this)
            cable->PaintPlugs (g, true, false, true);
        else if (cable->GetJack2() == this)
            cable->PaintPlugs (g, false, true, true);
    }
}

//==============================================================================
juce::Point<float> ZTJack::managerPosition (const juce::MouseEvent& e)
{
    // Drags are followed in the manager's space, since the pointer leaves this jack while a cable
    // is pulled.
    return ToCableMgrPoint (e.getEventRelativeTo (this).position);
}

void ZTJack::mouseMove (const juce::MouseEvent& e)
{
    // With a button held the hover jack stays as it is, so a press or drag does not change it.
    if (! e.mods.isAnyMouseButtonDown() && cableMgr != nullptr)
        cableMgr->SetHoverJack (GetId());

    if (isEnabled())
        ForwardMouseMove (e);
}

void ZTJack::mouseEnter (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    isMouseOver = true;
    repaint();

    if (! isDraggingCable && cableMgr != nullptr)
        cableMgr->SetHoverJack (GetId());
}

void ZTJack::mouseExit (const juce::MouseEvent& e)
{
    if (isEnabled())
    {
        isMouseOver = false;
        repaint();

        // During a drag the pointer leaves the jack as a matter of course, so the hover jack is
        // cleared only when no cable is being pulled.
        if (! isDraggingCable && cableMgr != nullptr)
            cableMgr->SetHoverJack (0);
    }

    ForwardMouseModifiers (e);
}

void ZTJack::mouseDown (const juce::MouseEvent& e)
{
    // A new press clears the flag, so the first drag event begins a cable and does not continue an
    // earlier one.
    isDraggingCable = false;

    if (! IsPopupMenuClick (e) && e.mods.isCtrlDown() && cableMgr != nullptr)
        cableMgr->SetDragArmed (true);

    ForwardMouseDown (e);
}

void ZTJack::mouseDrag (const juce::MouseEvent& e)
{
    if (! IsPopupMenuClick (e) && cableMgr != nullptr && ! cableMgr->IsDragArmed())
    {
        // The first drag event starts the cable at once, with no minimum distance, and the later
        // ones move it. While click-to-connect is armed, dragging pulls no cable.
        if (! isDraggingCable)
        {
            isDraggingCable = true;
            cableMgr->BeginCableDrag (*this, managerPosition (e), false);
        }
        else
        {
            cableMgr->ContinueCableDrag (managerPosition (e), e);
        }
    }

    if (isEnabled())
        ForwardMouseDrag (e);
}

void ZTJack::mouseUp (const juce::MouseEvent& e)
{
    // The menu may take a while: the module hears the release first.
    juce::WeakReference<ZTComponent> alive (this);

    if (IsPopupMenuClick (e))
    {
        ShowCableMenu (e.mouseDownPosition.roundToInt());
    }
    else if (cableMgr != nullptr && cableMgr->IsDragArmed())
    {
        cableMgr->ArmedClickOnJack (*this);

        // Arming outlasts the click while Ctrl is held, so the next jack can be clicked as well.
        if (! e.mods.isCtrlDown())
            cableMgr->SetDragArmed (false);
    }
    else if (isDraggingCable)
    {
        isDraggingCable = false;

        if (cableMgr != nullptr)
            cableMgr->EndCableDrag (managerPosition (e));
    }

    // The menu or the manager's work may end with this jack deleted, so no member is touched
    // before this check.
    if (alive != nullptr)
        ForwardMouseUp (e);
}

void ZTJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    ForwardMouseDoubleClick (e);
}

void ZTJack::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Covers Ctrl being released between clicks, when no mouseUp would disarm.
    if (! modifiers.isCtrlDown() && cableMgr != nullptr && cableMgr->IsDragArmed())
        cableMgr->SetDragArmed (false);
}

//==============================================================================
void ZTJack::ShowCableMenu (juce::Point<int> point)
{
    if (! popupMenuEnabled)
        return;

    // The panel can change while the menu is open, so the choice is applied only if the jack still
    // exists.
    juce::WeakReference<ZTComponent> alive (this);
    const auto choice = CableMenu::Show (*this, point, GetCable() != nullptr, false);

    if (alive != nullptr)
        ApplyCableMenuChoice (choice.result, choice.colour, choice.random);
}

void ZTJack::ApplyCableMenuChoice (int result, juce::Colour colour, bool random)
{
    auto* cable = GetCable();
    auto* undoManager = GetUndoManager();

    // Without a cable the colour choice applies to the instance's global cable colour, and no undo
    // record is made here.
    if (result == CableMenu::colourItem && cable == nullptr)
    {
        CableMenu::ApplyGlobalColour (GetCore(), random, colour);
    }
    else if (result == CableMenu::colourItem)
    {
        // The recolouring record applies its colour when it is first performed.
        auto record = std::make_unique<CableUndo> (GetCore(), *cable, colour);

        if (undoManager != nullptr)
        {
            undoManager->beginNewTransaction (TRANS ("Set Cable Color"));
            // The undo manager takes ownership of the record and performs it; without a manager
            // the unique_ptr deletes it after its single perform.
            undoManager->perform (record.release());
        }
        else
        {
            record->perform();
        }
    }
    else if (result == CableMenu::disconnectItem && cable != nullptr && cableMgr != nullptr)
    {
        // The transaction is opened first, so that what the disconnection records falls under this
        // name.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction (TRANS ("Disconnect Cable"));

        cableMgr->DisconnectCable (cable->GetId(), true);
    }

    // The pointer may have moved while the menu was open, so the hover state is worked out again
    // from its present position, converted to this jack's space.
    isMouseOver = cableMgr != nullptr && getLocalBounds().toFloat().contains (getLocalPoint (cableMgr, cableMgr->GetPointerPosition()));
    repaint();
}
