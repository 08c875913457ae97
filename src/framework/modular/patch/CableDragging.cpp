/*
 * Connects jacks in two ways: by dragging a cable, or by clicking a source and then its targets
 * while armed. A drag runs Begin, Continue and End in that order; the drag drawer holds the moving
 * cables, and End hands each of them to dropCable, which plugs it back in, replaces it with a new
 * connection or removes it. Armed clicks remember a source jack or group and connect to it until
 * SetArmed turns the mode off. Both ways use UpdateMultiJackEnablement to grey out groups that
 * can't take the cable, and both start an undo transaction first.
 */
#include "framework/modular/patch/CableDragging.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PluginShell.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

namespace cabledragging
{
/** The zoom viewport scrolls while a cable is dragged in it: JUCE repeats the last drag event
    and the shell's timer moves the view. */
constexpr int autoRepeatMs = 50;
// The snap square reaches 10 pixels each way from a jack's centre, so it is 20 wide.
constexpr int snapHalfSide = 10;
constexpr int greyingDistance = 11;
constexpr int hoverOpenMs = 2000;

PluginShell* shellOf (CableMgr& manager)
{
    auto* gui = manager.GetCore().GetGuiManager();
    return gui != nullptr ? gui->GetShell() : nullptr;
}

// A null end is never compatible, so callers can test both ends of a half-connected cable without
// checking which one is free.
bool compatible (const ZTJack* end, JackKind kind)
{
    return end != nullptr && end->GetComplementKind() == kind;
}
} // namespace cabledragging

CableDragging::CableDragging (CableMgr& owner) : manager (owner) {}

Cable* CableDragging::GetDraggedCable() const
{
    return dragged.get();
}

// Starting a transaction up front groups the removals and connections of one gesture into a single
// undo step. Without an undo manager nothing is recorded here.
void CableDragging::beginTransaction()
{
    if (auto* undoManager = manager.GetUndoManager())
        undoManager->beginNewTransaction (TRANS ("Connect Cable"));
}

juce::Component* CableDragging::componentAt (juce::Point<float> position) const
{
    auto* parent = manager.getParentComponent();

    // Without a parent there is nothing to hit, and a drop then counts as landing on empty space.
    if (parent == nullptr)
        return nullptr;

    // The manager and its drawers let clicks through, so the hit is the widget below them.
    return parent->getComponentAt (parent->getLocalPoint (&manager, position).roundToInt());
}

// Gives the jack itself if it is free, else a free one from its group, else null when the group is
// full or there is none.
ZTJack* CableDragging::freeJackFor (ZTJack& jack)
{
    if (! jack.HasCable())
        return &jack;

    auto* group = jack.GetMultiJack();
    return group != nullptr ? group->FindOrAddFreeJack() : nullptr;
}

//==============================================================================
void CableDragging::Begin (ZTJack& jack, juce::Point<float> position, bool allCables)
{
    manager.SetNotDragging (false);
    beginTransaction();
    // The drawer's cached image is switched off while cables move; End switches it on again.
    manager.GetCableDrawer().setBufferedToImage (false);

    if (auto* shell = cabledragging::shellOf (manager); shell != nullptr && shell->IsViewportShowing())
    {
        juce::Desktop::getInstance().beginDragAutoRepeat (cabledragging::autoRepeatMs);
        shell->StartAutoScroll();
    }

    Cable* cable = jack.GetCable();

    if (cable != nullptr)
    {
        newCable = false;

        // The pressed jack's end comes loose and the other jack becomes the anchor. Nothing is
        // recorded for undo yet, because dropCable first restores the old pair and records the
        // change from there.
        if (cable->GetJack1Id() == jack.GetId())
        {
            anchor = cable->GetJack2();
            cable->SetJacks (0, cable->GetJack2Id(), false);
        }
        else
        {
            anchor = cable->GetJack1();
            cable->SetJacks (cable->GetJack1Id(), 0, false);
        }
    }
    else
    {
        cable = manager.CreateCable (Cable::TypeForJack (&jack));
        cable->SetColour (manager.GetNewCableColour());
        cable->SetJacks (jack.GetId(), 0, false);
        anchor = &jack;
        newCable = true;
    }

    manager.RepaintCableArea (*cable, cable->GetBounds());
    dragged = cable;
    manager.SetDraggedCable (cable);
    cable->FollowPointer (position);

    auto& drawer = manager.GetDragDrawer();
    manager.addAndMakeVisible (drawer);
    drawer.toFront (false);
    drawer.setBounds (manager.getLocalBounds());
    drawer.AddCable (cable);

    if (auto* group = jack.GetMultiJack(); allCables && group != nullptr)
    {
        for (int i = 0; i < group->GetNumJacks(); ++i)
        {
            auto* other = group->GetJackAt (i);
            // The pressed jack is skipped because its cable is already being dragged.
            auto* otherCable = other != nullptr && other != &jack ? other->GetCable() : nullptr;

            if (otherCable == nullptr)
                continue;

            // The far jack may change from second to first here. FollowPointer copes with either
            // end being free, and the last connected pair keeps the old order for the drop.
            if (otherCable->GetJack1Id() == other->GetId())
                otherCable->SetJacks (otherCable->GetJack2Id(), 0, false);
            else
                otherCable->SetJacks (0, otherCable->GetJack1Id(), false);

            drawer.AddCable (otherCable);
        }
    }

    highlightShown = false;
    dragStart = position;
}

