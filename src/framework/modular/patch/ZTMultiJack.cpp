/*
 * Shows several jacks as one socket that opens into a platter on a hover, click or double click,
 * and lets the group gain and lose members through the module's callbacks. Expand and Collapse set
 * start and target bounds and start a timer; AnimationStep then moves the group and has
 * placeMembers assign the jacks to slots. homeBounds keeps the collapsed place and is updated only
 * while the group is neither open nor animating. Removed members wait in removedJacks until a
 * timer deletes them, since a removal can be requested by the very jack that goes.
 */
#include "framework/modular/patch/ZTMultiJack.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMenu.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/CableUndo.h"
#include "framework/modular/patch/JackPlatter.h"
#include "framework/modular/patch/MultiJackUndo.h"
#include "framework/modular/patch/ZTJack.h"
#include "services/SharedHelpers.h"

ZTMultiJack::ZTMultiJack (ZTCore* instanceCore, JackKind groupKind)
    : ZTComponent (instanceCore, this), kind (groupKind),
      jackImages (this, {}), platterImages (this, "jackplatter")
{
    // The group listens to itself, so componentMovedOrResized runs for its own moves, animation
    // steps included.
    addComponentListener (this);
    setBufferedToImage (true);
}

ZTMultiJack::~ZTMultiJack()
{
    // Timers stop first, so no callback meets a half-destroyed group.
    for (int timerId : { hoverOpenTimerId, animationTimerId, collapseTimerId, deleteTimerId })
        stopTimer (timerId);

    removeComponentListener (this);

    // The group owns its members. The entries are safe pointers, so one deleted elsewhere reads as
    // null and is skipped.
    for (auto& jack : jacks)
        if (auto* member = jack.getComponent())
        {
            removeChildComponent (member);
            delete member;
        }

    // These have left the component tree already and were only waiting for the delete timer.
    for (auto& jack : removedJacks)
        delete jack.getComponent();
}

void ZTMultiJack::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

// Walks the registered components and returns the first group with that name. An empty name finds
// nothing, so a record made for a jack without a group cannot hit an unnamed one.
ZTMultiJack* ZTMultiJack::FindByName (ZTCore* core, const juce::String& name)
{
    auto* container = core != nullptr ? core->GetContainer() : nullptr;

    if (container == nullptr || name.isEmpty())
        return nullptr;

    for (auto& ref : container->GetRegisteredComponents())
        if (auto* group = dynamic_cast<ZTMultiJack*> (ref.get()); group != nullptr && group->GetName() == name)
            return group;

    return nullptr;
}

CableMgr* ZTMultiJack::cableMgr() const
{
    return GetCore() != nullptr ? dynamic_cast<CableMgr*> (GetCore()->GetCableMgr()) : nullptr;
}

bool ZTMultiJack::noCableDrag() const
{
    auto* manager = cableMgr();
    // Without a manager there can be no drag, so that counts as not dragging.
    return manager == nullptr || manager->IsNotDragging();
}

//==============================================================================
void ZTMultiJack::AddJack (ZTJack* jack)
{
    if (jack == nullptr)
        return;

    const int n = jacks.size();
    // Members stay hidden while the group is collapsed; paint draws the plug of the first
    // connected one instead.
    jack->setVisible (false);
    jacks.add (jack);
    addChildComponent (jack, n);
    jack->setBounds (0, 0, jack->getWidth(), jack->getHeight());

    // Before the first skin, sizing and skinning are left to resized and ApplySkin.
    if (GetSkin().GetId().isNull())
        return;

    // The size is copied from the first member before the skin is applied, because
    // ZTJack::ApplySkin may derive the plug size from the width.
    if (auto* first = GetJackAt (0); first != nullptr && first != jack)
        jack->setSize (first->getWidth(), first->getHeight());

    jack->ApplySkin (GetSkin());
}

ZTJack* ZTMultiJack::AddRunTimeJack (bool recordUndo)
{
    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr || jacks.size() >= maxJacks)
        return nullptr;

    // The module makes the jack and puts it into this group during the call, through CreateJack
    // and AddJackToMultiJack. Only the id comes back, so the jack is then looked up among the
    // members; an id that did not join gives null.
    const int id = control->callbacks->AddJack (*control);

    if (id < 1)
        return nullptr;

    auto* jack = FindJackById (id);

    if (jack != nullptr && recordUndo)
        if (auto* undoManager = GetUndoManager())
            undoManager->perform (new MultiJackUndo (GetCore(), MultiJackUndo::added, *jack));

    return jack;
}

