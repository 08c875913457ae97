#pragma once

#include "framework/component/ZTComponent.h"

#include <mutex>

/** A widget that holds other widgets of the module as children and shows one named group of them
    at a time, like the pages of a tabbed panel whose tabs the module draws itself. It paints
    nothing and lets clicks on its empty area through to what lies below; its children take
    theirs. Layouts leave its children alone: their visibility belongs to the groups.

    Group names compare ignoring case in every look-up, yet AddGroup never looks: two groups may
    share a name, and look-ups take the first.

    A child that is destroyed leaves the children and every group at once (the container watches
    each child's deletion), so no later call touches a destroyed widget.

    Threads: ShowGroup may be called from any thread; off the message thread it stores the name
    and the pending flag under `pendingLock` and shows the group in the next async update (the
    last name stored before it runs wins). Everything else belongs on the message thread. */
class ZTComponentContainer : public juce::Component,
                             public ZTComponent,
                             private ZTComponent::DeletionWatcher
{
public:
    explicit ZTComponentContainer (ZTCore* core);
    ~ZTComponentContainer() override;

    int GetGroupCount() const                                 { return groups.size(); }

    /** The empty text for an index outside the groups. */
    juce::String GetGroupName (int index) const;

    /** Deletes every group; children and their visibility stay. */
    void ClearGroups();

    /** Appends an empty group. The first group of a visible container is shown at once, which
        hides every child. */
    void AddGroup (const juce::String& name);

    /** Deletes every group of that name; children and their visibility stay. */
    void RemoveGroup (const juce::String& name);

    /** Shows the children of the first group of that name and hides the others; nothing for an
        unknown name. Any thread. */
    void ShowGroup (const juce::String& name);

    void ShowAll();

    bool IsInGroup (ZTComponent* child, const juce::String& name) const;

    /** Makes the widget a child when it is not one, then a member of the group (when it exists). */
    void AddToGroup (ZTComponent* child, const juce::String& name);
    void RemoveFromGroup (ZTComponent* child, const juce::String& name);

    const juce::Array<ZTComponent*>& GetChildren() const noexcept { return children; }

    /** Whether one of the widget's owner's ancestors (up to 50 levels) is a component container. */
    static bool IsInsideComponentContainer (const ZTComponent& component);

    //==============================================================================
    void handleAsyncUpdate() override;
    bool AddChild (ZTComponent* child) override;
    bool RemoveChild (ZTComponent* child) override;

private:
    struct Group
    {
        juce::String name;
        juce::Array<ZTComponent*> members;
    };

    Group* FindGroup (const juce::String& name) const;
    void forget (ZTComponent* child);
    void ComponentDeleted (ZTComponent& component) override;

    juce::OwnedArray<Group> groups;
    juce::Array<ZTComponent*> children;

    std::mutex pendingLock;
    bool showPending = false;               // guarded by pendingLock
    juce::String pendingGroupName;          // guarded by pendingLock

    JUCE_DECLARE_NON_COPYABLE (ZTComponentContainer)
};
