/*
 * Owns the parts around one plug-in window and carries out the window's requests on them: message
 * dialogs, the scrolling view, the side panel, the on-screen keyboard, the preference panel and
 * the update events. Most calls go on to the window through gui(), to the processor, or to events.
 * The parts refer to one another, so the constructor builds them in order of need and the
 * destructor takes them down in a set order. The processor may be null, and the methods that call
 * it test for that. The side panel, view and keyboard are made only on request.
 */
#include "framework/plugin/PluginWindowShell.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/midi/MTK.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/plugin/GuiManagerViewport.h"
#include "framework/plugin/MessageBoxRunner.h"
#include "framework/plugin/SoftwareUpdater.h"
#include "framework/plugin/WindowEvents.h"
#include "framework/plugin/TabbedPanel.h"
#include "framework/plugin/ZTPreferencePanel.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "ui/ZTLookAndFeel.h"

namespace pluginwindowshell
{
// The live windows of the process share one look and feel; the last to go deletes it when the
// windows made it.
int liveShells = 0;
bool lookMadeByShells = false;
} // namespace pluginwindowshell

/** The Account page's view of the window's software updater. */
class PluginWindowShellUpdaterLink : public AccountUpdateLink
{
public:
    explicit PluginWindowShellUpdaterLink (SoftwareUpdater& updaterToUse) : updater (updaterToUse) {}

    juce::String GetInstallerProductID() override      { return updater.installerProductID; }
    bool IsDownloadedUpdateReady() override            { return updater.IsDownloadedUpdateReady(); }
    bool IsNewerVersionAvailable() override            { return updater.IsNewerVersionAvailable(); }
    // The updater is its own broadcaster; the pointer is only lent, so the caller must not delete
    // it.
    juce::ActionBroadcaster* GetBroadcaster() override { return &updater; }

private:
    SoftwareUpdater& updater;
};

PluginWindowShell::PluginWindowShell (ZTCore& owningCore, ZtpluginAudioProcessor* owningProcessor)
    : core (owningCore), processor (owningProcessor)
{
    // Must run before getInstance below, which makes the look if there is none. The first window
    // (count 0 to 1) notes whether one already existed; a second window (1 to 2) leaves that
    // answer alone.
    if (pluginwindowshell::liveShells++ == 0)
        pluginwindowshell::lookMadeByShells = ZTLookAndFeel::getInstanceWithoutCreating() == nullptr;

    auto* look = ZTLookAndFeel::getInstance();

    // getLookAndFeel also finds a look inherited from a parent, so the window gets its own only
    // when it would otherwise draw with a different one.
    if (&gui().getLookAndFeel() != look)
        gui().setLookAndFeel (look);

    // Two dialogs with two separate listeners, so that DialogResult can tell a typed answer from a
    // plain one.
    messageDialog = std::make_unique<SafeMsgDialog> (&messageAnswers, &gui());
    textInputDialog = std::make_unique<SafeMsgDialog> (&textAnswers, &gui());
    messageBoxes = std::make_unique<ModalMessageBoxRunner>();
    // Built from references to the message dialog and the runner, so both must exist first.
    events = std::make_unique<WindowEvents> (core, *messageDialog, *messageBoxes);
    // The update and notification methods further down use events without a null test, so events
    // must exist before the window starts listening to the services.
    gui().ListenToServices (true);

    // The preference pages reach the standalone program's device manager (none in a host) and
    // the window's updater and update handling.
    updaterLink = std::make_unique<PluginWindowShellUpdaterLink> (events->GetSoftwareUpdater());
    // The panel gets callbacks instead of objects, and they run only when a page asks. They
    // capture this shell, which is why the destructor deletes the panel before the parts the
    // callbacks reach.
    PrefsSeams prefsSeams;
    prefsSeams.deviceManager = [this] { return core.GetDeviceManager(); };
    prefsSeams.updater = [this] { return updaterLink.get(); };
    prefsSeams.hasUpdates = [this] { return gui().HasUpdates(); };
    prefsSeams.updateModeChanged = [this] { gui().UpdateModeChanged(); };
    preferencePanel = std::make_unique<ZTPreferencePanel> (&core, std::move (prefsSeams));
}