bool ZTMultiJack::RemoveRunTimeJack (int jackId, bool recordUndo)
{
    auto* jack = FindJackById (jackId);

    if (jack == nullptr)
        return false;

    auto* control = GetDescriptor();
    // The module is asked first, but its answer only becomes the return value: the member leaves
    // the group either way.
    const bool answer = control != nullptr && control->callbacks != nullptr
                        && control->callbacks->RemoveJack (*control, jackId);

    // Recorded while the jack is still a member, because the record's constructor reads its group
    // and its index. After removeChildComponent both would be lost.
    if (recordUndo)
        if (auto* undoManager = GetUndoManager())
            undoManager->perform (new MultiJackUndo (GetCore(), MultiJackUndo::removed, *jack));

    if (auto* container = GetCore() != nullptr ? GetCore()->GetContainer() : nullptr)
        container->UnregisterComponent (jack);

    // Until it is deleted it takes no cable: an undo may bring back a jack with its id.
    if (auto* manager = cableMgr())
        manager->RemoveJack (jack);

    removeChildComponent (jack);
    jacks.removeFirstMatchingValue (jack);
    // Deletion is put off because ZTJack::SetCable may have called this and still uses the jack on
    // return.
    removedJacks.add (jack);

    // A timer already running is not restarted, so a series of removals cannot keep pushing the
    // deletion back.
    if (! isTimerRunning (deleteTimerId))
        startTimer (deleteTimerId, deleteDelayMs);

    return answer;
}

void ZTMultiJack::timerCallback (int timerId)
{
    if (timerId == hoverOpenTimerId)
    {
        // The pointer may have left during the wait, so both the flag and the real position are
        // checked. The timer fires once and is stopped either way.
        if (isMouseOver && pointerInBounds())
            Expand (false);

        stopTimer (hoverOpenTimerId);
        return;
    }

    if (timerId == animationTimerId)
    {
        AnimationStep();
        return;
    }

    if (timerId == collapseTimerId)
    {
        // The pointer is polled instead of relying on mouseExit, which also comes when it moves
        // from the platter onto a member. The timer repeats until Collapse stops it.
        if (isExpanded && ! pointerInBounds())
            Collapse();

        return;
    }

    if (timerId != deleteTimerId)
        return;

    // Reached only for the delete timer: all waiting jacks go at once, and the timer rests until
    // the next removal.
    for (auto& jack : removedJacks)
        delete jack.getComponent();

    removedJacks.clear();
    stopTimer (deleteTimerId);
}

//==============================================================================
int ZTMultiJack::CountConnectedJacks() const
{
    int count = 0;

    for (auto& jack : jacks)
        count += (jack != nullptr && jack->HasCable()) ? 1 : 0;

    return count;
}

ZTJack* ZTMultiJack::GetFirstConnectedJack() const
{
    for (auto& jack : jacks)
        if (jack != nullptr && jack->HasCable())
            return jack.getComponent();

    return nullptr;
}

ZTJack* ZTMultiJack::FindJackById (int id) const
{
    for (auto& jack : jacks)
        if (jack != nullptr && jack->GetId() == id)
            return jack.getComponent();

    return nullptr;
}

int ZTMultiJack::IndexOfJack (const ZTJack* jack) const
{
    // The null test on the argument matters: without it, null would match an entry whose jack has
    // been deleted.
    for (int i = 0; i < jacks.size(); ++i)
        if (jack != nullptr && jacks.getReference (i).getComponent() == jack)
            return i;

    return -1;
}

ZTJack* ZTMultiJack::GetJackAt (int index) const
{
    return juce::isPositiveAndBelow (index, jacks.size()) ? jacks.getReference (index).getComponent() : nullptr;
}

JackKind ZTMultiJack::GetComplementOfFirstJack() const
{
    auto* first = GetJackAt (0);
    return first != nullptr ? first->GetComplementKind() : jackkind::Complement (jackkind::none);
}

