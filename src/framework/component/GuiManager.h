#pragma once

#include "framework/component/MenuRunner.h"
#include "framework/component/ThreadSafeDrovixComponentManager.h"
#include "framework/component/ZTToolTipManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>

class AutoParameter;
class ModuleContainerLink;
class PluginShell;
class PluginToolbar;
class PresetService;
class ZTComponent;
class ZTContainer;
class ZTCore;

/** The plugin window's root component, one per plugin instance, made and deleted by its ZTCore.
    It holds what the instance's widgets share: the queue of their thread-safe changes, the undo
    manager, the window's commands, the module container, the value bubbles, the note list and the
    dirty flags. The plugin shell's own parts (dialogs, toolbar, zoom, tabs, keyboard) are reached
    through the PluginShell, the presets through the PresetService; both may be missing.

    As an action broadcaster it relays the dialog manager's "Showing_Modal_Dialog" and "Closing
    Modal Dialog" to the instance's windows; it holds the dialog manager while it lives.

    Threads: everything runs on the message thread except GetUpdateManager().Add,
    RefreshToolbarAsync and the audio thread's requests (atomic flags), which any thread may use. */
class GuiManager : public juce::Component,
                   public juce::ApplicationCommandTarget,
                   public juce::ActionBroadcaster,
                   private juce::ActionListener,
                   private juce::AsyncUpdater
{
public:
    explicit GuiManager (ZTCore& core);

    /** Clears the container link before the container goes. */
    ~GuiManager() override;

    /** The second construction step: makes the module container at 700 x 450 and, when the
        instance's seams make one, the toolbar above it. */
    void Initialize();

    /** Before the core deletes the GUI manager: the value bubbles are suspended and go. */
    void OnShutDown();

    ZTCore& GetCore() noexcept                                   { return core; }
    ThreadSafeDrovixComponentManager& GetUpdateManager() noexcept { return updateManager; }
    juce::UndoManager& GetUndoManager() noexcept                 { return undoManager; }
    juce::ApplicationCommandManager& GetCommandManager() noexcept { return commandManager; }

    /** The container the widgets talk to, null while no module interface exists. */
    ModuleContainerLink* GetContainer() const noexcept           { return container; }
    void SetContainer (ModuleContainerLink* newContainer) noexcept { container = newContainer; }

    /** The module container made by Initialize; null before it and during destruction. */
    ZTContainer* GetZTContainer() const noexcept                 { return ownContainer.get(); }

    /** The toolbar along the top, null without one. */
    PluginToolbar* GetToolbar() const noexcept                   { return toolbar.get(); }

    /** Puts a module's widget into the toolbar after "Help": into the own toolbar when there is
        one, else through the shell. */
    void AddModuleToolbarItem (juce::Component& widget);

    /** Applies a window zoom factor (0.5 to 1.5 from the toolbar). */
    void SetZoom (double factor);

    void SetShell (PluginShell* newShell) noexcept               { shell = newShell; }
    PluginShell* GetShell() const noexcept                       { return shell; }
    void SetPresetService (PresetService* service) noexcept      { presets = service; }
    PresetService* GetPresetService() const noexcept             { return presets; }

    //==============================================================================
    /** Set while a module's file chooser is open; widgets then send no press values. */
    bool IsFileDialogOpen() const noexcept                       { return fileDialogOpen; }
    void SetFileDialogOpen (bool isOpen) noexcept                { fileDialogOpen = isOpen; }

    /** What every modal menu of the instance is shown through; a modal menu unless replaced. */
    MenuRunner& GetMenuRunner() noexcept                         { return *menuRunner; }
    void SetMenuRunner (std::unique_ptr<MenuRunner> runner)      { menuRunner = runner != nullptr ? std::move (runner) : std::make_unique<ModalMenuRunner>(); }

    /** The instance's value bubbles; they are children of this component. */
    ZTToolTipManager& GetToolTipManager() noexcept               { return *tooltips; }

    /** Set while a value bubble is in edit mode; knobs then draw no hover state. */
    bool IsBubbleEditing() const noexcept                        { return tooltips->IsEditing(); }
    void SetBubbleEditing (bool editing) noexcept                { tooltips->SetEditing (editing); }

    void AddNote (const juce::String& text)                      { notes.add (text); }
    const juce::StringArray& GetNotes() const noexcept           { return notes; }
    void ClearNotes()                                            { notes.clear(); }

    //==============================================================================
    /** The plugin state changed: the second flag clears, and the first change since the last
        clean state refreshes the toolbar. */
    void MarkDirty();

    /** A preset was loaded or started: clean again. */
    void MarkPresetClean();

    bool IsDirty() const noexcept                                { return dirty; }
    bool IsPresetClean() const noexcept                          { return presetClean; }

    /** Has the toolbar refreshed on the message thread. Any thread. */
    void RefreshToolbarAsync()                                   { triggerAsyncUpdate(); }

    /** Refreshes the toolbar's items now. Message thread. */
    void RefreshToolbar();

    //==============================================================================
    /** Requests from the audio thread, served on the message thread: a program change asks for
        the preset of that index, and MIDI that arrived lights the window's MIDI activity.
        Any thread; they only set flags. */
    void RequestProgramChange (int program) noexcept
    {
        pendingProgramIndex = program;
        programChangePending = true;
    }

    void NoteMidiActivity() noexcept                             { midiActivityPending = true; }

    std::atomic<int> pendingProgramIndex { 0 };
    std::atomic<bool> programChangePending { false }, midiActivityPending { false };

    //==============================================================================
    /** A value bubble for the widget, when the preferences allow it: a held request needs
        "bShowTooltipsOnMouseDown", any other "bShowTooltipsWhenAdjustingAControl". */
    void ShowControlTooltip (ZTComponent* component, bool held, bool hover);

    /** Stores "tooltipDelayMils" and hands it to the value bubbles. */
    void SetTooltipDelay (int milliseconds);

    double GetTransformScale() const;

    /** The plugin window's width over its height: the container's default size, plus the side
        panel and the toolbar while they show. */
    double GetAspectRatio() const;
    int GetDefaultWidth() const;
    int GetDefaultHeight() const;

    bool IsToolbarShowing() const;
    bool IsTabPanelShowing() const;

    static constexpr int toolbarHeight = 37;
    static constexpr int tabPanelWidth = 390;

    //==============================================================================
    /** Before a module's interface is rebuilt: takes every widget's parameter off its widget and
        returns them by widget name. */
    std::map<juce::String, AutoParameter*> DetachAutoParameters();

    /** After the rebuild: binds each parameter to the new widget of its name. */
    void ReattachAutoParameters (const std::map<juce::String, AutoParameter*>& parameters);

    //==============================================================================
    void ShowMessageDialog (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                            int kind, bool question, const juce::String& valueText, bool doNotShowAgain,
                            const juce::String& buttonText);
    void ShowTextInputDialog (const juce::String& dialogId, int kind, const juce::String& text1,
                              const juce::String& text2, const juce::String& text3, const juce::String& tag);

    /** The answer of a message dialog: "unlearnall" unlearns every control on yes, and
        "ModuleQuestion" reaches the module as event 48 with the dialog's value text. */
    void DialogAnswered (const juce::String& dialogId, bool affirmative, const juce::String& valueText);

    /** The entry of a text dialog: a confirmed "ModuleText" reaches the module as event 52. */
    void TextEntered (const juce::String& dialogId, bool confirmed, const juce::String& text);

    static constexpr int moduleQuestionEvent = 48;
    static constexpr int moduleTextEvent = 52;

    //==============================================================================
    enum CommandIds
    {
        newPreset = 0x7000, newPresetWithoutAsking, savePreset, savePresetWithId, undo, redo,
        showMidiMapping, showMPEMapping, zoomToDefault, zoomIn, zoomOut, nextPreset, previousPreset,
        showComputerKeyboard, showCables, midiPanic
    };

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void resized() override;

private:
    void handleAsyncUpdate() override;
    void actionListenerCallback (const juce::String& message) override;
    static bool usesUndo();
    void setZoomPercent (int percent);

    ZTCore& core;
    ThreadSafeDrovixComponentManager updateManager;
    juce::UndoManager undoManager;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<PluginToolbar> toolbar;
    std::unique_ptr<ZTContainer> ownContainer;
    ModuleContainerLink* container = nullptr;
    PluginShell* shell = nullptr;
    PresetService* presets = nullptr;
    juce::StringArray notes;
    bool fileDialogOpen = false;
    bool dirty = false, presetClean = false;
    std::unique_ptr<MenuRunner> menuRunner = std::make_unique<ModalMenuRunner>();
    std::unique_ptr<ZTToolTipManager> tooltips = std::make_unique<ZTToolTipManager> (*this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManager)
};