PluginWindowShell::~PluginWindowShell()
{
    // The container goes back to the window before the view that shows it goes.
    ShowViewport (false);
    preferencePanel.reset();

    // Tests the window, which gui() does not do. Listening stops before events go, the reverse of
    // the constructor's order.
    if (auto* window = core.GetGuiManager())
        window->ListenToServices (false);

    // The link holds a reference to the updater inside events, so it goes before them.
    updaterLink.reset();
    events.reset();
    tabbedPanel.reset();
    mtk.reset();
    messageDialog.reset();
    textInputDialog.reset();

    // The window lets go of the look before the last shell may delete it below.
    if (auto* window = core.GetGuiManager())
        window->setLookAndFeel (nullptr);

    // With two windows, the first to close counts 2 to 1 and stops there. The second reaches 0,
    // and exchange returns the flag and clears it for the next first window. A look that existed
    // before the first window is left alone.
    if (--pluginwindowshell::liveShells == 0 && std::exchange (pluginwindowshell::lookMadeByShells, false))
        delete ZTLookAndFeel::getInstanceWithoutCreating();
}

// Requires that the core has a window; there is no null test here.
GuiManager& PluginWindowShell::gui()
{
    return *core.GetGuiManager();
}

//==============================================================================
juce::Rectangle<int> PluginWindowShell::Answers::GetMaxDialogBounds()
{
    auto* container = owner.core.GetContainer();
    const auto bounds = container != nullptr ? container->GetMaximumSize() : juce::Rectangle<int>();
    // Adds the side panel's width and the toolbar's height, since the container's maximum covers
    // neither. Without a container only those two remain as the size.
    return bounds.withSize (bounds.getWidth() + GuiManager::tabPanelWidth, bounds.getHeight() + GuiManager::toolbarHeight);
}

juce::Rectangle<int> PluginWindowShell::Answers::GetMinDialogBounds()
{
    auto* container = owner.core.GetContainer();
    // Without a container this is an empty rectangle. Unlike the maximum, it adds nothing for the
    // side panel or the toolbar.
    return container != nullptr ? container->GetMinimumSize() : juce::Rectangle<int>();
}

// Both dialogs answer through here to the window, which tells the questions apart by dialogId.
// Only the text dialog's listener passes a typed text; the other passes an empty string.
bool PluginWindowShell::Answers::DialogResult (const juce::String& dialogId, int result, juce::var value)
{
    return owner.gui().DialogResult (dialogId, result, value,
                                     forText ? owner.textInputDialog->GetResponseText() : juce::String());
}

// Picks one of four dialog forms from question and withToggle. toggleText is used only when
// withToggle is set.
void PluginWindowShell::ShowMessageDialog (const juce::String& dialogId, const juce::String& title,
                                           const juce::String& text, int kind, bool question,
                                           const juce::String& valueText, bool withToggle,
                                           const juce::String& toggleText)
{
    if (question)
    {
        if (withToggle)
            messageDialog->AskYesNoWithToggle (dialogId, kind, title, text, toggleText);
        else
            messageDialog->AskYesNo (dialogId, kind, title, text, {}, {}, valueText);
    }
    else
    {
        if (withToggle)
            messageDialog->ShowMessageBoxWithToggle (dialogId, kind, title, text, toggleText, {}, valueText);
        else
            messageDialog->ShowMessageBox (dialogId, kind, title, text, {}, valueText);
    }
}

void PluginWindowShell::ShowTextInputDialog (const juce::String& dialogId, int kind, const juce::String& title,
                                             const juce::String& text, const juce::String& defaultText,
                                             const juce::String& tag)
{
    textInputDialog->AskForText (dialogId, kind, title, text, defaultText, tag);
}

//==============================================================================
void PluginWindowShell::ShowViewport (bool show)
{
    // A repeated call changes nothing: showing needs a missing view and hiding needs an existing
    // one. Showing also needs a container.
    auto* container = core.GetContainer();

    if (show && viewport == nullptr && container != nullptr)
    {
        viewport = std::make_unique<GuiManagerViewport> (&core);
        gui().addAndMakeVisible (*viewport);
        gui().removeChildComponent (container);
        // false leaves the container's ownership where it is, so deleting the view later does not
        // delete the container.
        viewport->setViewedComponent (container, false);
        // The last two flags forbid scrolling in a direction whose scroll bar is not visible, so
        // content that fits stays put.
        viewport->setScrollBarsShown (true, true, false, false);
        gui().resized();
    }
    else if (! show && viewport != nullptr)
    {
        // Frees the container from the view before the view is deleted, so that it can go back to
        // the window.
        viewport->setViewedComponent (nullptr, false);
        gui().removeChildComponent (viewport.get());
        viewport.reset();

        // Position 0 is the back of the child order, so the container returns beneath the window's
        // other children instead of covering them.
        if (container != nullptr)
            gui().addAndMakeVisible (*container, 0);

        // Called by hand because the window's own size did not change, so JUCE would not lay it
        // out again.
        gui().resized();
    }
}