ZTJack* ZTMultiJack::FindOrAddFreeJack()
{
    // Takes the first free member in group order. If all are in use a new one is requested and
    // recorded for undo, which can still give null, for example at maxJacks.
    for (auto& jack : jacks)
        if (jack != nullptr && ! jack->HasCable())
            return jack.getComponent();

    return AddRunTimeJack (true);
}

void ZTMultiJack::EnsureJackCount (int count)
{
    // The number missing is worked out once, with count capped at maxJacks: 8 wanted and 6 present
    // gives two requests, so a module that refuses cannot keep the loop going. These additions are
    // not recorded for undo.
    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr)
        return;

    // One request per missing member, whatever the module does with it.
    for (int missing = juce::jmin (count, maxJacks) - jacks.size(); missing > 0; --missing)
        control->callbacks->AddJack (*control);
}

bool ZTMultiJack::MoveJack (ZTJack* jack, int newIndex)
{
    const int index = IndexOfJack (jack);

    if (index < 0 || newIndex == index || ! juce::isPositiveAndBelow (newIndex, jacks.size()))
        return false;

    // The members in between shift by one: moving index 6 to 2 pushes 2 to 5 up to 3 to 6. Only
    // the order changes here; positions follow at the next placeMembers.
    jacks.move (index, newIndex);
    return true;
}

void ZTMultiJack::EnsureFreeJack (bool recordUndo)
{
    // An empty group also passes, as 0 >= 0, and gets its first member. During a drag nothing is
    // added.
    if (CountConnectedJacks() >= jacks.size() && noCableDrag())
        AddRunTimeJack (recordUndo);
}

void ZTMultiJack::TrimFreeJack (int jackId, bool recordUndo)
{
    // A free member must remain afterwards: with 7 members, 5 connected passes (7 > 6) but 6
    // connected does not (7 > 7). Groups of 6 or fewer keep their size. The caller names the
    // member to remove.
    if (jacks.size() > 6 && noCableDrag() && jacks.size() > CountConnectedJacks() + 1)
        RemoveRunTimeJack (jackId, recordUndo);
}

void ZTMultiJack::RepaintCables()
{
    for (auto& jack : jacks)
        if (jack != nullptr)
            if (auto* cable = jack->GetCable())
                cable->RepaintArea();

    repaint();
}

//==============================================================================
void ZTMultiJack::ApplySkin (ZTSkin& skin)
{
    jackImages.LoadFromSkin (&skin, "jack");

    for (auto& jack : jacks)
        if (jack != nullptr)
            jack->ApplySkin (skin);
}

void ZTMultiJack::SetName (const juce::String& newName)
{
    // Members carry the group's name too, so a rename is passed on to them.
    ZTComponent::SetName (newName);

    for (auto& jack : jacks)
        if (jack != nullptr)
            jack->SetName (newName);
}

void ZTMultiJack::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component != this)
        return;

    // Cables are drawn to positions outside this component, so their end points must be moved
    // whenever the group moves.
    for (auto& jack : jacks)
        if (jack != nullptr)
            if (auto* cable = jack->GetCable())
                cable->UpdateEndPoints (true, true);
}

void ZTMultiJack::paint (juce::Graphics& g)
{
    const int state = ! isEnabled() ? StateImageSet::disabledState
                    : isMouseOver   ? StateImageSet::hoverState
                                    : StateImageSet::normalState;

    if (! isExpanded)
    {
        jackImages.Draw (g, state);

        if (auto* first = GetFirstConnectedJack())
            if (auto* cable = first->GetCable())
            {
                // The member is hidden while collapsed: draw its plug in the group's space.
                const bool isEnd1 = cable->GetJack1() == first;
                juce::Graphics::ScopedSaveState saved (g);
                // PaintPlugs draws in the space of the jack, so the origin is shifted to the
                // member's position inside the group; the saved state undoes the shift.
                g.addTransform (juce::AffineTransform::translation (first->getPosition().toFloat()));
                cable->PaintPlugs (g, isEnd1, ! isEnd1, true);
            }

        return;
    }

    // The skin's platter picture is used for exactly 6 members. For other counts the platter is
    // drawn below as a ring.
    if (jacks.size() == 6)
    {
        platterImages.Draw (g, state);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xFF3D3D3D));
    g.fillEllipse (bounds);
    g.setColour (juce::Colour (0xFF8F8F8E));
    g.drawEllipse (bounds, 2.0f);
    // A quarter of the width is left on each side: a platter 80 wide gets an inset of 20 and an
    // inner disc 40 wide. jmax keeps a flat platter from giving a negative height.
    const float inset = bounds.getWidth() * 0.25f;
    g.setColour (juce::Colour (0xFF232323));
    g.fillEllipse (inset, inset, juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset),
                   juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset));
}