ZTJack* CableDragging::snapTarget (juce::Component* hit) const
{
    ZTJack* target = nullptr;

    if (auto* jack = dynamic_cast<ZTJack*> (hit); jack != nullptr && jack->isVisible())
        target = jack;
    else if (auto* group = dynamic_cast<ZTMultiJack*> (hit); group != nullptr && group->isEnabled())
        target = group->FindOrAddFreeJack();

    auto* cable = dragged.get();

    if (target == nullptr || cable == nullptr)
        return nullptr;

    const auto kind = target->GetKind();

    // One end of the dragged cable is free and fails the test, so the jack it still hangs from
    // decides.
    if (cabledragging::compatible (cable->GetJack1(), kind) || cabledragging::compatible (cable->GetJack2(), kind))
        return target;

    return nullptr;
}

void CableDragging::Continue (juce::Point<float> position, const juce::MouseEvent& e)
{
    if (position == dragStart || dragged == nullptr)
        return;

    // The hit is taken before snapping changes the position, so hoverGroup sees what really lies
    // under the pointer.
    auto* hit = componentAt (position);

    if (auto* target = snapTarget (hit))
    {
        const auto local = target->getLocalPoint (&manager, position);
        const juce::Point<int> centre (target->getWidth() / 2, target->getHeight() / 2);
        const int r = cabledragging::snapHalfSide;

        // For a jack 32 pixels wide the centre is 16, and a local x from 6 up to but not including
        // 26 snaps.
        if (local.x >= (float) (centre.x - r) && local.x < (float) (centre.x + r)
            && local.y >= (float) (centre.y - r) && local.y < (float) (centre.y + r))
            position = manager.getLocalPoint (target, centre).toFloat() + juce::Point<float> (0.5f, 0.5f);
    }

    // Groups are greyed once per drag, and only after 11 pixels of travel, so a plain click
    // doesn't make them flicker.
    if (! highlightShown
        && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) >= cabledragging::greyingDistance)
    {
        UpdateMultiJackEnablement (true, anchor.getComponent());
        highlightShown = true;
    }

    auto& drawer = manager.GetDragDrawer();

    for (int i = 0; i < drawer.GetNumCables(); ++i)
        if (auto* cable = drawer.GetCable (i))
            cable->FollowPointer (position);

    hoverGroup (hit);
}

void CableDragging::hoverGroup (juce::Component* hit)
{
    auto* group = dynamic_cast<ZTMultiJack*> (hit);

    // The hint opens the group's platter when the pointer stays over it.
    if (group != nullptr)
        group->SetHoverHint (true);

    if (auto* previous = lastHover.getComponent(); previous != nullptr && previous != group)
        previous->SetHoverHint (false);

    // Null is stored when the pointer is over no group, so the hint is taken back only once.
    lastHover = group;
}

//==============================================================================
void CableDragging::End (juce::Point<float> position)
{
    manager.SetNotDragging (true);

    if (auto* shell = cabledragging::shellOf (manager); shell != nullptr && shell->IsViewportShowing())
    {
        // An interval of 0 turns JUCE's drag repeat off again.
        juce::Desktop::getInstance().beginDragAutoRepeat (0);
        shell->StopAutoScroll();
    }

    auto& drawer = manager.GetDragDrawer();
    // Dropping one cable can delete it or others in the drawer, so the list is copied as weak
    // references and each is tested before use.
    juce::Array<juce::WeakReference<Cable>> list;

    for (int i = 0; i < drawer.GetNumCables(); ++i)
        list.add (drawer.GetCable (i));

    madeByDrop.clear();

    for (auto& ref : list)
        if (auto* cable = ref.get())
            dropCable (*cable, position);

    madeByDrop.clear();
    UpdateMultiJackEnablement (false, nullptr);

    manager.removeChildComponent (&drawer);
    manager.SetDraggedCable (nullptr);
    // This is cleared only after the drops, since dropCable compares against it to recognise a new
    // cable.
    dragged = nullptr;
    anchor = nullptr;

    for (auto& ref : list)
        if (auto* cable = ref.get())
            manager.GetCableDrawer().InvalidateArea (cable->GetBounds());

    drawer.ClearCables();
    manager.GetCableDrawer().setBufferedToImage (true);
}

