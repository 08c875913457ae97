/*
 * Switches the visibility of child widgets by named group. AddToGroup records a widget through
 * AddChild, which lists it, watches its deletion and puts its owner under this component;
 * ShowGroup walks that list, so a group member counts only while it is listed. `forget` takes a
 * widget out of list and groups, for RemoveChild and ComponentDeleted alike. Requests from other
 * threads wait in the pending fields until handleAsyncUpdate passes them back to ShowGroup.
 */
#include "framework/component/ZTComponentContainer.h"

namespace
{
bool isMessageThread()
{
    // Asking must not create a message manager; without one the answer is false and ShowGroup
    // defers its work.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

ZTComponentContainer::ZTComponentContainer (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, true);
}

ZTComponentContainer::~ZTComponentContainer()
{
    // The children are not deleted here and may live longer, so they must not keep a pointer to
    // this watcher.
    for (auto* child : children)
        child->RemoveDeletionWatcher (this);
}

juce::String ZTComponentContainer::GetGroupName (int index) const
{
    auto* group = groups[index];
    return group != nullptr ? group->name : juce::String();
}

void ZTComponentContainer::ClearGroups()
{
    groups.clear();
}

void ZTComponentContainer::AddGroup (const juce::String& name)
{
    groups.add (new Group { name, {} });

    if (groups.size() == 1 && isVisible())
        ShowGroup (name);
}

void ZTComponentContainer::RemoveGroup (const juce::String& name)
{
    // Backwards, so a removal shifts only entries already looked at.
    for (int i = groups.size(); --i >= 0;)
        if (groups.getUnchecked (i)->name.equalsIgnoreCase (name))
            groups.remove (i);
}

ZTComponentContainer::Group* ZTComponentContainer::FindGroup (const juce::String& name) const
{
    for (auto* group : groups)
        if (group->name.equalsIgnoreCase (name))
            return group;

    return nullptr;
}

void ZTComponentContainer::ShowGroup (const juce::String& name)
{
    if (! isMessageThread())
    {
        {
            const std::lock_guard<std::mutex> guard (pendingLock);
            pendingGroupName = name;
            showPending = true;
        }

        triggerAsyncUpdate();
        return;
    }

    auto* group = FindGroup (name);

    if (group == nullptr)
        return;

    // The new group appears before the others go: from {a, b} to {b, c}, b and c are shown first,
    // then a is hidden. Children in no group are hidden as well.
    juce::Array<ZTComponent*> hidden;

    for (auto* child : children)
    {
        if (group->members.contains (child))
            child->SetVisible (true);
        else
            hidden.add (child);
    }

    for (auto* child : hidden)
        child->SetVisible (false);
}

void ZTComponentContainer::ShowAll()
{
    for (auto* child : children)
        child->SetVisible (true);
}

bool ZTComponentContainer::IsInGroup (ZTComponent* child, const juce::String& name) const
{
    auto* group = child != nullptr ? FindGroup (name) : nullptr;
    return group != nullptr && group->members.contains (child);
}

void ZTComponentContainer::AddToGroup (ZTComponent* child, const juce::String& name)
{
    if (child == nullptr || name.isEmpty())
        return;

    // A widget added here keeps its visibility even if the group is on show; the next ShowGroup
    // settles it.
    if (! children.contains (child))
        AddChild (child);

    if (auto* group = FindGroup (name))
        group->members.addIfNotAlreadyThere (child);
}

void ZTComponentContainer::RemoveFromGroup (ZTComponent* child, const juce::String& name)
{
    if (child == nullptr || name.isEmpty())
        return;

    if (auto* group = FindGroup (name))
        group->members.removeAllInstancesOf (child);
}

bool ZTComponentContainer::IsInsideComponentContainer (const ZTComponent& component)
{
    auto* parent = component.GetOwner() != nullptr ? component.GetOwner()->getParentComponent() : nullptr;

    for (int level = 0; parent != nullptr && level < 50; ++level, parent = parent->getParentComponent())
        if (dynamic_cast<ZTComponentContainer*> (parent) != nullptr)
            return true;

    return false;
}

//==============================================================================
void ZTComponentContainer::handleAsyncUpdate()
{
    ZTComponent::handleAsyncUpdate();

    juce::String name;

    {
        const std::lock_guard<std::mutex> guard (pendingLock);

        if (! showPending)
            return;

        // Taken out under the lock and shown outside it: a name stored meanwhile sets the flag
        // again and triggers its own update.
        showPending = false;
        name = std::exchange (pendingGroupName, {});
    }

    ShowGroup (name);
}

// A widget without an owner is listed and watched, yet the result is false because there is
// nothing to place in the component tree.
bool ZTComponentContainer::AddChild (ZTComponent* child)
{
    if (child == nullptr || child == this)
        return false;

    if (! children.contains (child))
    {
        children.add (child);
        child->AddDeletionWatcher (this);
    }

    if (child->GetOwner() == nullptr)
        return false;

    addChildComponent (child->GetOwner(), -1);
    return true;
}

bool ZTComponentContainer::RemoveChild (ZTComponent* child)
{
    if (child == nullptr)
        return false;

    forget (child);
    child->RemoveDeletionWatcher (this);

    if (child->GetOwner() == nullptr)
        return false;

    removeChildComponent (child->GetOwner());
    return true;
}

void ZTComponentContainer::forget (ZTComponent* child)
{
    for (auto* group : groups)
        group->members.removeAllInstancesOf (child);

    children.removeAllInstancesOf (child);
}

// Runs while the widget is going away, so only its address is used, for comparison.
void ZTComponentContainer::ComponentDeleted (ZTComponent& component)
{
    forget (&component);
}