//==============================================================================
juce::int64 ZTMultiJack::now() const
{
    // Animation start and progress are both read from here, so they share one clock.
    auto* manager = cableMgr();
    return manager != nullptr ? manager->GetNowMs() : juce::Time::currentTimeMillis();
}

bool ZTMultiJack::pointerInBounds() const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return false;

    auto* manager = cableMgr();
    // The pointer is brought into the parent's space, because getBounds is relative to the parent.
    // Without a manager the desktop's main mouse is used.
    const auto pointer = manager != nullptr ? parent->getLocalPoint (manager, manager->GetPointerPosition())
                                            : parent->getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    return getBounds().toFloat().contains (pointer);
}

juce::Rectangle<int> ZTMultiJack::toManager (juce::Rectangle<int> r) const
{
    auto* manager = cableMgr();
    auto* parent = getParentComponent();
    // Takes a rectangle in the parent's space. With no manager or parent it comes back unchanged,
    // and fromManager does the same, so the pair still cancels out.
    return manager != nullptr && parent != nullptr ? manager->getLocalArea (parent, r) : r;
}

juce::Rectangle<int> ZTMultiJack::fromManager (juce::Rectangle<int> r) const
{
    auto* manager = cableMgr();
    auto* parent = getParentComponent();
    return manager != nullptr && parent != nullptr ? parent->getLocalArea (manager, r) : r;
}

juce::Point<float> ZTMultiJack::managerPosition (const juce::MouseEvent& e)
{
    auto* manager = cableMgr();
    const auto local = e.getEventRelativeTo (this).position;
    return manager != nullptr ? manager->getLocalPoint (this, local) : local;
}

//==============================================================================
void ZTMultiJack::Expand (bool touch)
{
    stopTimer (hoverOpenTimerId);
    // Both flags are set before the bounds change, so that resized and moved do not take the
    // platter's bounds for the home.
    isExpanded = true;
    isAnimating = true;
    animationFrom = toManager (homeBounds);
    toFront (false);

    animationTo = GetExpandedBounds();

    // The target is converted first, as KeepInside compares it with the manager's width and
    // height.
    if (auto* manager = cableMgr())
        animationTo = JackPlatter::KeepInside (toManager (animationTo), manager->getWidth(), manager->getHeight());

    animationStartMs = now();

    for (auto& jack : jacks)
        if (jack != nullptr)
            jack->setVisible (true);

    startTimer (animationTimerId, animationStepMs);
    startTimer (collapseTimerId, touch ? touchCollapsePollMs : collapsePollMs);
    // Called after the timers start: if the fraction is already 1, this step ends the animation
    // and stops its timer, which a later start would leave running.
    AnimationStep();
}

void ZTMultiJack::Collapse()
{
    stopTimer (collapseTimerId);
    stopTimer (hoverOpenTimerId);
    isMouseOver = false;
    // Cleared before the first step, since AnimationStep uses it to choose the target and to
    // decide whether to hide the members.
    isExpanded = false;
    isAnimating = true;
    // Closing starts from the present bounds, so a platter that was still opening turns back
    // without a jump.
    animationFrom = toManager (getBounds());
    animationTo = toManager (homeBounds);
    animationStartMs = now();
    startTimer (animationTimerId, animationStepMs);
    AnimationStep();
}

juce::Rectangle<int> ZTMultiJack::GetExpandedBounds() const
{
    auto* first = GetJackAt (0);
    // A group without a first jack passes a count and sizes of 0.
    return JackPlatter::ExpandedBounds (getBounds(), first != nullptr ? jacks.size() : 0,
                                        first != nullptr ? first->getWidth() : 0,
                                        first != nullptr ? first->getHeight() : 0);
}