ZTJack* CableDragging::dropTarget (juce::Component* hit)
{
    auto* jack = dynamic_cast<ZTJack*> (hit);

    // A visible jack is accepted even if it is occupied; dropCable decides what happens to the
    // cable it holds.
    if (jack != nullptr && jack->isVisible())
        return jack;

    auto* group = dynamic_cast<ZTMultiJack*> (hit);

    if (group == nullptr && jack != nullptr)
        group = jack->GetMultiJack();

    if (group != nullptr)
    {
        if (! group->isEnabled() || group->isExpanded)
            return nullptr;

        auto* free = group->FindOrAddFreeJack();

        // A full group sounds the alert and opens, so that the user can pick one of its jacks.
        if (free == nullptr)
        {
            manager.PlayAlertSound();
            group->Expand (false);
        }

        return free;
    }

    return jack;
}

void CableDragging::putBackAndRemove (Cable& cable, std::pair<int, int> before, bool isNew)
{
    // A cable begun in this drag was never recorded, so its removal isn't either.
    if (isNew)
    {
        manager.DisconnectCable (cable.GetId(), false);
        return;
    }

    // Back on its jacks first, so the removal is recorded as theirs and undo plugs it back.
    if (cable.GetJack1Id() != before.first || cable.GetJack2Id() != before.second)
        cable.SetJacks (before.first, before.second, false);

    manager.DisconnectCable (cable.GetId(), true);
}

void CableDragging::dropCable (Cable& cable, juce::Point<float> position)
{
    // Only the cable under the pointer can be new; the others in the drawer came from a group and
    // have an earlier pair to return to.
    const bool isNew = &cable == dragged.get() && newCable;
    const auto before = isNew ? std::pair<int, int> { 0, 0 } : cable.GetLastConnectedPair();

    cable.FollowPointer (position);
    // The bend is read before the cable may be removed, so its replacement can start from the same
    // shape.
    const auto bend = cable.GetBendPoint();

    auto* target = dropTarget (componentAt (position));

    if (target == nullptr)
    {
        putBackAndRemove (cable, before, isNew);
        return;
    }

    // The target's group may shed the target once its cable goes: keep what the drop needs.
    const int targetId = target->GetId();
    const auto targetKind = target->GetKind();
    juce::Component::SafePointer<ZTMultiJack> targetGroup (target->GetMultiJack());

    // The end that stays is the one the drag did not move.
    ZTJack* anchorEnd = cable.GetJack1();
    bool fits = cabledragging::compatible (anchorEnd, targetKind);

    // If the first end is free or doesn't match, the second is tried. A cable has one end left on
    // a jack during a drag, so this finds the anchor whichever side it is on.
    if (! fits)
        if (auto* second = cable.GetJack2())
        {
            anchorEnd = second;
            fits = cabledragging::compatible (second, targetKind);
        }

    // A refused drop leaves the target's own cable where it is.
    if (! fits)
    {
        putBackAndRemove (cable, before, isNew);
        return;
    }

    // A cable this same drop has just plugged in stays; the new one goes to a free jack.
    if (const int held = target->GetCableId(); held != 0 && held != cable.GetId() && ! madeByDrop.contains (held))
        manager.DisconnectCable (held, true);

    // Dropped back on the first jack of its pair, with the second still attached, the cable is
    // plugged in again itself instead of being replaced.
    if (targetId == before.first && anchorEnd->GetId() == before.second)
    {
        cable.SetJacks (before.first, before.second, true);
        return;
    }

    juce::Component::SafePointer<ZTMultiJack> anchorGroup (anchorEnd->GetMultiJack());
    const auto colour = cable.GetColour();
    putBackAndRemove (cable, before, isNew);

    // Both groups are asked again now, because removing the old cable may have changed which jacks
    // they have. The safe pointers read null if a group has gone.
    auto* first = targetGroup != nullptr ? targetGroup->FindOrAddFreeJack() : nullptr;
    auto* second = anchorGroup != nullptr ? anchorGroup->FindOrAddFreeJack() : nullptr;

    if (first == nullptr || second == nullptr)
        return;

    if (auto* made = manager.ConnectJacks (first->GetId(), second->GetId(), true, colour))
    {
        // If a first cable made cable 12 on the target, the next one of the same drop finds 12
        // there, leaves it alone and takes another free jack.
        madeByDrop.add (made->GetId());
        // The new curve swings from where the dragged one was.
        made->SetBendPoint (bend);
        made->AnimateTowardTarget (true);
    }
}

