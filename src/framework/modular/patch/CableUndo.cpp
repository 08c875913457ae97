/*
 * Carries out one recorded patch edit, forward in perform and backward in undo. The constructors
 * turn jacks into names and indexes, and every later run looks the jacks up afresh before it
 * touches a cable. The found jacks go to the reconnect and disconnect helpers, which work through
 * the core's cable manager with its undo recording switched off, so a replay adds no records of
 * its own.
 */
#include "framework/modular/patch/CableUndo.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

namespace
{
CableMgr* managerOf (ZTCore* core)
{
    return core != nullptr ? dynamic_cast<CableMgr*> (core->GetCableMgr()) : nullptr;
}
} // namespace

// The ids are resolved here and not kept, so both jacks must still be known to the manager when
// the record is made.
CableUndo::CableUndo (ZTCore* instanceCore, int undoKind, int jack1Id, int jack2Id, juce::Colour colour)
    : core (instanceCore), kind (undoKind), oldColour (colour), newColour (colour), skipFirstPerform (true)
{
    if (auto* manager = managerOf (core))
    {
        end1 = endOf (manager->FindJackById (jack1Id));
        end2 = endOf (manager->FindJackById (jack2Id));
    }
}

// The old colour is read from the cable, so the record has to be built before the new colour is
// applied.
CableUndo::CableUndo (ZTCore* instanceCore, Cable& cable, juce::Colour colour)
    : core (instanceCore), end1 (endOf (cable.GetJack1())), end2 (endOf (cable.GetJack2())),
      kind (recolour), oldColour (cable.GetColour()), newColour (colour), skipFirstPerform (false)
{
}

CableUndo::End CableUndo::endOf (const ZTJack* jack)
{
    if (jack == nullptr)
        return {};

    // The group's name is the jack's own as long as the module names them alike; the group's is
    // the one that finds the jack again.
    if (auto* group = jack->GetMultiJack())
        return { group->GetName(), group->IndexOfJack (jack) };

    return { jack->GetName(), -1 };
}

ZTJack* CableUndo::find (const End& end) const
{
    auto* group = ZTMultiJack::FindByName (core, end.name);
    return group != nullptr ? group->GetJackAt (end.index) : nullptr;
}

// The second end is asked only when the first is missing or has no cable, so a redo can work with
// one end found.
Cable* CableUndo::cableOf (ZTJack* a, ZTJack* b) const
{
    if (a != nullptr)
        if (auto* cable = a->GetCable())
            return cable;

    return b != nullptr ? b->GetCable() : nullptr;
}

bool CableUndo::reconnectJacks (ZTJack* a, ZTJack* b, juce::Colour colour)
{
    auto* manager = managerOf (core);

    // ConnectJacks leaves these checks to its caller.
    if (manager == nullptr || a == nullptr || b == nullptr || a->HasCable() || b->HasCable()
        || a->GetKind() != b->GetComplementKind())
        return false;

    auto* cable = manager->ConnectJacks (a->GetId(), b->GetId(), false);

    if (cable == nullptr)
        return false;

    // ConnectJacks draws a new colour for each cable, so the recorded one has to be set
    // afterwards.
    cable->SetColour (colour);
    return true;
}

bool CableUndo::disconnectJacks (ZTJack* a, ZTJack* b)
{
    auto* manager = managerOf (core);
    auto* cable = cableOf (a, b);

    if (manager == nullptr || cable == nullptr)
        return false;

    manager->DisconnectCable (cable->GetId(), false);
    return true;
}

bool CableUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    auto* a = find (end1);
    auto* b = find (end2);

    switch (kind)
    {
        case connect:    return reconnectJacks (a, b, oldColour);
        case disconnect: return disconnectJacks (a, b);
        case recolour:
            if (auto* cable = cableOf (a, b))
            {
                cable->SetColour (newColour);
                return true;
            }

            return false;
        default:         return false;
    }
}

bool CableUndo::undo()
{
    auto* a = find (end1);
    auto* b = find (end2);

    // True keeps the rest of the undo history, which the undo manager would clear on false.
    if (a == nullptr || b == nullptr)
        return true;

    if (kind == connect)
        disconnectJacks (a, b);
    else if (kind == disconnect)
        reconnectJacks (a, b, oldColour);
    else if (kind == recolour)
        if (auto* cable = cableOf (a, b))
            cable->SetColour (oldColour);

    return true;
}
