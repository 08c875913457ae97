#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The geometry of an open multi-jack: the platter's bounds, its opening and closing animation
    and where each member sits on the circle. A connected member takes the slot that best faces
    the far end of its cable, so cables leave the platter in their own direction; free members
    fill the slots left. Slot 0 lies right of the centre and the slots follow clockwise.

    Pure functions, any thread. */
class JackPlatter
{
public:
    static constexpr int durationMs = 300;

    /** One member to place: its index in the group, the angle its cable leaves at (radians, 0
        up to 2 pi), and its cable's far end (cable-manager coordinates). */
    struct Member
    {
        int index = 0;
        float angle = 0.0f;
        bool connected = false;
        juce::Point<int> farEnd;
    };

    /** The open platter for a group's bounds: one jack larger on each side, and from 7 members
        the circle on which they sit 1.5 jack widths apart. */
    static juce::Rectangle<int> ExpandedBounds (juce::Rectangle<int> bounds, int members, int jackWidth, int jackHeight);

    /** Moved (never resized) to lie inside (0, 0, width, height); an edge beyond 0 wins. */
    static juce::Rectangle<int> KeepInside (juce::Rectangle<int> r, int width, int height);

    /** How far an animation is after `elapsedMs`: 1 without animation or once it is over. */
    static float Fraction (juce::int64 elapsedMs, bool animate);

    /** Each coordinate `f` of the way, truncated toward the start; exactly `to` at f >= 1. */
    static juce::Rectangle<int> Interpolate (juce::Rectangle<int> from, juce::Rectangle<int> to, float f);

    /** The angle a cable from the group's centre to its far end leaves at, measured clockwise
        from straight up, in [0, 2 pi). */
    static float PreferredAngle (juce::Point<int> groupCentre, juce::Point<int> farEnd);

    /** Adds a member after those of smaller or equal angle. */
    static void InsertSorted (juce::Array<Member>& members, const Member& member);

    /** The top-left of slot `slot` of `count` in a platter of that size (platter coordinates). */
    static juce::Point<int> SlotPosition (int slot, int count, int width, int height, int jackWidth);

    /** For each slot in turn, the member placed there (as an index into `sorted`): the connected
        member nearest the slot among those within one slot step of its angle, else the first free
        one, else the first left. `origin` is the platter's top-left in cable-manager
        coordinates. */
    static juce::Array<int> AssignSlots (const juce::Array<Member>& sorted, int width, int height, int jackWidth,
                                         juce::Point<int> origin);
};
