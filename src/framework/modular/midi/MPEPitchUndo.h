#pragma once

#include <juce_data_structures/juce_data_structures.h>

class MPEMappingManager;

/** The undo record of a pitch-bend change: the range before and after, 0 meaning that pitch bend
    is not in use. Like every MPE record, its first call, perform or undo, does nothing because
    the change is applied before it is recorded. Message thread. */
class MPEPitchUndo : public juce::UndoableAction
{
public:
    MPEPitchUndo (MPEMappingManager& manager, int oldRange, int newRange);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                            { return 16; }

private:
    MPEMappingManager& manager;
    int oldRange, newRange;
    bool firstCall = true;
};
