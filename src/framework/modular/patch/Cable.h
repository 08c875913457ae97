#pragma once

#include "framework/component/ZTComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CableMgr;
struct CableSettings;
class ZTJack;

/** One patch cable between two jacks: a sagging quadratic curve from the centre of one jack to
    the centre of the other, with plugs at its ends, an optional drop shadow and darker rim, a bend
    that swings into place and may swerve away from the pointer, and dots that travel along it
    while a signal flows. It names its ends by jack id (0: free) and its module control, made by
    the module for mono and poly cables (a MIDI cable has none), tells it the signal.

    It is no juce::Component: the manager's drawers paint it and it invalidates their areas.

    Threads: message thread only, no lock. The manager owns every cable. */
class Cable : public ZTComponent
{
public:
    /** Signal types: 0 mono, 1 MIDI, 2 poly. */
    Cable (ZTCore* core, CableMgr& manager, int cableType);
    ~Cable() override;

    /** Attaches both ends (0: free). False when both jacks are found and have the same kind;
        both ends are then free. */
    bool SetJacks (int jack1Id, int jack2Id, bool recordUndo);

    int GetJack1Id() const noexcept                          { return jack1Id; }
    int GetJack2Id() const noexcept                          { return jack2Id; }
    ZTJack* GetJack1 (bool refresh = false) const;
    ZTJack* GetJack2 (bool refresh = false) const;

    /** The ends' ids the last time both were found. */
    std::pair<int, int> GetLastConnectedPair() const noexcept { return lastPair; }

    int GetType() const noexcept                             { return type; }
    float GetThickness() const noexcept                      { return thickness; }
    juce::Colour GetColour() const noexcept                  { return colour; }
    bool IsBeingDragged() const noexcept                     { return beingDragged; }
    bool IsMovedAway() const noexcept                        { return movedAway; }

    /** Sets the colour and redraws the cable and the multi-jacks holding its ends. */
    void SetColour (juce::Colour newColour);

    /** Re-reads the ends from the jacks' centres; true when the path was rebuilt. */
    bool UpdateEndPoints (bool animate, bool force);

    /** The free end follows the pointer (manager coordinates) with little sag. */
    void FollowPointer (juce::Point<float> pointer);

    /** Recomputes the thickness and the curves; with animation an already built cable keeps its
        bend point, which then swings toward the new rest bend. */
    void BuildPath (bool animate);

    /** One tick of the bend's swing: 15 % of the way, snapping within 2 pixels. */
    void AnimateTowardTarget (bool force);

    /** Puts the bend at a point, from where the next animation steps swing it to its target. */
    void SetBendPoint (juce::Point<float> point);

    /** Sends the bend away from the pointer when it is near the cable, or back to rest. */
    void MoveAwayFromPointer();

    void AddSignalDot();
    void AdvanceSignalDots (bool move);
    void RepaintSignalDots();
    void ClearSignalDots();
    int GetNumSignalDots() const noexcept                    { return dots.size(); }
    juce::Point<float> GetSignalDotPosition (int index) const { return dots[index].position; }

    /** The area cable, shadow and plugs cover. */
    juce::Rectangle<int> GetBounds() const;

    /** Invalidates the cable, its plug squares and its dots on the drawer that paints it. */
    void RepaintArea();

    void Paint (juce::Graphics& g, float alpha);
    void PaintPlugs (juce::Graphics& g, bool drawEnd1, bool drawEnd2, bool inJackCoordinates);
    void PaintSignalDots (juce::Graphics& g);

    /** Both ends at once, with a connected cable's sag. */
    void SetEndPoints (juce::Point<float> start, juce::Point<float> end);

    /** Whether a point is within 20 pixels of the drawn curve. */
    bool HitTest (juce::Point<float> point) const;

    /** The cable type a jack's kind gives; 0 for no jack. */
    static int TypeForJack (const ZTJack* jack);

    //==============================================================================
    juce::Point<float> GetStartPoint() const noexcept        { return start; }
    juce::Point<float> GetEndPoint() const noexcept          { return end; }
    juce::Point<float> GetBendPoint() const noexcept         { return bendPoint; }
    juce::Point<float> GetBendTarget() const noexcept        { return bendTarget; }
    juce::Point<float> GetRestBend() const noexcept          { return restBend; }
    const juce::Path& GetMainPath() const noexcept           { return mainPath; }
    const juce::Path& GetShadowPath() const noexcept         { return shadowPath; }
    float GetLength() const noexcept                         { return length; }
    float GetDotDirection() const noexcept                   { return dotDirection; }
    juce::Rectangle<int> GetLastArea() const noexcept        { return lastArea; }

private:
    struct SignalDot
    {
        float distance = 0.0f;
        juce::Point<float> position;
    };

    const CableSettings& settings() const;
    ZTJack* findJack (int jackId, juce::Component::SafePointer<ZTJack>& cache) const;
    juce::Point<float> exactCentre (const ZTJack& jack) const;
    juce::Point<float> pixelCentre (const ZTJack& jack) const;
    float jackThickness (const ZTJack& jack) const;
    void recomputeThickness();
    void rebuildCurves();
    void invalidate (juce::Rectangle<int> area);
    void detach (ZTJack* jack, bool recordUndo);

    CableMgr& manager;
    int jack1Id = 0, jack2Id = 0;
    std::pair<int, int> lastPair { 0, 0 };
    int type = 0;
    float thickness = 8.0f;
    juce::Rectangle<int> lastArea { 0, 0, 10000000, 10000000 };
    juce::Point<float> start, end;
    bool beingDragged = false, pathBuilt = false;
    juce::Colour colour;
    float dotDirection = 1.0f;
    juce::Array<SignalDot> dots;
    juce::Path mainPath, rimPath, restPath, shadowPath;
    float length = 0.0f;
    bool movedAway = false, side = false;
    int delayTicks = 0;
    juce::Point<float> bendPoint, bendTarget, restBend, nearestPoint;
    float sag = 1.0f;
    ZTControlDescriptor* control = nullptr;   // the module's, released when the cable goes
    mutable juce::Component::SafePointer<ZTJack> jack1, jack2;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cable)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cable)
};
