/*
 * Replays one mapping change in either direction through apply(), which picks the manager call
 * from the kind and the direction. Adding and removing are each other's inverse on the same
 * record, so only a change needs the second one.
 */
#include "framework/modular/midi/ControllerMappingUndo.h"

#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"

#include <utility>

ControllerMappingUndo::ControllerMappingUndo (ZTCore* core, int actionKind, const MappingData& record)
    : owner (core), first (record), kind (actionKind)
{
}

ControllerMappingUndo::ControllerMappingUndo (ZTCore* core, const MappingData& oldRecord, const MappingData& newRecord)
    : owner (core), first (oldRecord), second (newRecord), kind (change)
{
}

bool ControllerMappingUndo::perform()
{
    // The exchange hands back true once and leaves false, so an added mapping is not added a
    // second time when the action is registered.
    if (std::exchange (firstCall, false))
        return true;

    apply (true);
    return true;
}

bool ControllerMappingUndo::undo()
{
    apply (false);
    return true;
}

void ControllerMappingUndo::apply (bool forwards)
{
    auto* manager = owner != nullptr ? dynamic_cast<ControlMappingManager*> (owner->GetControlMapping()) : nullptr;

    // perform() and undo() still return true here; a false would make JUCE's undo manager clear
    // its history.
    if (manager == nullptr)
        return;

    switch (kind)
    {
        case add:    forwards ? manager->AddMappingFromData (first) : manager->RemoveMatchingMapping (first); break;
        case remove: forwards ? manager->RemoveMatchingMapping (first) : manager->AddMappingFromData (first); break;
        case change: manager->ApplyMappingData (forwards ? second : first); break;
        default:     break;
    }

    manager->TriggerUpdate();
}
