/*
 * Manages an instance's window: its container and toolbar, its command keys, the preset's changed
 * state and the work that other code asks it to do later. Initialize builds the container and
 * toolbar after construction, and the destructor takes them down in a fixed order. Requests arrive
 * as atomic flags, which ServePending takes on the message thread. It is reached by an async
 * update, raised directly through RaisePending or by a polling timer that looks for program
 * changes and MIDI activity. The shell, preset service and toolbar are optional, so calls that
 * need one do nothing without it.
 */
#include "framework/component/GuiManager.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/CableLayer.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "catalog/Catalog.h"
#include "dialogs/SafeDialogManager.h"
#include "store/ZTInternet.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "ui/ZTComponentInterface.h"

namespace
{
// One row of the command table. The key is combined with the platform's command modifier in
// getCommandInfo, so only shift is stated here.
struct CommandEntry
{
    const char* name;
    const char* description;
    const char* category;
    int key;
    bool shift;
};

// The position is the link to the command: row i describes id newPreset + i. A row inserted or
// moved here without the same change to the ids gives every command after it the wrong name and
// key.
const CommandEntry commandTable[] = {
    { "New Preset", "Create a blank preset", "Presets", 'N', false },
    { "New Preset", "Create a blank preset", "Presets", 'N', true },
    { "Save Preset", "Save the current preset", "Presets", 'S', false },
    { "Save Preset", "Save the current preset", "Presets", 'S', true },
    { "Undo", "Undo the last operation", "Application", 'Z', false },
   #if JUCE_MAC
    { "Redo", "Redo the last undone operation", "Application", 'Z', true },
   #else
    { "Redo", "Redo the last undone operation", "Application", 'Y', false },
   #endif
    { "Show/Hide MIDI Mapping", "Show/Hide MIDI Mapping.", "Application", '2', false },
    { "Show/Hide MPE Mapping", "Show/Hide MPE Mapping", "Application", '1', false },
    { "Zoom to 100%", "Zoom To default of 100%.", "Application", '0', false },
    { "Zoom In", "Zoom in.", "Application", '=', false },
    { "Zoom Out", "Zoom out.", "Application", '-', false },
    { "Next Preset", "Move to next preset.", "Presets", juce::KeyPress::rightKey, false },
    { "Previous Preset", "Move to the previous preset.", "Presets", juce::KeyPress::leftKey, false },
    { "Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", "Application", 'K', false },
    { "Show/Hide Cables", "Show/Hide all cables.", "Application", 'D', false },
    { "MIDI Panic!", "MIDI Panic!", "Application", 'M', false },
};

// Guards the number of rows only; their order has to be kept in step with the command ids by hand.
static_assert (std::size (commandTable) == 16);

// The module's value entry that playback preparation also sends: all notes off.
constexpr int midiPanicEvent = 43;

bool guiManagerHasPrefs()
{
    return ZTPrefs::GetUserCount() > 0;
}

// The standalone application announces a new command line on its own broadcaster; the component
// library cannot name the application's class, only the broadcaster it is.
juce::ActionBroadcaster* guiManagerStandaloneBroadcaster()
{
    if (! ZTComponent::IsStandalone())
        return nullptr;

    // Null when there is no application object or when it is not a broadcaster, so callers test
    // the result.
    return dynamic_cast<juce::ActionBroadcaster*> (juce::JUCEApplicationBase::getInstance());
}
} // namespace

//==============================================================================
GuiManager::GuiManager (ZTCore& owningCore)
    : core (owningCore)
{
    // Registration calls getAllCommands and getCommandInfo at once, so the members those read must
    // be initialised by now. It also sets the default keys.
    commandManager.registerAllCommandsForTarget (this);
    undoManager.addChangeListener (this);
    // Taken before getInstance and given back by the Release in the destructor; the two must stay
    // paired.
    SafeDialogManager::Acquire();
    SafeDialogManager::getInstance()->addActionListener (this);

    if (auto* app = guiManagerStandaloneBroadcaster())
        app->addActionListener (this);
}

