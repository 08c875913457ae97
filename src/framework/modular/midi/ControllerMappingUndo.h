#pragma once

#include "framework/modular/midi/MappingData.h"

#include <juce_data_structures/juce_data_structures.h>

class ZTCore;

/** One undoable change of an instance's mapping list: a mapping added, removed, or changed from
    one record to another. It is made after the change was applied, so the undo manager's first
    perform only arms it; later performs and undos re-apply the change through the instance's
    ControlMappingManager, found through the core each time.

    Threads: message thread, like the undo manager that owns it. */
class ControllerMappingUndo : public juce::UndoableAction
{
public:
    enum Kind
    {
        add = 0,
        remove = 1,
        change = 2
    };

    /** An addition or a removal of the mapping `record` describes. */
    ControllerMappingUndo (ZTCore* owner, int kind, const MappingData& record);

    /** A change from one record to another. */
    ControllerMappingUndo (ZTCore* owner, const MappingData& oldRecord, const MappingData& newRecord);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                       { return 104; }

    int GetKind() const noexcept                        { return kind; }
    const MappingData& GetFirst() const noexcept        { return first; }

private:
    void apply (bool forwards);

    ZTCore* owner = nullptr;
    MappingData first, second;
    int kind = add;
    bool firstCall = true;

    JUCE_DECLARE_NON_COPYABLE (ControllerMappingUndo)
};
