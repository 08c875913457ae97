/*
 * Writes the old or the new value back through core, GUI manager and container, which are looked
 * up afresh for each write; the name must match exactly, case included.
 */
#include "framework/component/ZTComponentUndo.h"

#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"

ZTComponentUndo::ZTComponentUndo (ZTCore* instanceCore, ZTComponent* component, double before, double after, bool first)
    : core (instanceCore),
      componentName (component != nullptr ? component->GetName() : juce::String()),
      oldValue (before),
      newValue (after),
      firstPerform (first)
{
}

bool ZTComponentUndo::perform()
{
    if (firstPerform)
    {
        // Only the first perform skips: a redo after an undo finds the flag cleared and writes
        // newValue.
        firstPerform = false;
        return true;
    }

    apply (newValue);
    return true;
}

bool ZTComponentUndo::undo()
{
    apply (oldValue);
    return true;
}

void ZTComponentUndo::apply (double value)
{
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    auto* container = gui != nullptr ? gui->GetContainer() : nullptr;

    if (container == nullptr)
        return;

    if (auto* component = container->FindComponentByName (componentName))
        component->SetValue (value, true, true, false);
}