void ZTMultiJack::AnimationStep()
{
    auto* manager = cableMgr();
    const bool animate = manager == nullptr || manager->GetCableSettings().doJackPlatterAnimations;
    const float f = JackPlatter::Fraction (now() - animationStartMs, animate);

    // A home moved while the platter closes is followed.
    if (! isExpanded)
        animationTo = toManager (homeBounds);

    // Start and target are in the manager's space, so the result is converted back to the parent's
    // before it is used.
    setBounds (fromManager (JackPlatter::Interpolate (animationFrom, animationTo, f)));
    placeMembers();

    if (f < 1.0f)
        return;

    // Members are hidden only once the closing has finished; until then they travel with the
    // platter.
    if (! isExpanded)
        for (auto& jack : jacks)
            if (jack != nullptr)
                jack->setVisible (false);

    // Cleared after the last setBounds, so the platter's own resizing never counts as a user's
    // move.
    isAnimating = false;
    stopTimer (animationTimerId);
}

void ZTMultiJack::placeMembers()
{
    auto* first = GetJackAt (0);

    if (first == nullptr)
        return;

    auto* manager = cableMgr();
    const auto origin = toManager (getBounds()).getPosition();
    // Centre and far ends must share the manager's space for the angles to make sense. An origin
    // of (100, 40) with a size of 80 x 80 gives (140, 80).
    const juce::Point<int> centre (origin.x + getWidth() / 2, origin.y + getHeight() / 2);
    const auto farCentre = [manager] (const ZTJack& far)
    {
        const auto topLeft = manager != nullptr ? manager->getLocalPoint (&far, juce::Point<int>()) : far.getPosition();
        return topLeft + juce::Point<int> (far.getWidth() / 2, far.getHeight() / 2);
    };

    juce::Array<JackPlatter::Member> members;
    juce::Array<ZTJack*> memberJacks;

    for (auto& ref : jacks)
    {
        auto* jack = ref.getComponent();

        if (jack == nullptr)
            continue;

        JackPlatter::Member member;
        // The index counts live jacks only: if the second of three entries is null, the third gets
        // index 1, which is its place in memberJacks but not in jacks.
        member.index = memberJacks.size();
        memberJacks.add (jack);

        if (auto* cable = jack->GetCable())
        {
            auto* far = cable->GetJack1() == jack ? cable->GetJack2() : cable->GetJack1();

            // A cable without a second jack gives no direction, so its member is placed like an
            // unconnected one.
            if (far != nullptr)
            {
                member.connected = true;
                member.farEnd = farCentre (*far);
                member.angle = JackPlatter::PreferredAngle (centre, member.farEnd);
            }
        }

        JackPlatter::InsertSorted (members, member);
    }

    const auto order = JackPlatter::AssignSlots (members, getWidth(), getHeight(), first->getWidth(), origin);

    for (int slot = 0; slot < order.size(); ++slot)
    {
        // Two lookups lead from slot to jack: the order gives a position in the sorted members,
        // and that member's index gives the jack. If order[0] is 2 and members[2].index is 4, then
        // memberJacks[4] goes to slot 0.
        auto* jack = memberJacks[members.getReference (order.getUnchecked (slot)).index];
        const auto at = JackPlatter::SlotPosition (slot, order.size(), getWidth(), getHeight(), first->getWidth());
        jack->setBounds (at.x, at.y, jack->getWidth(), jack->getHeight());

        if (auto* cable = jack->GetCable())
        {
            // The cable's ends are updated after setBounds, so that they use the new slot.
            cable->UpdateEndPoints (true, false);
            cable->AnimateTowardTarget (false);
        }
    }
}

void ZTMultiJack::SetHoverHint (bool on)
{
    if (! isEnabled())
        return;

    if (! on)
    {
        // The open timer may still be running; its callback sees isMouseOver cleared and only
        // stops itself.
        if (isMouseOver)
        {
            isMouseOver = false;
            repaint();
        }

        return;
    }

    // A repeated hint does not restart the wait, because isMouseOver is already set. Groups
    // without a cable do not open on a hint.
    if (! isMouseOver && ! isAnimating && HasConnectedJack())
    {
        isMouseOver = true;
        repaint();
        startTimer (hoverOpenTimerId, hoverOpenMs);
    }
}

