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
struct CommandEntry
{
    const char* name;
    const char* description;
    const char* category;
    int key;
    bool shift;
};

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

static_assert (std::size (commandTable) == 16);

// The module's value entry that playback preparation also sends: all notes off.
constexpr int midiPanicEvent = 43;

// The module's MPE notifications: the mode, then the settings changed.
constexpr int mpeModeEvent = 44;
constexpr int mpeChangedEvent = 46;

// Only the first window of the process to paint does the first-paint work.
std::atomic<bool> guiManagerFirstPaintDone { false };

bool guiManagerHasPrefs()
{
    return ZTPrefs::GetUserCount() > 0;
}
} // namespace

//==============================================================================
GuiManager::GuiManager (ZTCore& owningCore)
    : core (owningCore)
{
    commandManager.registerAllCommandsForTarget (this);
    SafeDialogManager::Acquire();
    SafeDialogManager::getInstance()->addActionListener (this);
}

GuiManager::~GuiManager()
{
    cancelPendingUpdate();
    stopTimer (scrollTimer);
    stopTimer (autoScrollTimer);
    stopTimer (quitTimer);
    stopTimer (audioRequestTimer);
    noticeWindow.reset();

    if (auto* dialogs = SafeDialogManager::getInstanceWithoutCreating())
        dialogs->removeActionListener (this);

    SafeDialogManager::Release();

    // Widgets deleted with the container must not reach it through this pointer.
    container = nullptr;
    auto dying = std::move (ownContainer);
    dying.reset();

    // Module items host the container's widgets; the toolbar goes after them.
    toolbar.reset();
}

void GuiManager::actionListenerCallback (const juce::String& message)
{
    if (message == Events::showingModalDialog || message == Events::closingModalDialog)
        sendActionMessage (message);
}

void GuiManager::Initialize()
{
    ownContainer = std::make_unique<ZTContainer> (&core);
    ownContainer->setSize (700, 450);
    ownContainer->SetContentBounds ({ 0, 0, 700, 450 });
    container = ownContainer.get();
    addAndMakeVisible (*ownContainer);

    if (auto& makeToolbar = core.GetSeams().createToolbar)
    {
        toolbar = makeToolbar (core);

        if (toolbar != nullptr)
        {
            // Hidden until a module is loaded; its items come with the module.
            auto& bar = toolbar->GetToolbarComponent();
            bar.setBounds (0, 0, juce::jmax (getWidth(), ownContainer->getWidth()), toolbarHeight);
            toolbar->UpdateItemTooltips();
            addChildComponent (bar);
        }
    }

    startTimer (audioRequestTimer, 20);
}

void GuiManager::SetNoticeWindow (std::unique_ptr<juce::Component> strip)
{
    if (noticeWindow != nullptr)
        removeChildComponent (noticeWindow.get());

    noticeWindow = std::move (strip);

    if (noticeWindow != nullptr)
        addChildComponent (*noticeWindow);

    resized();
}

void GuiManager::resized()
{
    const int width = getWidth(), height = getHeight();

    if (width <= 0)
        return;

    auto area = getLocalBounds();
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;
    auto* panel = shell != nullptr ? shell->GetSidePanel() : nullptr;

    if (toolbar != nullptr)
    {
        auto& bar = toolbar->GetToolbarComponent();

        if ((core.GetModule() != nullptr || viewport != nullptr) && bar.isVisible())
        {
            const int barHeight = juce::jmin (toolbarHeight, height);
            bar.setBounds (0, 0, width, barHeight);
            area.removeFromTop (barHeight);
        }
    }

    if (panel != nullptr)
    {
        const int panelWidth = juce::jmin (tabPanelWidth, area.getWidth());
        panel->setBounds (0, area.getY(), panelWidth, area.getHeight());
        area.removeFromLeft (panelWidth);
    }

    if (layoutContainer)
    {
        if (viewport != nullptr)
            viewport->setBounds (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2),
                                 juce::jmax (0, area.getHeight() - 2));
        else if (ownContainer != nullptr)
            ownContainer->setBounds (area);
    }

    if (noticeWindow != nullptr)
    {
        const int stripHeight = juce::jmin (statusStripHeight, height);
        const juce::Rectangle<int> strip (0, height - stripHeight, width, stripHeight);
        const bool moved = noticeWindow->getBounds() != strip;
        noticeWindow->setBounds (strip);
        noticeWindow->toFront (false);

        // A fade that was running towards the old place would end somewhere else.
        if (moved && ownContainer != nullptr && ownContainer->getNumChildComponents() > 0)
            juce::Desktop::getInstance().getAnimator().cancelAnimation (noticeWindow.get(), true);
    }

    if (auto* dialogs = SafeDialogManager::getInstanceWithoutCreating())
        dialogs->SetBackdropSize (width, height);

    if (core.GetModule() != nullptr && zoomByTransform && guiManagerHasPrefs())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        if (ZTComponent::IsStandalone())
        {
            options->windowZoom = GetTransformScale();
        }
        else
        {
            zoom = GetTransformScale();
            options->lastPluginZoom = zoom;
        }
    }
}