GuiManager::~GuiManager()
{
    // Callbacks are cut off first, so neither an async update nor a timer can reach members that
    // are being taken down below.
    cancelPendingUpdate();
    removeKeyListener (commandManager.getKeyMappings());
    undoManager.removeChangeListener (this);
    stopTimer (scrollTimer);
    stopTimer (autoScrollTimer);
    stopTimer (quitTimer);
    stopTimer (audioRequestTimer);
    noticeWindow.reset();
    ListenToServices (false);

    if (auto* app = guiManagerStandaloneBroadcaster())
        app->removeActionListener (this);

    // Asks for an existing instance only, so that tearing down never creates a dialog manager just
    // to leave it.
    if (auto* dialogs = SafeDialogManager::getInstanceWithoutCreating())
        dialogs->removeActionListener (this);

    SafeDialogManager::Release();

    // Widgets deleted with the container must not reach it through this pointer.
    container = nullptr;
    // Moved into a local before deletion: a call that comes back here while the widgets go finds
    // ownContainer null and returns early, as DetachAutoParameters does.
    auto dying = std::move (ownContainer);
    dying.reset();

    // Module items host the container's widgets; the toolbar goes after them.
    toolbar.reset();
}

void GuiManager::Initialize()
{
    // These content bounds feed GetDefaultWidth and GetDefaultHeight. With no toolbar or tab panel
    // showing, 700 by 450 gives an aspect ratio of about 1.56.
    ownContainer = std::make_unique<ZTContainer> (&core);
    ownContainer->setSize (700, 450);
    ownContainer->SetContentBounds ({ 0, 0, 700, 450 });
    container = ownContainer.get();
    addAndMakeVisible (*ownContainer);

    if (auto& makeToolbar = core.GetSeams().createToolbar)
    {
        // The factory may itself be empty or may return null; either way the window runs without a
        // toolbar of its own.
        toolbar = makeToolbar (core);

        if (toolbar != nullptr)
        {
            // Hidden until a module is loaded; its items come with the module.
            auto& bar = toolbar->GetToolbarComponent();
            // The window may not have been sized yet, and a width of 0 would leave the bar empty,
            // so the container's width is the minimum.
            bar.setBounds (0, 0, juce::jmax (getWidth(), ownContainer->getWidth()), toolbarHeight);
            toolbar->UpdateItemTooltips();
            addChildComponent (bar);
        }
    }

    // The window's command keys: every key that reaches the window is matched against them.
    commandManager.setFirstCommandTarget (this);
    addKeyListener (commandManager.getKeyMappings());

    startTimer (audioRequestTimer, audioRequestMs);
}

void GuiManager::AddModuleToolbarItem (juce::Component& widget)
{
    // The window's own toolbar takes the widget when there is one. The shell is asked only
    // otherwise, and with neither the widget is not placed.
    if (toolbar != nullptr)
        toolbar->AddModuleItem (&widget);
    else if (shell != nullptr)
        shell->AddModuleToolbarItem (widget);
}

void GuiManager::SetPresetService (PresetService* service)
{
    // Null is accepted: each use of the pointer tests it first.
    presets = service;

    if (toolbar != nullptr)
        toolbar->RefreshItems();
}

void GuiManager::RefreshToolbar()
{
    if (toolbar != nullptr)
        toolbar->RefreshItems();

    if (shell != nullptr)
        shell->RefreshToolbar();
}

void GuiManager::OnShutDown()
{
    // Quiets the window while the object itself lives on. With the request timer stopped, program
    // changes and MIDI activity are no longer polled for.
    juce::Logger::writeToLog ("GuiManager::OnShutDown() ENTER");
    cancelPendingUpdate();
    ListenToServices (false);

    for (int id : { (int) scrollTimer, (int) autoScrollTimer, (int) quitTimer, (int) audioRequestTimer })
        stopTimer (id);

    showingOnScreen = false;
    tooltips->SetSuspended (true);
    tooltips->DeleteAllTips();
    juce::Logger::writeToLog ("GuiManager::OnShutDown() EXIT");
}

//==============================================================================
void GuiManager::MarkDirty()
{
    presetClean = false;

    // The toolbar is refreshed only on the step from clean to changed, so a run of edits does not
    // rebuild it each time.
    if (! dirty)
    {
        dirty = true;
        RefreshToolbar();
    }
}

void GuiManager::MarkPresetClean()
{
    ignoreNextUndoChange = false;

    // The request is used up by reading it: the first preset change after it leaves both flags as
    // they were, and the next one clears the changed state as usual.
    if (std::exchange (keepDirtyOnPresetChange, false))
        return;

    presetClean = true;
    dirty = false;
}

