/*
 * Carries a change through the undo manager: perform and undo both end in apply, which asks for
 * the module anew and hands it one side of the stored pair.
 */
#include "framework/host/ModuleUndo.h"

#include "framework/host/ZTModule.h"

ModuleUndo::ModuleUndo (std::function<ZTModule*()> m, double undoV, juce::MemoryBlock undoD,
                        double redoV, juce::MemoryBlock redoD, juce::String n)
    : module (std::move (m)), undoValue (undoV), redoValue (redoV),
      undoData (std::move (undoD)), redoData (std::move (redoD)), name (std::move (n))
{
}

bool ModuleUndo::perform()
{
    if (firstPerform)
    {
        firstPerform = false;
        return true;
    }

    apply (redoValue, redoData);
    return true;
}

bool ModuleUndo::undo()
{
    apply (undoValue, undoData);
    return true;
}

int ModuleUndo::getSizeInUnits()
{
    // A fixed weight per step, whatever its data: the undo manager's limit counts steps alike.
    return 672;
}

void ModuleUndo::apply (double value, const juce::MemoryBlock& data)
{
    // Empty data goes out as a null pointer. With no module the step does nothing, yet perform and
    // undo still report success.
    if (auto* target = module != nullptr ? module() : nullptr)
        target->ApplyUndo (name.toRawUTF8(), value, data.isEmpty() ? nullptr : data.getData());
}
