/*
 * Replays one run-time change of a multi-jack's membership in either direction. perform and undo
 * choose between add and remove by the recorded action, and both look the group up by name, so no
 * group pointer is kept between calls.
 */
#include "framework/modular/patch/MultiJackUndo.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

MultiJackUndo::MultiJackUndo (ZTCore* instanceCore, int changeAction, ZTJack& jack)
    : core (instanceCore), action (changeAction), jackId (jack.GetId())
{
    if (auto* group = jack.GetMultiJack())
    {
        multiJackName = group->GetName();
        jackIndex = group->IndexOfJack (&jack);
    }
}

bool MultiJackUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    return action == added ? add() : remove();
}

bool MultiJackUndo::undo()
{
    return action == added ? remove() : add();
}

bool MultiJackUndo::add()
{
    auto* group = ZTMultiJack::FindByName (core, multiJackName);
    auto* jack = group != nullptr ? group->AddRunTimeJack (false) : nullptr;

    if (jack == nullptr)
        return false;

    // The container's registry is sorted by id: the jack leaves it while its id changes.
    auto* container = core->GetContainer();
    container->UnregisterComponent (jack);
    // The new member takes over the recorded id, because remove finds its jack by that id.
    jack->SetId (jackId, true);
    container->RegisterComponent (jack);

    // An index out of range, such as -1, leaves the jack where it was added.
    group->MoveJack (jack, jackIndex);
    return true;
}

bool MultiJackUndo::remove()
{
    auto* group = ZTMultiJack::FindByName (core, multiJackName);

    if (group == nullptr)
        return false;

    // False, because a replay must not record another undo step.
    group->RemoveRunTimeJack (jackId, false);
    return true;
}