void GuiManager::handleAsyncUpdate()
{
    ServePending();
}

//==============================================================================
void GuiManager::ShowControlTooltip (ZTComponent* component, bool held, bool hover)
{
    if (component == nullptr)
        return;

    if (ZTPrefs::GetUserCount() > 0)
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        // A held mouse button is governed by one option and every other case, hovering included,
        // by the second. Without a preferences user there is nothing to ask and the tip is shown.
        if (held ? ! options->showTooltipsOnMouseDown : ! options->showTooltipsWhenAdjustingAControl)
            return;
    }

    tooltips->ShowValueTip (component, held, hover);
}

void GuiManager::SetTooltipDelay (int milliseconds)
{
    // The preference is written only when preferences exist; the running tooltips take the delay
    // in both cases.
    if (ZTPrefs::GetUserCount() > 0)
        ZTPrefs::GetInterfaceOptions()->tooltipDelayMils = milliseconds;

    tooltips->SetHoverDelay (milliseconds);
}

double GuiManager::GetTransformScale() const
{
    return GetComponentTransformScale (this);
}

bool GuiManager::IsToolbarShowing() const
{
    // The shell's toolbar counts only when the window has none of its own, even if that one is
    // hidden.
    if (toolbar != nullptr)
        return toolbar->GetToolbarComponent().isVisible();

    return shell != nullptr && shell->HasToolbar();
}

bool GuiManager::IsTabPanelShowing() const
{
    // Tab 2 means that no panel is open; the MIDI and MPE mapping panels are tabs 0 and 1.
    return shell != nullptr && shell->GetCurrentTab() != 2;
}

int GuiManager::GetDefaultWidth() const
{
    // The size at a scale of 1: the content's width, or 0 before Initialize, plus the tab panel
    // while it shows.
    const int width = ownContainer != nullptr ? ownContainer->GetContentBounds().getWidth() : 0;
    return width + (IsTabPanelShowing() ? tabPanelWidth : 0);
}

int GuiManager::GetDefaultHeight() const
{
    const int height = ownContainer != nullptr ? ownContainer->GetContentBounds().getHeight() : 0;
    return height + (IsToolbarShowing() ? toolbarHeight : 0);
}

double GuiManager::GetAspectRatio() const
{
    const int height = GetDefaultHeight();
    // A height of 0 occurs before the container exists; 1.0 then avoids a division by zero.
    return height > 0 ? (double) GetDefaultWidth() / (double) height : 1.0;
}

//==============================================================================
std::map<juce::String, AutoParameter*> GuiManager::DetachAutoParameters()
{
    // Keyed by widget name, which is how ReattachAutoParameters finds the widgets again. Names
    // must therefore be unique: a second widget of the same name replaces the first one's entry.
    std::map<juce::String, AutoParameter*> detached;

    if (ownContainer == nullptr)
        return detached;

    for (auto& ref : ownContainer->GetRegisteredComponents())
    {
        // The list holds weak references, so a widget that has gone leaves a null entry to skip.
        auto* c = ref.get();

        if (c == nullptr || c->GetHostParameter() == nullptr)
            continue;

        // The widget lets go first, so detaching cannot delete the parameter it held.
        auto* parameter = c->TakeHostParameter();
        parameter->AttachControl (nullptr);
        detached[c->GetName()] = parameter;
    }

    return detached;
}

void GuiManager::ReattachAutoParameters (const std::map<juce::String, AutoParameter*>& parameters)
{
    if (ownContainer == nullptr)
        return;

    // A parameter whose name has no widget in the container stays unbound. One that finds its
    // widget takes that widget's value.
    for (auto& [name, parameter] : parameters)
        if (auto* c = ownContainer->FindComponentByName (name))
            parameter->AttachControl (c);
}

//==============================================================================
void GuiManager::ShowMessageDialog (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                                    int kind, bool question, const juce::String& valueText, bool doNotShowAgain,
                                    const juce::String& buttonText)
{
    if (shell != nullptr)
        shell->ShowMessageDialog (dialogId, title, text, kind, question, valueText, doNotShowAgain, buttonText);
}

