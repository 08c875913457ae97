#pragma once

#include "framework/component/MPEControlMapping.h"

#include <juce_data_structures/juce_data_structures.h>

class MPEMappingManager;

/** The undo record of one MPE row edit. The edit is applied before it is recorded, so the first
    call made on it, perform or undo, does nothing. Later calls find the control by the row's name
    (then id) and do nothing when it is gone, so a record outlives its control and a module
    reload. Message thread. */
class MPEUndo : public juce::UndoableAction
{
public:
    enum class Kind { Add = 0, Remove = 1, Change = 2 };

    /** An Add or Remove record holds the same row as before and after. */
    MPEUndo (MPEMappingManager& manager, Kind kind, const MPEControlMapping& before, const MPEControlMapping& after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                            { return 152; }

private:
    /** Puts `row` back, or removes the row when `remove`. */
    void apply (const MPEControlMapping& row, bool remove);

    MPEMappingManager& manager;
    Kind kind;
    MPEControlMapping before, after;
    bool firstCall = true;
};
