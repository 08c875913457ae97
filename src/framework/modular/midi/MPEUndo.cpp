/*
 * Replays one recorded row edit in either direction through the mapping manager. Both directions
 * go through apply, which looks the control up afresh on each call instead of keeping a pointer to
 * it.
 */
#include "framework/modular/midi/MPEUndo.h"

#include "framework/modular/midi/MPEMappingManager.h"

MPEUndo::MPEUndo (MPEMappingManager& owner, Kind recordKind, const MPEControlMapping& rowBefore,
                  const MPEControlMapping& rowAfter)
    : manager (owner), kind (recordKind), before (rowBefore), after (rowAfter)
{
}

bool MPEUndo::perform()
{
    if (std::exchange (firstCall, false))
        return true;

    if (kind == Kind::Remove)
        apply (before, true);
    else
        apply (after, false);

    return true;
}

bool MPEUndo::undo()
{
    if (std::exchange (firstCall, false))
        return true;

    // Undoing a Remove or a Change writes the before row back.
    if (kind == Kind::Add)
        apply (before, true);
    else
        apply (before, false);

    return true;
}

void MPEUndo::apply (const MPEControlMapping& row, bool remove)
{
    auto* control = manager.FindControl (row);

    if (control == nullptr)
        return;

    if (remove)
        manager.RemoveMapping (control, false);
    else
        manager.SetMapping (control, row, false);
}
