#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class ZTModule;

/** An undoable change the module made itself and recorded through the host. Its first perform
    only marks it performed, since the module already made the change; a redo and an undo hand
    the redo or undo value and data back to the module's ApplyUndo.

    Threads: message thread, inside the GUI manager's undo manager. */
class ModuleUndo : public juce::UndoableAction
{
public:
    /** `module` answers the module object at the time of an undo or redo, null once it went. */
    ModuleUndo (std::function<ZTModule*()> module, double undoValue, juce::MemoryBlock undoData,
                double redoValue, juce::MemoryBlock redoData, juce::String name);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

private:
    void apply (double value, const juce::MemoryBlock& data);

    std::function<ZTModule*()> module;
    double undoValue, redoValue;
    juce::MemoryBlock undoData, redoData;
    juce::String name;
    bool firstPerform = true;
};