bool ZTMultiJack::hitTest (int x, int y)
{
    if (juce::Rectangle<int> (0, 0, getWidth(), getHeight()).contains (x, y))
        return true;

    // Members whose bounds reach outside the group's rectangle count as part of it.
    for (auto& jack : jacks)
        if (jack != nullptr && jack->getBounds().contains (x, y))
            return true;

    return false;
}

void ZTMultiJack::resized()
{
    // The platter's own resizes leave the home and the members' places alone.
    if (isAnimating || isExpanded)
        return;

    homeBounds = getBounds();

    for (auto& jack : jacks)
        if (jack != nullptr)
        {
            // A width of 0 marks a member that has no size yet; others keep theirs.
            if (jack->getWidth() == 0)
                jack->setSize (getWidth(), getHeight());

            jack->setTopLeftPosition (0, 0);
        }
}

void ZTMultiJack::moved()
{
    // A move without a size change does not reach resized, so the home is recorded here as well.
    if (! isAnimating && ! isExpanded)
        homeBounds = getBounds();
}

//==============================================================================
void ZTMultiJack::mouseMove (const juce::MouseEvent& e)
{
    auto* manager = cableMgr();

    if (manager != nullptr)
        manager->HandleMouseMove (e);

    // While collapsed, the first connected member stands for the whole group, the same one whose
    // plug paint shows.
    if (! e.mods.isAnyMouseButtonDown() && ! isExpanded && ! isAnimating && isUsable() && manager != nullptr)
        if (auto* first = GetFirstConnectedJack())
            manager->SetHoverJack (first->GetId());

    ForwardMouseMove (e);
}

void ZTMultiJack::mouseEnter (const juce::MouseEvent&)
{
    isMouseOver = true;
    repaint();

    if (isDraggingCable || isExpanded || isAnimating || ! isUsable())
        return;

    if (auto* first = GetFirstConnectedJack())
        if (auto* manager = cableMgr())
            manager->SetHoverJack (first->GetId());
}

void ZTMultiJack::mouseExit (const juce::MouseEvent& e)
{
    const bool usable = isUsable();

    // While the platter is open, an exit with the pointer still inside means it went onto a
    // member, and is ignored. When collapsed, every exit counts. Leaving an open platter only
    // stops the open timer; closing is left to the collapse timer.
    if (usable && (! getLocalBounds().toFloat().contains (e.getEventRelativeTo (this).position) || ! isExpanded))
    {
        stopTimer (hoverOpenTimerId);

        if (! isExpanded)
        {
            stopTimer (collapseTimerId);
            isMouseOver = false;
            repaint();

            if (! isDraggingCable)
                if (auto* manager = cableMgr())
                    manager->SetHoverJack (0);
        }
    }

    if (usable)
    {
        isDraggingCable = false;
        dragJack = nullptr;
    }

    ForwardMouseModifiers (e);
}

void ZTMultiJack::mouseDown (const juce::MouseEvent& e)
{
    expandedByMouseDown = false;

    if (isUsable() && ! IsPopupMenuClick (e) && ! isExpanded && ! isAnimating)
    {
        if (e.mods.isCtrlDown())
        {
            if (auto* manager = cableMgr())
                manager->SetDragArmed (true);
        }
        else if (CountConnectedJacks() >= 2 && ! e.mods.isShiftDown())
        {
            // With two or more cables a press cannot tell which one is meant, so the platter
            // opens; Shift skips this and takes the first. The flag tells mouseUp that this press
            // did the opening.
            expandedByMouseDown = true;
            Expand (e.source.isTouch());
        }
        else
        {
            isDraggingCable = false;
            // A drag will pull the first connected member's cable, or start from the first jack
            // when none is connected.
            auto* first = GetFirstConnectedJack();
            dragJack = first != nullptr ? first : GetJackAt (0);
        }
    }

    ForwardMouseDown (e);
}

void ZTMultiJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* manager = cableMgr();

    if (isUsable() && ! IsPopupMenuClick (e) && manager != nullptr && ! manager->IsDragArmed() && dragJack != nullptr)
    {
        if (isDraggingCable)
        {
            manager->ContinueCableDrag (managerPosition (e), e);
        }
        else if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 2)
        {
            stopTimer (hoverOpenTimerId);
            isDraggingCable = true;
            manager->BeginCableDrag (*dragJack, managerPosition (e), e.mods.isShiftDown());
        }
    }

    if (isEnabled())
        ForwardMouseDrag (e);
}