void PluginWindowShell::StartAutoScroll()
{
    gui().StartAutoScroll (true);
}

void PluginWindowShell::StopAutoScroll()
{
    gui().StartAutoScroll (false);
}

void PluginWindowShell::SetViewPosition (juce::Point<int> position, bool smooth)
{
    gui().ScrollViewportTo (position.x, position.y, smooth);
}

void PluginWindowShell::ShowPresetDropList()
{
    if (auto* toolbar = gui().GetToolbar())
        toolbar->ShowPresetDropList (true);
}

//==============================================================================
int PluginWindowShell::GetCurrentTab()
{
    // With no panel open the answer is 2, the same tab the saved state falls back to.
    return tabbedPanel != nullptr ? tabbedPanel->GetCurrentTab() : 2;
}

// Handles three cases: switching tabs in an open panel, making the panel, and deleting it. A
// broadcast goes out only when the panel is made or deleted. With no panel, a call for tab 1 makes
// it, sends the shown message if asked, and selects 1; a following call for tab 0 only switches.
void PluginWindowShell::ShowTabWindow (bool show, int tab, bool broadcast)
{
    auto& window = gui();

    if (show && tabbedPanel != nullptr)
    {
        juce::Logger::writeToLog ("Switching to tab " + juce::String (tab));
        tabbedPanel->SetCurrentTab (tab);
    }
    else if (show)
    {
        juce::Logger::writeToLog ("Showing Tab Window + tab =" + juce::String (tab));
        tabbedPanel = std::make_unique<TabbedPanel> (&core);
        window.addAndMakeVisible (*tabbedPanel);

        if (broadcast)
            window.sendActionMessage (tabPanelShownMessage);

        // Tab 2 needs no selection, since a new panel is taken to open on it. The interface
        // options therefore record the tab only when the panel opens on another one.
        if (tab != 2)
        {
            tabbedPanel->SetCurrentTab (tab);

            if (ZTPrefs::GetUserCount() > 0)
                ZTPrefs::GetInterfaceOptions()->lastTabShowing = tab;
        }
    }
    else if (tabbedPanel != nullptr)
    {
        juce::Logger::writeToLog ("Hiding Tab Window");
        tabbedPanel.reset();

        // Controller learning ends together with the panel.
        if (auto* mapping = core.GetControlMapping(); mapping != nullptr && mapping->IsLearning())
            mapping->SetLearning (false);

        if (broadcast)
            window.sendActionMessage (tabPanelHiddenMessage);
    }

    // Runs in every case, even when hiding a panel that was not there, so the window's members
    // always match the last request. The tab is stored as passed, without a range check.
    window.SetTabMembers (show, tab);
    window.resized();
}

void PluginWindowShell::UpdateMPETab()
{
    if (tabbedPanel != nullptr)
        tabbedPanel->UpdateMPETab();
}

// Reaches only what exists now: a toolbar of another class is skipped, and a closed panel is not
// opened for it.
void PluginWindowShell::SetMPEMode (bool on)
{
    if (auto* toolbar = dynamic_cast<ZTToolbar*> (gui().GetToolbar()))
        toolbar->SetMPEItemVisible (on);

    if (tabbedPanel != nullptr)
        tabbedPanel->RebuildTabs (on);
}

//==============================================================================
bool PluginWindowShell::IsComputerKeyboardShowing()
{
    return mtk != nullptr && mtk->IsShowing();
}

void PluginWindowShell::ShowComputerKeyboard (bool show)
{
    // Made at the first call, whether it shows or hides, and kept until the shell goes; hiding
    // does not delete it.
    if (mtk == nullptr)
        mtk = std::make_unique<MTK> (&core);

    if (show)
    {
        mtk->Show();
        mtk->SetMidiListener (processor);
    }
    else
    {
        // Hidden while the processor is still its listener, so anything Hide sends still arrives
        // there.
        mtk->Hide();
        mtk->SetMidiListener (nullptr);
    }
}