void GuiManager::ShowTextInputDialog (const juce::String& dialogId, int kind, const juce::String& text1,
                                      const juce::String& text2, const juce::String& text3, const juce::String& tag)
{
    if (shell != nullptr)
        shell->ShowTextInputDialog (dialogId, kind, text1, text2, text3, tag);
}

//==============================================================================
bool GuiManager::usesUndo()
{
    // Undo is on unless preferences exist and the product switches it off.
    return ZTPrefs::GetUserCount() < 1 || ZTPrefs::getInstance()->GetFrameworkSwitches().HasUndo;
}

void GuiManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (int id = newPreset; id <= midiPanic; ++id)
        commands.add (id);
}

void GuiManager::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    if (id < newPreset || id > midiPanic)
        return;

    // Leaves the command without a name or key, so its shortcut does nothing in a product without
    // undo.
    if ((id == undo || id == redo) && ! usesUndo())
        return;

    const auto& entry = commandTable[id - newPreset];
    result.setInfo (TRANS (entry.name), TRANS (entry.description), entry.category, 0);

    bool enabled = true;

    // Plain saving needs unsaved changes; the second save command also needs a current preset that
    // has an id. Commands not named here are always active.
    if (id == savePreset)
        enabled = dirty;
    else if (id == savePresetWithId)
        enabled = dirty && presets != nullptr && presets->GetCurrentPreset().presetID.isNotEmpty();
    else if (id == undo)
        enabled = undoManager.canUndo();
    else if (id == redo)
        enabled = undoManager.canRedo();

    result.setActive (enabled);

    // Return to 100% is the one command on a bare key: 0 alone triggers it, while zooming in needs
    // the command modifier with =.
    int modifiers = id == zoomToDefault ? 0 : juce::ModifierKeys::commandModifier;

    if (entry.shift)
        modifiers |= juce::ModifierKeys::shiftModifier;

    result.addDefaultKeypress (entry.key, modifiers);
}

void GuiManager::setZoomPercent (int percent)
{
    SetZoom (percent / 100.0);
}

bool GuiManager::perform (const InvocationInfo& info)
{
    const int id = info.commandID;

    // False tells the command manager that this target did not handle the id.
    if (id < newPreset || id > midiPanic)
        return false;

    // Adding 0.5 rounds to the nearest whole percent, so a scale that comes back as 1.0999 is 110
    // and not 109. Without it, repeated steps would drift downwards.
    const int scalePercent = (int) (GetTransformScale() * 100.0 + 0.5);

    switch (id)
    {
        case newPreset:
        case newPresetWithoutAsking:
            if (shell != nullptr)
                shell->NewPreset (id == newPresetWithoutAsking);
            break;

        case savePreset:
        case savePresetWithId:
            if (presets != nullptr)
                presets->SaveCurrentPreset();
            break;

        // Tested again here, because a command can be invoked by id without its key.
        case undo:    if (usesUndo()) undoManager.undo(); break;
        case redo:    if (usesUndo()) undoManager.redo(); break;

        case showMidiMapping:
        case showMPEMapping:
            if (shell != nullptr)
            {
                // Works as a toggle: asking for the tab that is already current passes false and
                // closes it, and any other tab opens or replaces it.
                const int tab = id == showMidiMapping ? 0 : 1;
                shell->ShowTabWindow (shell->GetCurrentTab() != tab, tab, true);
            }
            break;

        case zoomToDefault: setZoomPercent (100); break;
        // Steps of 10 points that stop at the limits: 145 goes to 150 and not 155, and zooming out
        // from 55 gives 50.
        case zoomIn:        setZoomPercent (juce::jmin (150, scalePercent + 10)); break;
        case zoomOut:       setZoomPercent (juce::jmax (50, scalePercent - 10)); break;

        case nextPreset:
        case previousPreset:
            if (presets != nullptr)
                presets->LoadAdjacentPreset (id == nextPreset ? 1 : -1);
            break;

        case showComputerKeyboard:
            if (shell != nullptr)
                shell->ShowComputerKeyboard (! shell->IsComputerKeyboardShowing());
            break;

        case showCables:
        {
            auto* cables = core.GetCableMgr();

            // An instance may have no cable layer; the command then counts as not handled.
            if (cables == nullptr)
                return false;

            cables->SetShowCables (! cables->IsShowingCables());
            RefreshToolbar();
            break;
        }

        case midiPanic:
            if (auto* m = core.GetModule())
                m->SendEvent (midiPanicEvent, 0.0, nullptr);
            break;

        default: break;
    }

    return true;
}