void ZTMultiJack::mouseUp (const juce::MouseEvent& e)
{
    juce::WeakReference<ZTComponent> alive (this);
    auto* manager = cableMgr();

    if (IsPopupMenuClick (e))
    {
        ShowCableMenu (e.mouseDownPosition.roundToInt());
    }
    else if (isUsable())
    {
        if (manager != nullptr && manager->IsDragArmed())
        {
            manager->ArmedClickOnMultiJack (*this);

            if (! e.mods.isCtrlDown())
                manager->SetDragArmed (false);
        }
        else if (isDraggingCable)
        {
            // The flag is cleared before the manager finishes the drag, so anything that calls
            // back finds no drag in progress here.
            isDraggingCable = false;

            // Even if the pressed member went meanwhile, the drag must end.
            if (manager != nullptr)
                manager->EndCableDrag (managerPosition (e));

            dragJack = nullptr;
        }
        else
        {
            // A plain click toggles the platter. The flag keeps the release from closing what the
            // same press has just opened.
            if (! expandedByMouseDown && ! isAnimating)
            {
                if (isExpanded)
                    Collapse();
                else
                    Expand (e.source.isTouch());
            }

            dragJack = nullptr;
        }
    }

    // Opening the menu or connecting cables may end with the group deleted, so it is checked
    // before the release is forwarded.
    if (alive != nullptr)
        ForwardMouseUp (e);
}

void ZTMultiJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double click during an animation is ignored, as its first click may have started that
    // animation.
    if (isUsable() && ! isAnimating)
    {
        if (isExpanded)
            Collapse();
        else
            Expand (e.source.isTouch());
    }

    ForwardMouseDoubleClick (e);
}

void ZTMultiJack::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (auto* manager = cableMgr(); manager != nullptr && ! modifiers.isCtrlDown() && manager->IsDragArmed())
        manager->SetDragArmed (false);
}

//==============================================================================
void ZTMultiJack::ShowCableMenu (juce::Point<int> point)
{
    if (! popupMenuEnabled)
        return;

    juce::WeakReference<ZTComponent> alive (this);
    const auto choice = CableMenu::Show (*this, point, HasConnectedJack(), true);

    // The group may have been deleted while the menu was open.
    if (alive != nullptr)
        ApplyCableMenuChoice (choice.result, choice.colour, choice.random);
}

void ZTMultiJack::ApplyCableMenuChoice (int result, juce::Colour colour, bool random)
{
    // The cables are gathered first, because disconnecting one can remove a member and change
    // jacks during the loop. Weak references skip cables that have been deleted by the time their
    // turn comes.
    juce::Array<juce::WeakReference<Cable>> cables;

    for (auto& jack : jacks)
        if (jack != nullptr)
            if (auto* cable = jack->GetCable())
                cables.add (cable);

    auto* undoManager = GetUndoManager();

    // With no cable connected, the choice changes the global colour instead.
    if (result == CableMenu::colourItem && cables.isEmpty())
    {
        CableMenu::ApplyGlobalColour (GetCore(), random, colour);
    }
    else if (result == CableMenu::colourItem)
    {
        // Opened once before the loop, so that one undo restores the colours of all the group's
        // cables.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction (TRANS ("Set Cable Color"));

        for (auto& ref : cables)
            if (auto* cable = ref.get())
            {
                auto record = std::make_unique<CableUndo> (GetCore(), *cable, colour);

                if (undoManager != nullptr)
                    undoManager->perform (record.release(), TRANS ("Set Cable Color"));
                else
                    record->perform();
            }
    }
    else if (result == CableMenu::disconnectItem && ! cables.isEmpty())
    {
        // One transaction holds all the disconnections, along with any members removed because of
        // them.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction (TRANS ("Disconnect Cables"));

        if (auto* manager = cableMgr())
            for (auto& ref : cables)
                if (auto* cable = ref.get())
                    manager->DisconnectCable (cable->GetId(), true);
    }

    // The pointer may have moved while the menu was open, so the hover state is read afresh.
    isMouseOver = pointerInBounds();
    repaint();
}