void PluginWindowShell::NewPreset (bool force)
{
    gui().NewPreset (force);
}

//==============================================================================
juce::Component* PluginWindowShell::GetSidePanel()
{
    return tabbedPanel.get();
}

juce::Viewport* PluginWindowShell::GetViewport()
{
    return viewport.get();
}

void PluginWindowShell::ShowSettings()
{
    preferencePanel->ShowSettings();
}

void PluginWindowShell::UnloadModule()
{
    // The module's pages go with the module.
    preferencePanel->ForgetModulePages();

    // Cleared while the module is still loaded; the processor drops the module only afterwards.
    if (auto* mpe = dynamic_cast<MPEMappingManager*> (core.GetMPEMapping()))
        mpe->ClearAll (false);

    if (processor != nullptr)
        processor->UnloadModule();
}

// The way back for a state kept while no module was loaded: the window's deferred work calls this,
// and the processor passes the tree on to be applied.
void PluginWindowShell::ApplyPluginState (const juce::ValueTree& state)
{
    if (processor != nullptr)
        processor->ApplyStateTree (state);
}

void PluginWindowShell::ModuleLoaded()
{
    events->ModuleLoaded();

    // The events hear of every loaded module; the rest concerns only a run that was asked to quit
    // after starting.
    if (processor == nullptr || ! processor->IsQuitAfterStartRequested())
        return;

    auto* store = ZTInternet::getInstance();

    // An installing run quits once nothing at all is left to fetch.
    if (! store->IsBusy() && store->GetCatalog().CountProductsNeedingDownload (true) == 0)
    {
        juce::Logger::writeToLog ("Quitting After getting all machine level stuff 1");
        gui().RequestQuit();
    }
}

void PluginWindowShell::LoadControllersFile (bool global)
{
    // The cast gives null both for a missing manager and for one of another class; either way
    // nothing is loaded.
    auto* mapping = dynamic_cast<ControlMappingManager*> (core.GetControlMapping());

    if (mapping == nullptr)
        return;

    // The user's setting governs only the plug-in's own file; the global file is loaded
    // regardless. When nobody holds the preferences the setting cannot be asked, and the file is
    // loaded.
    if (! global && ZTPrefs::GetUserCount() > 0 && ! ZTPrefs::GetInterfaceOptions()->rememberLastPluginControllerInfo)
        return;

    mapping->LoadControllersFile (global);
}

//==============================================================================
void PluginWindowShell::SetMessageBoxRunner (std::unique_ptr<MessageBoxRunner> runner)
{
    // The events hold the runner by reference: they are made again around the new one.
    auto replacement = runner != nullptr ? std::move (runner) : std::make_unique<ModalMessageBoxRunner>();
    events.reset();
    messageBoxes = std::move (replacement);
    events = std::make_unique<WindowEvents> (core, *messageDialog, *messageBoxes);
}

// These methods only pass the call on and need events to exist, which holds from the constructor
// until the destructor resets them.
void PluginWindowShell::ShowAboutBox()                  { events->ShowAboutBox(); }
void PluginWindowShell::AskToInstallUpdates()           { events->AskToInstallUpdates(); }
void PluginWindowShell::OpenNewerFrameworkDownloadPage() { events->GetSoftwareUpdater().OpenDownloadPage(); }
bool PluginWindowShell::HasUpdates()                    { return events->HasUpdates(); }
void PluginWindowShell::CheckForUpdates()               { events->CheckForUpdates(); }
void PluginWindowShell::UpdateModeChanged()             { events->UpdateModeChanged(); }
void PluginWindowShell::ShowNotifications()             { events->ShowNotifications(); }
void PluginWindowShell::SaveLastSession()               { events->SaveLastSession(); }
bool PluginWindowShell::ConfirmQuitWithDownloads()      { return events->ConfirmQuitWithDownloads(); }

void PluginWindowShell::AllProductDownloadsDone()
{
    // Passes the quit request along, so the events know whether this run should end once the
    // downloads are done.
    events->AllProductDownloadsDone (processor != nullptr && processor->IsQuitAfterStartRequested());
}

void PluginWindowShell::ApplyCablePrefs()
{
    if (auto* cables = dynamic_cast<CableMgr*> (core.GetCableMgr()))
        cables->ApplyCablePrefs();
}
