#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

class Cable;
class ZTCore;
class ZTJack;

/** One patch edit: a connection, a disconnection or a recolouring. Each end is kept as the name
    of the multi-jack holding the jack and the jack's index in it, so the record survives jacks
    that are removed and made again. Connections and disconnections are recorded after they
    happened (their first perform does nothing); a recolouring applies its colour in its first
    perform.

    A redo reconnects only two free jacks of complementary kinds; otherwise it answers false (the
    undo manager then clears its history) and an undo does nothing.

    Threads: message thread, inside the instance's undo manager. */
class CableUndo : public juce::UndoableAction
{
public:
    enum Kind { connect = 0, disconnect = 1, recolour = 2 };

    /** A connection or disconnection of the jacks with these ids. */
    CableUndo (ZTCore* core, int kind, int jack1Id, int jack2Id, juce::Colour colour);

    /** A recolouring of a cable. */
    CableUndo (ZTCore* core, Cable& cable, juce::Colour newColour);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                            { return 48; }

private:
    struct End
    {
        juce::String name;
        int index = -1;
    };

    static End endOf (const ZTJack* jack);
    ZTJack* find (const End& end) const;
    Cable* cableOf (ZTJack* a, ZTJack* b) const;
    bool reconnectJacks (ZTJack* a, ZTJack* b, juce::Colour colour);
    bool disconnectJacks (ZTJack* a, ZTJack* b);

    ZTCore* core;
    End end1, end2;
    int kind;
    juce::Colour oldColour, newColour;
    bool skipFirstPerform;
};
