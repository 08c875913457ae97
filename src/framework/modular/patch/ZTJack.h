#pragma once

#include "framework/component/ZTComponent.h"
#include "framework/modular/patch/JackKind.h"
#include "ui/StateImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Cable;
class CableMgr;
class ZTMultiJack;

/** A socket on a module's panel that holds at most one patch cable. The module creates it through
    its host and gathers it into a multi-jack; the cable manager connects, draws and stores the
    cables, and the jack tells the module when a cable arrives or leaves.

    Threads: message thread only, no lock. */
class ZTJack : public juce::Component,
               public ZTComponent
{
public:
    /** Joins the jack list of the instance's cable manager, when there is one. */
    ZTJack (ZTCore* core, JackKind kind);

    /** Leaves the manager's jack list; a cable it holds is not detached. */
    ~ZTJack() override;

    JackKind GetKind() const noexcept                        { return kind; }
    JackKind GetComplementKind() const noexcept              { return jackkind::Complement (kind); }

    /** The id of the attached cable, 0 for none. */
    int GetCableId() const noexcept                          { return cableId; }
    bool HasCable() const noexcept                           { return cableId != 0; }

    /** The attached cable, null when none is attached or the manager has no cable of that id. */
    Cable* GetCable() const;

    /** Attaches (a cable id) or detaches (0), tells the module, and lets the multi-jack grow or
        shrink by the group's rules. The same id again changes nothing. */
    void SetCable (int newCableId, bool recordUndo);

    ZTMultiJack* GetMultiJack() const;
    CableMgr* GetCableMgr() const;

    /** A point of this jack's space in the cable manager's. */
    juce::Point<float> ToCableMgrPoint (juce::Point<float> point) const;

    /** The size of the plug a cable draws on this jack: 15 before any skin. */
    int GetPlugSize() const noexcept                         { return plugSize; }

    void ApplySkin (ZTSkin& skin) override;
    juce::String GetTypeName() override                      { return jackkind::TypeName (kind); }
    void Destroy() override;

    /** The cable menu at a point of the jack: recolour or disconnect its cable, or, without one,
        pick the colour of new cables. Nothing while the popup menu is switched off. */
    void ShowCableMenu (juce::Point<int> point);

    /** Carries out a choice of the cable menu (1: the colour, 2: disconnect); afterwards the
        hover look follows the pointer. */
    void ApplyCableMenuChoice (int result, juce::Colour colour, bool random);

    //==============================================================================
    void paint (juce::Graphics& g) override;

    /** A drag pulls a cable out (Ctrl arms click-to-connect instead); a right click opens the
        cable menu on release. */
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void enablementChanged() override                        { repaint(); }

    bool isDraggingCable = false;
    bool isMouseOver = false;
    bool popupMenuEnabled = true;

private:
    void tellModule (bool connected, Cable* cable);
    juce::Point<float> managerPosition (const juce::MouseEvent& e);

    const JackKind kind;
    int cableId = 0;
    int plugSize = 15;
    StateImageSet images;
    juce::Component::SafePointer<CableMgr> cableMgr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTJack)
};