//==============================================================================
void GuiManager::RaisePending (std::atomic<bool>& flag)
{
    // The flag goes up before the update is triggered, so the handler cannot run and miss it.
    // Triggering posts a message, which an audio thread should avoid; audioRequestTimer polls for
    // requests from there.
    flag = true;
    triggerAsyncUpdate();
}

void GuiManager::UpdateShowingState()
{
    showingOnScreen = isShowing();
}

void GuiManager::RequestQuit()
{
    // A handler set by the owner comes before the application's own quit.
    if (quitRequest)
        quitRequest();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void GuiManager::ServePending()
{
    // Read once for the whole pass, so a module that one of the steps below loads is seen by these
    // tests only in the next pass.
    const bool moduleLoaded = core.GetModule() != nullptr;

    if (toolbarRefreshPending.exchange (false))
        RefreshToolbar();

    if (firstPaintPending.exchange (false))
    {
        // Notifications that came before the window was on screen.
        ShowNotifications();

        // The window's command keys work at once.
        if (isShowing())
            grabKeyboardFocus();
    }

    if (delayedZoomPending.exchange (false))
    {
        juce::Logger::writeToLog ("Doing delayed zoom of " + juce::String (zoom));
        ShowTabWindow (showTab, currentTab, true);
        SetZoom (zoom, false);
    }

    // The flag is taken before the module is tested, so a request that finds no module is dropped
    // rather than kept.
    if (newCommandLinePending.exchange (false) && moduleLoaded && ZTComponent::IsStandalone())
        openCommandLinePreset();

    // Exchanged before serving: a change that arrives meanwhile raises the flag again.
    if (programChangePending.exchange (false, std::memory_order_acquire))
        HandleProgramChange (pendingProgramIndex.load (std::memory_order_relaxed), false);

    // The exchange comes first, so the flag is cleared even when there is no toolbar to flash.
    if (midiActivityPending.exchange (false, std::memory_order_acquire) && toolbar != nullptr)
        toolbar->FlashMidiActivity();

    // The module is tested before the exchange, so the request stays raised until one is loaded.
    // The two controller file steps at the end wait in the same way.
    if (moduleLoaded && loadLastSessionPending.exchange (false) && guiManagerHasPrefs())
        restoreLastSession();

    // After the last session: a kept state wins over the last session's preset.
    if (applyFailedStatePending.exchange (false))
    {
        juce::Logger::writeToLog ("Loading Failed Plugin State");

        // Taken out before it is applied: a state that still finds no module is kept again
        // instead of being lost.
        const auto kept = std::exchange (failedState, {});

        // An invalid tree means that no state was kept, and there is nothing to apply.
        if (shell != nullptr && kept.isValid())
            shell->ApplyPluginState (kept);
    }

    if (moduleLoaded && standaloneStartPending.exchange (false) && shell != nullptr)
        shell->LoadControllersFile (true);

    if (moduleLoaded && hostStartPending.exchange (false) && shell != nullptr)
        shell->LoadControllersFile (false);
}

void GuiManager::timerCallback (int timerId)
{
    switch (timerId)
    {
        case scrollTimer:     AnimateScrollStep(); break;
        case autoScrollTimer: autoScrollStep(); break;

        case quitTimer:
            // Not stopped: it asks again until the application has gone.
            juce::Logger::writeToLog ("Quitting After getting Delayed Timer");
            RequestQuit();
            break;

        case audioRequestTimer:
        {
            UpdateShowingState();
            // Only a look, hence the relaxed order: the flags stay raised, and the acquiring
            // exchange in ServePending is what takes them and makes the program index written
            // before them visible.
            const bool requested = programChangePending.load (std::memory_order_relaxed)
                                || midiActivityPending.load (std::memory_order_relaxed);

            if (requested)
                triggerAsyncUpdate();

            // The pace sets the next interval from whether this tick found a request. The timer is
            // restarted only when the interval differs, since each start begins the countdown
            // anew.
            if (const auto interval = audioRequestPace.After (requested); getTimerInterval (audioRequestTimer) != interval)
                startTimer (audioRequestTimer, interval);
            break;
        }

        default: break;
    }
}
