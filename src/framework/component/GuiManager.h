#pragma once

#include "framework/component/ThreadSafeDrovixComponentManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ModuleContainerLink;
class ZTCore;

/** The plugin window's root component, one per plugin instance, made and deleted by its ZTCore.
    It holds what the instance's widgets share: the queue of their thread-safe changes, the undo
    manager and the module container.

    Threads: everything runs on the message thread except GetUpdateManager().Add, which any thread
    may call (the queue has its own lock). */
class GuiManager : public juce::Component
{
public:
    explicit GuiManager (ZTCore& core);
    ~GuiManager() override;

    ZTCore& GetCore() noexcept                                   { return core; }
    ThreadSafeDrovixComponentManager& GetUpdateManager() noexcept { return updateManager; }
    juce::UndoManager& GetUndoManager() noexcept                 { return undoManager; }

    /** The module container, null while no module interface exists. */
    ModuleContainerLink* GetContainer() const noexcept           { return container; }
    void SetContainer (ModuleContainerLink* newContainer) noexcept { container = newContainer; }

    /** Set while a module's file chooser is open; widgets then send no press values. */
    bool IsFileDialogOpen() const noexcept                       { return fileDialogOpen; }
    void SetFileDialogOpen (bool isOpen) noexcept                { fileDialogOpen = isOpen; }

private:
    ZTCore& core;
    ThreadSafeDrovixComponentManager updateManager;
    juce::UndoManager undoManager;
    ModuleContainerLink* container = nullptr;
    bool fileDialogOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManager)
};
