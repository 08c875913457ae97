#pragma once

#include "framework/component/MenuRunner.h"
#include "framework/component/ThreadSafeDrovixComponentManager.h"
#include "framework/component/ZTToolTipManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace juce { class AudioProcessorEditor; }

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

    Work that cannot happen at once (the audio thread's requests, a state that came before the
    module, the first paint, the start-up work) raises a pending flag; handleAsyncUpdate serves
    the raised flags in one fixed order on the message thread. Timer 1 animates the zoom view's
    scroll, timer 2 scrolls it while a drag nears its edge, timer 3 quits an installing
    standalone run, timer 4 hands the audio thread's requests to the message thread.

    Threads: everything runs on the message thread except GetUpdateManager().Add,
    RefreshToolbarAsync and the audio thread's requests (RequestProgramChange,
    SignalMidiActivity), which any thread may use: they only store atomics, without a lock or an
    allocation, and timer 4 picks them up. The flags are atomics, raised after their data is
    stored and cleared only on the message thread. Whether the window shows on screen is an atomic
    the message thread keeps for the audio thread. */
class GuiManager : public juce::Component,
                   public juce::ApplicationCommandTarget,
                   public juce::ActionBroadcaster,
                   public juce::FileDragAndDropTarget,
                   private juce::ChangeListener,
                   private juce::ActionListener,
                   private juce::AsyncUpdater,
                   private juce::MultiTimer
{
public:
    explicit GuiManager (ZTCore& core);

    /** Clears the container link before the container goes. */
    ~GuiManager() override;

    /** The second construction step: makes the module container at 700 x 450 and, when the
        instance's seams make one, the toolbar above it. */
    void Initialize();

    /** Before the core deletes the GUI manager: timers stop, the module goes, the value bubbles
        are suspended and go, and the last live instance lets the look and feel go. */
    void OnShutDown();

    /** After the module loading filled the container: shows the toolbar, sets the MPE mode,
        queues the start-up work, switches to the stored theme, applies the cable preferences and
        tells the module the MPE settings. */
    void OnModuleLoaded();

    /** Hears the store client, its catalog and the preferences (listen true) or stops; the
        plug-in's shell starts it once the instance runs, OnShutDown ends it. */
    void ListenToServices (bool listen);

    /** Updates, notifications and the last session: the shell does the work, and without one
        there are no updates and nothing to save. */
    bool HasUpdates();
    void CheckForUpdates();
    void AskToInstallUpdates();
    void UpdateModeChanged();
    void ShowNotifications();
    void SaveLastSession();

    /** The standalone application started: restores the last session's sound when asked to,
        else starts clean, and has the standalone start-up work served. */
    void OnStandaloneStarted();

    /** The standalone window's close button: true when the window may close. */
    bool ConfirmQuitWithDownloads();

    /** Shows the window in an editor (as its last child) and lets the editor hear the window's
        and the container's messages; Detach undoes both. */
    void AttachToEditor (juce::Component& editor, juce::ActionListener* listener);
    void DetachFromEditor (juce::Component& editor, juce::ActionListener* listener);

    /** Closes the dialogs, shuts the module down once (no audio block runs meanwhile), hides the
        toolbar and the side panel and lays the window out again. */
    void UnloadPlugin();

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

    /** Resizes the window (the enclosing editor, else document window) for a zoom factor while
        the processor has an editor; from 0.99 to 1.01 the window gets its unscaled size. A
        remembered zoom is stored as "lastPluginZoom" in a host; the standalone application
        always stores "WindowZoom". */
    void SetZoom (double factor, bool remember = true);

    /** The window size SetZoom gives for a factor, rounded as it is applied. */
    juce::Point<int> GetZoomedSize (double factor) const;

    /** A module's new default size: the window follows it at that scale. */
    void SetModuleSize (int width, int height, double scale);

    /** Resizes the container (and its default size) and grows the window and editor alike. */
    void SetContainerSize (int width, int height);

    /** The status strip along the bottom; the plug-in binary makes it. Not visible until shown. */
    void SetNoticeWindow (std::unique_ptr<juce::Component> strip);
    juce::Component* GetNoticeWindow() const noexcept            { return noticeWindow.get(); }

    /** Set by the editor: the layout reads the zoom from the window's transform. */
    void SetZoomByTransform (bool byTransform) noexcept          { zoomByTransform = byTransform; }
    double GetZoom() const noexcept                              { return zoom; }
    void SetZoomMember (double newZoom) noexcept                 { zoom = newZoom; }

    void SetShell (PluginShell* newShell) noexcept               { shell = newShell; }
    PluginShell* GetShell() const noexcept                       { return shell; }
    /** The own toolbar is refreshed: it listens to the new service from now on, never to a gone one. */
    void SetPresetService (PresetService* service);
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

    /** A preset was loaded or started: clean again, unless the one-shot keepDirtyOnPresetChange
        keeps this one change dirty; either way that flag and ignoreNextUndoChange are cleared. */
    void MarkPresetClean();

    /** The sound is taken as saved: clean, and the next undo change counts again. */
    void ForgetChanges();

    /** The undo manager's next change message does not make the sound dirty (its history was
        cleared for a blank preset). */
    bool ignoreNextUndoChange = false;

    /** The next preset change leaves the sound dirty (the last session's modified sound). */
    bool keepDirtyOnPresetChange = false;

    bool IsDirty() const noexcept                                { return dirty; }
    bool IsPresetClean() const noexcept                          { return presetClean; }

    /** Whether the last session's preset was asked for at the start and its folder has not
        answered: the session has learnt nothing about it, so it stays remembered. */
    bool IsLastSessionUnanswered() const noexcept                { return lastSessionUnanswered; }

    /** Has the toolbar refreshed on the message thread. Any thread. */
    void RefreshToolbarAsync()                                   { RaisePending (toolbarRefreshPending); }

    /** Refreshes the toolbar's items now. Message thread. */
    void RefreshToolbar();

    //==============================================================================
    /** Requests from the audio thread, served on the message thread: a program change asks for
        the preset of that index, and MIDI that arrived flashes the toolbar's MIDI light while
        the window shows on screen (at most one flash waits at a time). Any thread; they only
        store atomics, which timer 4 of the message thread picks up (see audioRequestMs). */
    void RequestProgramChange (int program) noexcept
    {
        pendingProgramIndex.store (program, std::memory_order_relaxed);
        programChangePending.store (true, std::memory_order_release);
    }

    void SignalMidiActivity() noexcept
    {
        if (showingOnScreen.load (std::memory_order_relaxed) && ! midiActivityPending.load (std::memory_order_relaxed))
            midiActivityPending.store (true, std::memory_order_release);
    }

    /** Selects the preset of that program number (modulo the category's size) in the current
        category, asking to save a changed sound first; with deferred true it is queued for the
        deferred update. */
    void HandleProgramChange (int program, bool deferred);

    //==============================================================================
    /** A blank preset; asks "Save Your Changes?" first for a changed sound unless forced. */
    void NewPreset (bool force);

    /** A preset file from outside: true when it was taken. The file is read and checked off the
        message thread; the save question, the load and the offer to store a file from outside
        the preset folders in the library follow when the disk answers. A file that holds no
        preset, or a folder that does not answer, leaves the sound as it was. */
    bool OnLoadFile (const juce::String& path);

    /** Preset files, ".zip" preset collections and the module's own file types. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Every answer of the window's dialogs, in one fixed order of ids: id, button (Yes 3, No 2,
        OK 1, Cancel 0), the value given when asking, and the text typed into a text input. */
    bool DialogResult (const juce::String& dialogId, int button, const juce::var& value,
                       const juce::String& typedText = {});

    void ShowRefreshMessage (const juce::String& title, const juce::String& text);

    /** The path of a dropped collection archive while the user names it. */
    juce::String GetDroppedZipPath() const                       { return droppedZipPath; }

    static constexpr int moduleFileEvent = 22;

    /** The deferred requests; see handleAsyncUpdate for their order. */
    std::atomic<int> pendingProgramIndex { 0 };
    std::atomic<bool> programChangePending { false }, midiActivityPending { false },
                      firstPaintPending { false }, delayedZoomPending { false },
                      newCommandLinePending { false }, loadLastSessionPending { false },
                      applyFailedStatePending { false }, standaloneStartPending { false },
                      hostStartPending { false };

    olvane::services::RestingPace audioRequestPace { audioRequestMs, restingAudioRequestMs, 2000 / audioRequestMs };

    /** Raises a message-thread request and has the deferred update run. */
    void RaisePending (std::atomic<bool>& flag);

    /** Serves the raised flags in their order; the deferred update runs this. Message thread. */
    void ServePending();

    /** A state that came while no module was loaded; applied once one is. */
    void SetFailedState (const juce::ValueTree& state)           { failedState = state; }
    const juce::ValueTree& GetFailedState() const noexcept       { return failedState; }

    /** What the window keeps for the audio thread: shown on screen. Message thread. */
    void UpdateShowingState();
    bool IsShowingForAudio() const noexcept                      { return showingOnScreen.load(); }

    /** Quits the application (timer 3 and "-finish_install"); by default the running JUCE
        application's systemRequestedQuit, nothing without one. */
    void SetQuitRequest (std::function<void()> request)          { quitRequest = std::move (request); }
    void RequestQuit();

    /** Where a new command line's arguments are read (the standalone application keeps the last
        one it was handed); null: the process's own arguments. Message thread. */
    void SetCommandLineSource (std::function<juce::StringArray()> source) { commandLineSource = std::move (source); }

    /** Timer 3: after the last download of an installing standalone run, quit every 10 s. */
    void StartQuitTimer()                                        { startTimer (quitTimer, 10000); }

    enum TimerIds { scrollTimer = 1, autoScrollTimer = 2, quitTimer = 3, audioRequestTimer = 4 };
    void timerCallback (int timerId) override;
    bool IsWindowTimerRunning (int timerId) const noexcept       { return isTimerRunning (timerId); }
    int GetWindowTimerInterval (int timerId) const noexcept      { return getTimerInterval (timerId); }

    /** Timer 4 polls the audio thread's requests, which cannot wake the message thread: every
        20 ms while they come, every 250 ms once two seconds passed without any. */
    static constexpr int audioRequestMs = 20, restingAudioRequestMs = 250;

    //==============================================================================
    /** The side panel: opens, switches or closes it (tab 0 MIDI, 1 MPE, 2 none). */
    void ShowTabWindow (bool show, int tab, bool broadcast);
    int GetCurrentTab() const;
    bool IsTabWindowShowing() const;

    /** What the saved state keeps of the side panel. */
    bool GetShowTab() const noexcept                             { return showTab; }
    int GetCurrentTabMember() const noexcept                     { return currentTab; }
    void SetTabMembers (bool show, int tab) noexcept             { showTab = show; currentTab = tab; }

    /** Switches MPE mode: the side panel's pages, the toolbar's item and the module hear it. */
    void SetMPEMode (bool on);
    bool IsUsingMPEInPreset() const noexcept                     { return usingMPEInPreset; }

    /** Moves the zoom view: at once, or over ten 15 ms steps. Nothing without a zoom view. */
    void ScrollViewportTo (int x, int y, bool animate);

    /** One step of the scroll animation (timer 1). */
    void AnimateScrollStep();

    /** While a drag is near the zoom view's edge the view scrolls every 50 ms (timer 2). */
    void StartAutoScroll (bool on);

    /** Hands a hovered control to the value bubbles when the tooltip preferences allow it. */
    void ComponentHovered (ZTComponent* component);

    /** Extensions the module accepts by drag and drop; no host slot adds one. */
    void AddModuleFileExtension (const juce::String& extension) { moduleFileExtensions.addIfNotAlreadyThere (extension); }
    const juce::StringArray& GetModuleFileExtensions() const noexcept { return moduleFileExtensions; }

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
    static constexpr int statusStripHeight = 16;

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

    /** A yes/no answer, handed to DialogResult as Yes or No. */
    void DialogAnswered (const juce::String& dialogId, bool affirmative, const juce::String& valueText);

    /** The entry of a text dialog, handed to DialogResult as OK or Cancel. */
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
    void paint (juce::Graphics&) override;
    void visibilityChanged() override                            { UpdateShowingState(); }
    void parentHierarchyChanged() override                       { UpdateShowingState(); }

    /** Only the first window of the process to paint raises the first-paint work. */
    static void ResetFirstPaintForTests() noexcept;

private:
    void handleAsyncUpdate() override;
    void autoScrollStep();
    juce::Component* windowToResize() const;
    juce::AudioProcessorEditor* activeEditor() const;
    void resizeWindowTo (int width, int height);
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool askingToSave() const;
    void askToSave (const juce::String& dialogId, const juce::var& value);
    void showWarning (const juce::String& dialogId, const juce::String& title, const juce::String& text);
    /** Tells the user a dropped archive was refused, with the archive named and the reason. */
    void showZipRefused (const juce::String& path, const juce::String& error);
    void askAboutNextDroppedZip();
    void clearDirtyFlag();
    void openCommandLinePreset();
    void restoreLastSession();
    static bool usesUndo();
    void setZoomPercent (int percent);
    void applyMPEMode (bool on, bool tellModule);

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
    bool dirty = false, presetClean = false, layoutContainer = true;
    bool lastSessionUnanswered = false;   // message thread
    std::unique_ptr<juce::Component> noticeWindow;
    juce::ValueTree failedState;
    juce::StringArray moduleFileExtensions;
    juce::String droppedZipPath;
    std::shared_ptr<const juce::MemoryBlock> droppedZipArchive;   // its bytes as checked at the drop

    // Dropped archives wait here to be asked about, one at a time: the next question comes
    // when the one before was answered and its import ended (zipTurnTaken meanwhile).
    struct DroppedZip
    {
        juce::String path, name;
        int presetCount = 0;
        std::shared_ptr<const juce::MemoryBlock> archive;
    };

    std::deque<DroppedZip> droppedZipsWaiting;
    bool zipTurnTaken = false;
    std::function<void()> quitRequest;
    std::function<juce::StringArray()> commandLineSource;
    std::atomic<bool> showingOnScreen { false }, toolbarRefreshPending { false };
    bool showTab = false, usingMPEInPreset = false, zoomByTransform = false, listeningToServices = false;
    int currentTab = 2;
    double zoom = 1.0;
    juce::Point<int> scrollStart, scrollEnd;
    double scrollProgress = 0.0;
    std::unique_ptr<MenuRunner> menuRunner = std::make_unique<ModalMenuRunner>();
    std::unique_ptr<ZTToolTipManager> tooltips = std::make_unique<ZTToolTipManager> (*this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManager)
};