//==============================================================================
void CableDragging::UpdateMultiJackEnablement (bool on, ZTJack* source)
{
    if (source == nullptr)
        source = anchor.getComponent();

    const JackKind wanted = source != nullptr ? source->GetComplementKind() : jackkind::none;
    // Jacks of one group share its state, so each group is handled once however many jacks it has.
    juce::Array<ZTMultiJack*> visited;

    for (auto* jack : manager.GetJacks())
    {
        auto* group = jack->GetMultiJack();

        if (group == nullptr || visited.contains (group))
            continue;

        visited.add (group);

        if (! on || group->isExpanded || group->GetKind() == wanted)
        {
            // Only groups that were greyed here are enabled again; one disabled for another reason
            // stays disabled.
            if (group->disabledForConnection)
            {
                group->disabledForConnection = false;
                group->setEnabled (true);
            }
        }
        else if (group->isEnabled() && ! group->disabledForConnection)
        {
            // The flag marks the group as greyed by this method, which is what allows a later call
            // to undo it.
            group->disabledForConnection = true;
            group->setEnabled (false);
        }
    }
}

//==============================================================================
void CableDragging::SetArmed (bool on)
{
    if (on == armed)
        return;

    armed = on;

    if (on)
    {
        // The clicks start no transaction of their own, so connections made while armed join this
        // one unless other code begins another.
        beginTransaction();
        return;
    }

    sourceKind = jackkind::none;
    sourceJack = nullptr;
    sourceGroup = nullptr;
    UpdateMultiJackEnablement (false, nullptr);
}

void CableDragging::connect (ZTJack* first, ZTJack* second)
{
    manager.ConnectJacks (first->GetId(), second->GetId(), true);
}

void CableDragging::ArmedClickOnJack (ZTJack& jack)
{
    // The first click picks the source. If that jack or group is deleted later, its pointer turns
    // null and the next click picks a new one.
    if (sourceJack == nullptr && sourceGroup == nullptr)
    {
        sourceJack = &jack;
        sourceKind = jack.GetKind();
        UpdateMultiJackEnablement (true, &jack);
        return;
    }

    // A jack of the wrong kind is ignored and the source stays picked. It also stays after a
    // connection, so one source can feed several clicks.
    if (jack.GetComplementKind() != sourceKind)
        return;

    ZTJack* source = nullptr;
    ZTMultiJack* fullSourceGroup = nullptr;

    if (auto* group = sourceGroup.getComponent())
    {
        source = group->FindOrAddFreeJack();
        // Remembering which group was full allows it to be opened after the alert; the target's
        // group is handled separately below.
        fullSourceGroup = source == nullptr ? group : nullptr;
    }
    else if (auto* s = sourceJack.getComponent())
    {
        source = freeJackFor (*s);
        fullSourceGroup = source == nullptr ? s->GetMultiJack() : nullptr;
    }

    auto* target = freeJackFor (jack);

    if (source != nullptr && target != nullptr)
    {
        connect (source, target);
        return;
    }

    manager.PlayAlertSound();

    if (fullSourceGroup != nullptr)
        fullSourceGroup->Expand (false);

    if (auto* group = jack.GetMultiJack(); target == nullptr && group != nullptr)
        group->Expand (false);
}

void CableDragging::ArmedClickOnMultiJack (ZTMultiJack& group)
{
    if (sourceJack == nullptr && sourceGroup == nullptr)
    {
        // A group can only become the source while it has a free jack to offer.
        if (group.FindOrAddFreeJack() != nullptr)
        {
            sourceGroup = &group;
            sourceKind = group.GetKind();
            UpdateMultiJackEnablement (true, group.GetJackAt (0));
        }
        else
        {
            manager.PlayAlertSound();
            group.Expand (false);
        }

        return;
    }

    // The first jack speaks for the kind of the whole group; an empty group is ignored.
    auto* first = group.GetJackAt (0);

    if (first == nullptr || first->GetComplementKind() != sourceKind)
        return;

    if (auto* source = sourceGroup.getComponent())
    {
        auto* from = source->FindOrAddFreeJack();
        auto* to = group.FindOrAddFreeJack();

        if (from != nullptr && to != nullptr)
        {
            connect (from, to);
            return;
        }

        manager.PlayAlertSound();

        if (from == nullptr)
            source->Expand (false);

        if (to == nullptr)
            group.Expand (false);

        return;
    }

    auto* s = sourceJack.getComponent();
    auto* to = group.FindOrAddFreeJack();

    if (s == nullptr || to == nullptr)
        return;

    // An occupied source jack is replaced by a free one from its group; if there is none, the
    // alert sounds and that group opens.
    if (auto* from = freeJackFor (*s))
    {
        connect (to, from);
        return;
    }

    manager.PlayAlertSound();

    if (auto* sourceOwner = s->GetMultiJack())
        sourceOwner->Expand (false);
}
