#pragma once

#include "framework/modular/patch/JackKind.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Cable;
class CableMgr;

/** The cable manager's mouse patching: pulling a cable out of a jack (or all cables of a group
    with Shift), letting its free end follow and snap to the pointer, dropping it on a jack or a
    group (or in empty space to remove it), and the click-to-connect mode (Ctrl-click a source,
    then Ctrl-click targets). Groups that cannot take the cable are greyed while it is dragged.
    Every gesture that connects or moves cables is one undo transaction, "Connect Cable".

    Drops go to the groups' free jacks; a drop on a jack that holds another cable removes that
    cable first, and the end that did not move stays where it is.

    Threads: message thread only, no lock; the manager owns it. */
class CableDragging
{
public:
    explicit CableDragging (CableMgr& manager);

    void Begin (ZTJack& jack, juce::Point<float> position, bool allCables);
    void Continue (juce::Point<float> position, const juce::MouseEvent& e);
    void End (juce::Point<float> position);

    void SetArmed (bool on);
    bool IsArmed() const noexcept                            { return armed; }
    void ArmedClickOnJack (ZTJack& jack);
    void ArmedClickOnMultiJack (ZTMultiJack& group);

    /** Greys every group whose kind cannot take a cable from the source (the anchor jack when
        none is given), or, switched off, enables every group greyed so. */
    void UpdateMultiJackEnablement (bool on, ZTJack* source);

    Cable* GetDraggedCable() const;
    ZTJack* GetAnchorJack() const                            { return anchor.getComponent(); }
    JackKind GetSourceKind() const noexcept                  { return sourceKind; }

private:
    juce::Component* componentAt (juce::Point<float> position) const;
    ZTJack* snapTarget (juce::Component* hit) const;
    ZTJack* dropTarget (juce::Component* hit);
    void dropCable (Cable& cable, juce::Point<float> position);
    void putBackAndRemove (Cable& cable, std::pair<int, int> before, bool isNew);
    void hoverGroup (juce::Component* hit);
    void connect (ZTJack* first, ZTJack* second);
    void beginTransaction();

    /** The jack, or its group's free jack when the jack already holds a cable. */
    static ZTJack* freeJackFor (ZTJack& jack);

    CableMgr& manager;

    juce::WeakReference<Cable> dragged;
    juce::Component::SafePointer<ZTJack> anchor;
    juce::Component::SafePointer<ZTMultiJack> lastHover;
    bool newCable = false;
    bool highlightShown = false;
    juce::Point<float> dragStart;
    juce::Array<int> madeByDrop;   // cables the drop being handled has plugged in

    bool armed = false;
    JackKind sourceKind = jackkind::none;
    juce::Component::SafePointer<ZTJack> sourceJack;
    juce::Component::SafePointer<ZTMultiJack> sourceGroup;

    JUCE_DECLARE_NON_COPYABLE (CableDragging)
};