void GuiManager::paint (juce::Graphics&)
{
    if (! guiManagerFirstPaintDone.exchange (true))
        RaisePending (firstPaintPending);
}

void GuiManager::ResetFirstPaintForTests() noexcept
{
    guiManagerFirstPaintDone = false;
}

void GuiManager::AddModuleToolbarItem (juce::Component& widget)
{
    if (toolbar != nullptr)
        toolbar->AddModuleItem (&widget);
    else if (shell != nullptr)
        shell->AddModuleToolbarItem (widget);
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
    juce::Logger::writeToLog ("GuiManager::OnShutDown() ENTER");
    cancelPendingUpdate();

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

    if (! dirty)
    {
        dirty = true;
        RefreshToolbar();
    }
}

void GuiManager::MarkPresetClean()
{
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

        if (held ? ! options->showTooltipsOnMouseDown : ! options->showTooltipsWhenAdjustingAControl)
            return;
    }

    tooltips->ShowValueTip (component, held, hover);
}

void GuiManager::SetTooltipDelay (int milliseconds)
{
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
    if (toolbar != nullptr)
        return toolbar->GetToolbarComponent().isVisible();

    return shell != nullptr && shell->HasToolbar();
}

bool GuiManager::IsTabPanelShowing() const
{
    return shell != nullptr && shell->GetCurrentTab() != 2;
}

int GuiManager::GetDefaultWidth() const
{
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
    return height > 0 ? (double) GetDefaultWidth() / (double) height : 1.0;
}

