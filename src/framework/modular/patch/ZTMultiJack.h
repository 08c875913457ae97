#pragma once

#include "framework/component/ZTComponent.h"
#include "framework/modular/patch/JackKind.h"
#include "ui/StateImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CableMgr;
class ZTJack;

/** One socket on a module's panel standing for a group of jacks of one kind. The group owns its
    members (they are its children) and grows by one jack through the module whenever every member
    holds a cable, and sheds a freed one while it has more than 6 members and two free ones. Saved
    cable ends and undo records name a jack by the group's name and the jack's index in it.

    Collapsed it shows one socket with its first connected member's plug; opened it grows, animated,
    into a round platter with the members on a circle (see JackPlatter), and closes again to its
    home bounds.

    Threads: message thread only, no lock. Timers: 10 opens the platter after a hover during a
    cable drag, 11 steps the animation, 12 closes the platter once the pointer has left, 13 deletes
    the members removed at run time. */
class ZTMultiJack : public juce::Component,
                    public ZTComponent,
                    public juce::MultiTimer,
                    public juce::ComponentListener,
                    public juce::SettableTooltipClient
{
public:
    ZTMultiJack (ZTCore* core, JackKind kind);

    /** Deletes the members, also those removed and not yet deleted. */
    ~ZTMultiJack() override;

    JackKind GetKind() const noexcept                        { return kind; }

    /** The instance's group of that name, as saved patches and undo records name it. Members
        carry their group's name and may come before it in the registry: only a group answers. */
    static ZTMultiJack* FindByName (ZTCore* core, const juce::String& name);

    /** Takes the jack as the next member: hidden, a child at the member's z-order index, at
        (0, 0); with a skin it gets the first member's size and the group's skin. */
    virtual void AddJack (ZTJack* jack);

    /** Asks the module for one more member; the new member, or null when the module made none
        or the group has maxJacks members already. With recordUndo the addition becomes an undo
        step. */
    ZTJack* AddRunTimeJack (bool recordUndo);

    /** The most members a group grows to, at run time or while a patch is loaded: every member
        a cable can reach that way has an index a saved patch can name again. */
    static constexpr int maxJacks = 128;

    /** Drops a member through the module: unregistered, no longer a child or a member, deleted
        by timer 13. False, changing nothing, for an id that is no member; otherwise the module's
        answer (which does not stop the removal). */
    bool RemoveRunTimeJack (int jackId, bool recordUndo);

    //==============================================================================
    int GetNumJacks() const noexcept                         { return jacks.size(); }
    int CountConnectedJacks() const;
    ZTJack* GetFirstConnectedJack() const;
    bool HasConnectedJack() const                            { return GetFirstConnectedJack() != nullptr; }
    ZTJack* FindJackById (int id) const;
    int IndexOfJack (const ZTJack* jack) const;
    /** Null outside 0..count-1. */
    ZTJack* GetJackAt (int index) const;
    JackKind GetComplementOfFirstJack() const;

    /** The first member without a cable, or a member added at run time when all have one. */
    ZTJack* FindOrAddFreeJack();

    /** Asks the module for each member missing to reach `count` (at most maxJacks). */
    void EnsureJackCount (int count);

    /** Moves a member to another index, the members between shifting toward its old place; false
        when the index is out of range or unchanged, or the jack is a stranger. */
    bool MoveJack (ZTJack* jack, int newIndex);

    /** The growth rule alone: a member is added when none is free and no cable is being dragged. */
    void EnsureFreeJack (bool recordUndo);

    /** The shrink rule alone for a just freed member. */
    void TrimFreeJack (int jackId, bool recordUndo);

    /** Redraws the cables of every connected member, then the group. */
    void RepaintCables();

    //==============================================================================
    /** Opens the platter, animated from the home bounds; a touch gives the pointer longer to
        come back before it closes. */
    void Expand (bool touch);

    /** Closes the platter, animated from wherever it is to the home bounds. */
    void Collapse();

    /** The open platter's bounds for the group's current bounds. */
    juce::Rectangle<int> GetExpandedBounds() const;

    /** One step of the animation, with the members placed around the platter. */
    void AnimationStep();

    /** While a cable is dragged over the collapsed group: set, it opens the platter after two
        seconds when the group has a connected member. */
    void SetHoverHint (bool on);

    /** The bounds the group has while collapsed, in its parent. */
    juce::Rectangle<int> GetHomeBounds() const noexcept      { return homeBounds; }

    /** The cable menu at a point of the group, for all its members' cables. */
    void ShowCableMenu (juce::Point<int> point);

    /** Carries out a choice of the cable menu (1: the colour, 2: disconnect every cable). */
    void ApplyCableMenuChoice (int result, juce::Colour colour, bool random);

    //==============================================================================
    void ApplySkin (ZTSkin& skin) override;
    juce::String GetTypeName() override                      { return jackkind::TypeName (kind); }

    /** Names the group and every current member alike. */
    void SetName (const juce::String& newName) override;
    void Destroy() override;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void resized() override;
    void moved() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override                        { FollowVisibility (isVisible()); }
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void enablementChanged() override                        { repaint(); }
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component& component, bool moved, bool resized) override;
    juce::String getTooltip() override                       { return GetTooltipText(); }

    static constexpr int hoverOpenTimerId = 10, animationTimerId = 11, collapseTimerId = 12;
    static constexpr int hoverOpenMs = 2000, animationStepMs = 40, collapsePollMs = 200, touchCollapsePollMs = 2200;
    static constexpr int deleteTimerId = 13;
    static constexpr int deleteDelayMs = 200;

    bool disabledForConnection = false;
    bool isMouseOver = false;
    bool isExpanded = false;
    bool isAnimating = false;
    bool isDraggingCable = false;
    bool expandedByMouseDown = false;
    bool popupMenuEnabled = true;

    ZTJack* GetDragJack() const                              { return dragJack.getComponent(); }

private:
    CableMgr* cableMgr() const;
    bool noCableDrag() const;
    bool isUsable() const                                    { return disabledForConnection || isEnabled(); }
    juce::int64 now() const;
    bool pointerInBounds() const;
    juce::Rectangle<int> toManager (juce::Rectangle<int> r) const;
    juce::Rectangle<int> fromManager (juce::Rectangle<int> r) const;
    juce::Point<float> managerPosition (const juce::MouseEvent& e);
    void placeMembers();

    const JackKind kind;
    juce::Array<juce::Component::SafePointer<ZTJack>> jacks;
    juce::Array<juce::Component::SafePointer<ZTJack>> removedJacks;
    StateImageSet jackImages;
    StateImageSet platterImages;
    juce::Component::SafePointer<ZTJack> dragJack;
    juce::Rectangle<int> homeBounds, animationFrom, animationTo;
    juce::int64 animationStartMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMultiJack)
};
