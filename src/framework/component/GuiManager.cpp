#include "framework/component/GuiManager.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/CableLayer.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "dialogs/SafeDialogManager.h"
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
    container = ownContainer.get();
    addAndMakeVisible (*ownContainer);

    if (auto& makeToolbar = core.GetSeams().createToolbar)
    {
        toolbar = makeToolbar (core);

        if (toolbar != nullptr)
        {
            auto& bar = toolbar->GetToolbarComponent();
            bar.setBounds (0, 0, juce::jmax (getWidth(), ownContainer->getWidth()), toolbarHeight);
            addAndMakeVisible (bar);
            ownContainer->setTopLeftPosition (0, toolbarHeight);
            toolbar->UpdateItemTooltips();
        }
    }
}

void GuiManager::resized()
{
    if (toolbar != nullptr)
        toolbar->GetToolbarComponent().setBounds (0, 0, getWidth(), toolbarHeight);
}

void GuiManager::AddModuleToolbarItem (juce::Component& widget)
{
    if (toolbar != nullptr)
        toolbar->AddModuleItem (&widget);
    else if (shell != nullptr)
        shell->AddModuleToolbarItem (widget);
}

void GuiManager::SetZoom (double factor)
{
    if (shell != nullptr)
        shell->SetZoom (factor);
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
    cancelPendingUpdate();
    tooltips->SetSuspended (true);
    tooltips->DeleteAllTips();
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
    RefreshToolbar();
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
