#pragma once

#include "framework/component/MenuRunner.h"
#include "framework/component/ThreadSafeDrovixComponentManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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

    /** What every modal menu of the instance is shown through; a modal menu unless replaced. */
    MenuRunner& GetMenuRunner() noexcept                         { return *menuRunner; }
    void SetMenuRunner (std::unique_ptr<MenuRunner> runner)      { menuRunner = runner != nullptr ? std::move (runner) : std::make_unique<ModalMenuRunner>(); }

private:
    ZTCore& core;
    ThreadSafeDrovixComponentManager updateManager;
    juce::UndoManager undoManager;
    ModuleContainerLink* container = nullptr;
    bool fileDialogOpen = false;
    std::unique_ptr<MenuRunner> menuRunner = std::make_unique<ModalMenuRunner>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManager)
};
