/*
 * Applies the range of either side of a recorded pitch-bend change through the manager; returning
 * true keeps the step in the undo manager's history.
 */
#include "framework/modular/midi/MPEPitchUndo.h"

#include "framework/modular/midi/MPEMappingManager.h"

MPEPitchUndo::MPEPitchUndo (MPEMappingManager& owner, int before, int after)
    : manager (owner), oldRange (before), newRange (after)
{
}

bool MPEPitchUndo::perform()
{
    if (! std::exchange (firstCall, false))
        manager.ApplyPitchBendRange (newRange);

    return true;
}

bool MPEPitchUndo::undo()
{
    if (! std::exchange (firstCall, false))
        manager.ApplyPitchBendRange (oldRange);

    return true;
}