//==============================================================================
std::map<juce::String, AutoParameter*> GuiManager::DetachAutoParameters()
{
    std::map<juce::String, AutoParameter*> detached;

    if (ownContainer == nullptr)
        return detached;

    for (auto& ref : ownContainer->GetRegisteredComponents())
    {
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

void GuiManager::DialogAnswered (const juce::String& dialogId, bool affirmative, const juce::String& valueText)
{
    if (dialogId == "unlearnall")
    {
        if (affirmative)
        {
            if (auto* mapping = core.GetControlMapping())
            {
                // Every removal of the unlearning is undone together, as one step.
                undoManager.beginNewTransaction (TRANS ("Unlearn MIDI"));
                mapping->UnlearnAll();
            }
        }
    }
    else if (dialogId == "ModuleQuestion")
    {
        if (auto* m = core.GetModule())
        {
            // The module reads the tag as zero-terminated UTF-8 during the call only.
            juce::MemoryBlock tag (valueText.toRawUTF8(), valueText.getNumBytesAsUTF8() + 1);
            m->SendEvent (moduleQuestionEvent, affirmative ? 1.0 : 0.0, tag.getData());
        }
    }
}

void GuiManager::TextEntered (const juce::String& dialogId, bool confirmed, const juce::String& text)
{
    if (! confirmed || dialogId != "ModuleText")
        return;

    if (auto* m = core.GetModule())
    {
        juce::MemoryBlock entry (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        m->SendEvent (moduleTextEvent, 0.0, entry.getData());
    }
}

//==============================================================================
bool GuiManager::usesUndo()
{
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

    if ((id == undo || id == redo) && ! usesUndo())
        return;

    const auto& entry = commandTable[id - newPreset];
    result.setInfo (TRANS (entry.name), TRANS (entry.description), entry.category, 0);

    bool enabled = true;

    if (id == savePreset)
        enabled = dirty;
    else if (id == savePresetWithId)
        enabled = dirty && presets != nullptr && presets->GetCurrentPreset().presetID.isNotEmpty();
    else if (id == undo)
        enabled = undoManager.canUndo();
    else if (id == redo)
        enabled = undoManager.canRedo();

    result.setActive (enabled);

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

    if (id < newPreset || id > midiPanic)
        return false;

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
            {
                const auto current = presets->GetCurrentPreset();

                if (current.location.isNotEmpty())
                    presets->SavePreset (current, true, true);
                else
                    presets->ShowSaveDialog();
            }
            break;

        case undo:    if (usesUndo()) undoManager.undo(); break;
        case redo:    if (usesUndo()) undoManager.redo(); break;

        case showMidiMapping:
        case showMPEMapping:
            if (shell != nullptr)
            {
                const int tab = id == showMidiMapping ? 0 : 1;
                shell->ShowTabWindow (shell->GetCurrentTab() != tab, tab, true);
            }
            break;

        case zoomToDefault: setZoomPercent (100); break;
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
    flag = true;
    triggerAsyncUpdate();
}

void GuiManager::UpdateShowingState()
{
    showingOnScreen = isShowing();
}

void GuiManager::RequestQuit()
{
    if (quitRequest)
        quitRequest();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void GuiManager::HandleProgramChange (int program, bool deferred)
{
    if (deferred)
    {
        RequestProgramChange (program);
        triggerAsyncUpdate();
        return;
    }

    if (presets != nullptr)
        presets->LoadProgram (program);
}

void GuiManager::ServePending()
{
    const bool moduleLoaded = core.GetModule() != nullptr;

    if (toolbarRefreshPending.exchange (false))
        RefreshToolbar();

    if (firstPaintPending.exchange (false))
    {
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

    if (newCommandLinePending.exchange (false) && moduleLoaded && ZTComponent::IsStandalone())
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
        {
            const auto arguments = app->getCommandLineParameterArray();

            if (! arguments.isEmpty())
            {
                const auto path = arguments[0].removeCharacters ("\"");

                if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() && presets != nullptr)
                    presets->LoadPresetFile (juce::File (path));
            }
        }
    }

    // Exchanged before serving: a change that arrives meanwhile raises the flag again.
    if (programChangePending.exchange (false, std::memory_order_acquire))
        HandleProgramChange (pendingProgramIndex.load (std::memory_order_relaxed), false);

    if (midiActivityPending.exchange (false, std::memory_order_acquire) && toolbar != nullptr)
        toolbar->FlashMidiActivity();

    if (moduleLoaded && loadLastSessionPending.exchange (false) && guiManagerHasPrefs())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();
        const auto path = options->lastPresetLoadedForStandalone;

        if (path.isNotEmpty())
        {
            const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

            if (file.existsAsFile() && presets != nullptr)
            {
                presets->LoadPresetFile (file);

                // The last session's own modified sound comes back modified.
                const auto lastSession = ZTInternet::getInstance()->GetCatalog().GetCacheFolder().getChildFile ("LastSession.preset");

                if (file == lastSession)
                {
                    presetClean = false;
                    dirty = true;
                }

                RefreshToolbar();
            }
            else
            {
                options->lastPresetLoadedForStandalone.clear();
                presetClean = false;

                if (std::exchange (dirty, false))
                    RefreshToolbar();
            }
        }
    }

    // After the last session: a kept state wins over the last session's preset.
    if (applyFailedStatePending.exchange (false))
    {
        juce::Logger::writeToLog ("Loading Failed Plugin State");

        if (shell != nullptr && failedState.isValid())
            shell->ApplyPluginState (failedState);

        failedState = {};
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
            UpdateShowingState();

            if (programChangePending.load (std::memory_order_relaxed) || midiActivityPending.load (std::memory_order_relaxed))
                triggerAsyncUpdate();
            break;

        default: break;
    }
}

//==============================================================================
juce::AudioProcessorEditor* GuiManager::activeEditor() const
{
    auto* processor = core.GetProcessor();
    return processor != nullptr ? processor->GetAudioProcessor().getActiveEditor() : nullptr;
}

juce::Component* GuiManager::windowToResize() const
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;

    return findParentComponentOfClass<juce::DocumentWindow>();
}

void GuiManager::resizeWindowTo (int width, int height)
{
    auto* editor = activeEditor();

    if (editor == nullptr)
        return;

    // The old ratio would bend the new size; the window's own ratio returns once it is set.
    if (auto* constrainer = editor->getConstrainer())
        constrainer->setFixedAspectRatio (0.0);

    if (auto* target = windowToResize())
        target->setBounds (target->getX(), target->getY(), width, height);

    if (core.GetModule() != nullptr)
        if (auto* constrainer = editor->getConstrainer())
            constrainer->setFixedAspectRatio (juce::jmax (0.0, GetAspectRatio()));
}

juce::Point<int> GuiManager::GetZoomedSize (double factor) const
{
    const auto content = ownContainer != nullptr ? ownContainer->GetContentBounds() : juce::Rectangle<int>();
    const double width = content.getWidth() + (IsTabPanelShowing() ? tabPanelWidth : 0);
    const double height = content.getHeight();

    if (factor >= 0.99 && factor <= 1.01)
        return { (int) width, (int) height + toolbarHeight };

    const bool barIsChild = toolbar != nullptr && toolbar->GetToolbarComponent().getParentComponent() == this;
    const double ratio = width / (height + (barIsChild ? toolbarHeight : 0));
    const double zoomedWidth = width * factor;
    const double zoomedHeight = ratio > 0.0 ? zoomedWidth / ratio : 0.0;
    return { (int) (zoomedWidth + 0.5), (int) (zoomedHeight + 0.5) };
}

void GuiManager::SetZoom (double factor, bool remember)
{
    const bool standalone = ZTComponent::IsStandalone();

    if (standalone && guiManagerHasPrefs())
        ZTPrefs::GetInterfaceOptions()->windowZoom = factor;

    juce::Logger::writeToLog ("GuiManager::SetZoom(" + juce::String (factor) + "," + (remember ? "true" : "false") + ")");
    const auto size = GetZoomedSize (factor);
    juce::Logger::writeToLog ("GuiManager::SetZoom updated zoom size = " + juce::String (factor));

    resizeWindowTo (size.x, size.y);

    if (remember && ! standalone && guiManagerHasPrefs())
        ZTPrefs::GetInterfaceOptions()->lastPluginZoom = factor;

    juce::Logger::writeToLog ("GuiManager::SetZoom() Exit");

    if (shell != nullptr)
        shell->SetZoom (factor);
}

void GuiManager::SetModuleSize (int width, int height, double scale)
{
    if (ownContainer == nullptr || ! (scale > 0.0))
        return;

    ownContainer->SetContentBounds ({ 0, 0, width, height });
    const int sidePanel = IsTabPanelShowing() ? tabPanelWidth : 0;
    resizeWindowTo (juce::roundToInt ((width + sidePanel) * scale), juce::roundToInt ((height + toolbarHeight) * scale));

    if (! ZTComponent::IsStandalone() && guiManagerHasPrefs())
        ZTPrefs::GetInterfaceOptions()->lastPluginZoom = scale;
}

void GuiManager::SetContainerSize (int width, int height)
{
    if (ownContainer == nullptr)
        return;

    const int dw = width - ownContainer->getWidth();
    const int dh = height - ownContainer->getHeight();
    ownContainer->setSize (width, height);
    ownContainer->SetContentBounds ({ 0, 0, width, height });
    setSize (getWidth() + dw, getHeight() + dh);

    if (auto* editor = activeEditor())
        editor->setSize (editor->getWidth() + dw, editor->getHeight() + dh);
}

//==============================================================================
void GuiManager::OnModuleLoaded()
{
    if (toolbar != nullptr)
        toolbar->GetToolbarComponent().setVisible (true);

    SetMPEMode (guiManagerHasPrefs() && ZTPrefs::GetInterfaceOptions()->mpeMode);

    const bool standalone = ZTComponent::IsStandalone();

    if (standalone)
        RaisePending (newCommandLinePending);

    if (failedState.isValid())
        RaisePending (applyFailedStatePending);

    if (! standalone)
        RaisePending (hostStartPending);

    if (shell != nullptr)
        shell->ModuleLoaded();

    resized();
}

void GuiManager::AttachToEditor (juce::Component& editor, juce::ActionListener* listener)
{
    setVisible (true);
    editor.addChildComponent (this);

    if (listener != nullptr)
    {
        addActionListener (listener);

        if (ownContainer != nullptr)
            ownContainer->addActionListener (listener);
    }
}

void GuiManager::DetachFromEditor (juce::Component& editor, juce::ActionListener* listener)
{
    if (listener != nullptr)
    {
        removeActionListener (listener);

        if (ownContainer != nullptr)
            ownContainer->removeActionListener (listener);
    }

    if (getParentComponent() == &editor)
        editor.removeChildComponent (this);
}

void GuiManager::UnloadPlugin()
{
    juce::Logger::writeToLog ("GuiManager::Unload Plugin enter");

    if (auto* dialogs = SafeDialogManager::getInstanceWithoutCreating())
        dialogs->CloseAll();

    if (shell != nullptr)
    {
        shell->NewPreset (true);
        shell->UnloadModule();
    }

    if (toolbar != nullptr)
    {
        toolbar->RemoveModuleItems();
        toolbar->GetToolbarComponent().setVisible (false);
    }

    ShowTabWindow (false, 2, true);
    resized();
    juce::Logger::writeToLog ("GuiManager::Unload Plugin exit");
}

//==============================================================================
void GuiManager::ShowTabWindow (bool show, int tab, bool broadcast)
{
    if (shell != nullptr)
        shell->ShowTabWindow (show, tab, broadcast);

    showTab = show;
    currentTab = tab;
}

int GuiManager::GetCurrentTab() const
{
    return shell != nullptr ? shell->GetCurrentTab() : 2;
}

bool GuiManager::IsTabWindowShowing() const
{
    return IsTabPanelShowing();
}

void GuiManager::SetMPEMode (bool on)
{
    juce::Logger::writeToLog (juce::String ("MPE Mode = ") + (on ? "true" : "false"));
    usingMPEInPreset = on;

    if (shell != nullptr)
        shell->SetMPEMode (on);

    if (ownContainer != nullptr)
    {
        if (auto* m = core.GetModule())
        {
            m->SendEvent (mpeModeEvent, on ? 1.0 : 0.0, nullptr);
            m->SendEvent (mpeChangedEvent, 0.0, nullptr);
        }

        ownContainer->RepaintAll();
    }
}

void GuiManager::ScrollViewportTo (int x, int y, bool animate)
{
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;

    if (viewport == nullptr)
        return;

    if (! animate)
    {
        stopTimer (scrollTimer);
        viewport->setViewPosition (x, y);
        return;
    }

    // A new target restarts the animation from wherever the view is now.
    scrollStart = viewport->getViewPosition();
    scrollEnd = { x, y };
    scrollProgress = 0.0;
    startTimer (scrollTimer, 15);
}

void GuiManager::AnimateScrollStep()
{
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;

    if (viewport == nullptr)
    {
        stopTimer (scrollTimer);
        return;
    }

    scrollProgress += 0.1;

    if (scrollProgress >= 0.95)
        scrollProgress = 1.0;

    const auto progress = (float) scrollProgress;
    const int dx = (int) ((float) (scrollEnd.x - scrollStart.x) * progress);
    const int dy = (int) ((float) (scrollEnd.y - scrollStart.y) * progress);
    viewport->setViewPosition (scrollStart.x + dx, scrollStart.y + dy);

    if (scrollProgress >= 1.0)
        stopTimer (scrollTimer);
}

void GuiManager::StartAutoScroll (bool on)
{
    if (shell == nullptr || shell->GetViewport() == nullptr)
        return;

    auto& desktop = juce::Desktop::getInstance();

    if (on)
    {
        desktop.beginDragAutoRepeat (50);
        startTimer (autoScrollTimer, 50);
    }
    else
    {
        desktop.beginDragAutoRepeat (0);
        stopTimer (autoScrollTimer);
    }
}

void GuiManager::autoScrollStep()
{
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;

    if (viewport == nullptr)
        return;

    bool held = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        held = held || source.isDragging();

    // Measured against the view itself, so its border zones are its own edges.
    if (held)
    {
        const auto mouse = viewport->getMouseXYRelative();
        viewport->autoScroll (mouse.x, mouse.y, 30, 40);
    }
}

void GuiManager::ComponentHovered (ZTComponent* component)
{
    if (guiManagerHasPrefs())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        if (! options->showTooltipsOnMouseDown && ! options->showTooltipsWhenAdjustingAControl)
            return;
    }

    tooltips->ComponentHovered (component);
}
