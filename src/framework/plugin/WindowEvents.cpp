/*
 * Decides when the window offers, downloads or drops updates, which notification it shows, and
 * what is remembered when the standalone application closes. Update state comes from the catalog
 * and the SoftwareUpdater, and the update mode in the preferences picks the path: 0 downloads
 * products without asking, 1 asks first, 2 makes the check do nothing. ModuleLoaded raises
 * askAboutUpdates and then runs the check, which uses the flag up in mode 1. The two dialogs are
 * made on first use and kept for later calls.
 */
#include "framework/plugin/WindowEvents.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/plugin/AboutBox.h"
#include "framework/plugin/MessageBoxRunner.h"
#include "framework/plugin/NotificationDialog.h"
#include "framework/plugin/SoftwareUpdater.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace windowevents
{
bool hasPrefs()
{
    return ZTPrefs::GetUserCount() > 0;
}

// Without a preferences user the mode is 0, so updates take the download path.
int updateMode()
{
    return hasPrefs() ? ZTPrefs::GetInterfaceOptions()->updateMode : 0;
}
} // namespace windowevents

WindowEvents::WindowEvents (ZTCore& owningCore, SafeMsgDialog& dialog, MessageBoxRunner& runner)
    : core (owningCore), messageDialog (dialog), boxes (runner)
{
    softwareUpdater = std::make_unique<SoftwareUpdater> (&core, core.GetGuiManager());
}

WindowEvents::~WindowEvents()
{
    aboutBox.reset();
    notificationDialog.reset();
    softwareUpdater.reset();
}

GuiManager& WindowEvents::gui()
{
    return *core.GetGuiManager();
}

Catalog& WindowEvents::catalog()
{
    return ZTInternet::getInstance()->GetCatalog();
}

// Does nothing when the window has no toolbar or one of another type.
void WindowEvents::setUpdateItemVisible (bool show)
{
    if (auto* toolbar = dynamic_cast<ZTToolbar*> (gui().GetToolbar()))
        toolbar->SetUpdateItemVisible (show);
}

void WindowEvents::askInstallUpdates()
{
    messageDialog.AskYesNo (updateQuestionId, 1, "Install updates?",
                            "Updates are available. Would you like to install them?", {}, {}, {});
}

// Carries the same id as the install question, so the id alone does not tell an answer which of
// the two was asked.
void WindowEvents::askDownloadSoftware()
{
    messageDialog.AskYesNo (updateQuestionId, 1, "Download software update?",
                            "A software update is available. Would you like to visit the Vaskel Audio website to download it?",
                            {}, {}, {});
}

//==============================================================================
bool WindowEvents::HasUpdates()
{
    // Products to download or a newer installer settle it; only then is the plug-in record
    // compared. Any difference counts, not just a higher number: compatible build 120 against
    // revision 118 is an update, and so is 118 against 120.
    if (catalog().CountProductsNeedingDownload (false) > 0 || softwareUpdater->IsNewerVersionAvailable())
        return true;

    ProductRecord plugin;
    catalog().GetPluginItem (plugin);
    return plugin.compatibleBuild != plugin.revisionNumber;
}

void WindowEvents::CheckForUpdates()
{
    const int mode = windowevents::updateMode();

    if (mode == 2)
        return;

    const bool has = HasUpdates();
    setUpdateItemVisible (has && windowevents::hasPrefs() && ZTPrefs::GetInterfaceOptions()->shouldShowUpdatesOnToolbar);

    // The toolbar item is already up to date here. Leaving while a dialog is open keeps
    // askAboutUpdates raised, so a later check can still ask.
    if (! has || messageDialog.IsShowing())
        return;

    ProductRecord plugin, software;
    catalog().GetPluginItem (plugin);
    catalog().GetSoftwareItem (software);

    if (mode == 1)
    {
        // Each raise of the flag allows one pass, and it is cleared even when the question turns
        // out to have been asked before. Repeated checks therefore do not repeat the question.
        if (! std::exchange (askAboutUpdates, false))
            return;

        // Both build numbers must match the stored ones to keep quiet. Without preferences nothing
        // counts as asked, so the question is shown.
        auto* options = windowevents::hasPrefs() ? ZTPrefs::GetInterfaceOptions() : nullptr;
        const bool askedBefore = options != nullptr
                              && plugin.compatibleBuild == options->lastPluginBuildNumWeAskedAbout
                              && software.compatibleBuild == options->lastInstallerBuildWeAskedAbout;

        if (! askedBefore)
            askInstallUpdates();

        return;
    }

    if (windowevents::hasPrefs())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();
        options->lastPluginBuildNumWeAskedAbout = plugin.compatibleBuild;
        options->lastInstallerBuildWeAskedAbout = software.revisionNumberOnServer;
    }

    if (software.compatibleBuild != software.revisionNumberOnServer)
        askDownloadSoftware();

    // The product downloads start without looking at the answer to the software question, which is
    // only about visiting the website.
    catalog().DownloadNeededProducts (false);
}

// In modes 1 and 2 this only asks, and nothing is downloaded here. Mode 0 starts the product
// downloads at once, even while another dialog keeps the software question from showing.
void WindowEvents::AskToInstallUpdates()
{
    if (windowevents::updateMode() != 0)
    {
        askInstallUpdates();
        return;
    }

    if (softwareUpdater->IsNewerVersionAvailable() && ! messageDialog.IsShowing())
        askDownloadSoftware();

    catalog().DownloadNeededProducts (false);
}

// With an update at hand, mode 0 starts the downloads. The other modes first drop a plug-in update
// that was already staged; mode 1 then requests the user's products again, while mode 2 stops
// there.
void WindowEvents::UpdateModeChanged()
{
    if (! HasUpdates())
        return;

    const int mode = windowevents::updateMode();

    if (mode == 0)
    {
        catalog().DownloadNeededProducts (false);
        return;
    }

    DiscardStagedPluginUpdate();

    if (mode == 1)
        ZTInternet::getInstance()->RequestUserProducts (juce::Component::SafePointer<juce::Component> (&gui()));
}

void WindowEvents::DiscardStagedPluginUpdate()
{
    catalog().DeletePluginDataFileUpdate();

    // With the toolbar preference on, the item stays, because dropping the staged file does not
    // make the update go away.
    if (! (windowevents::hasPrefs() && ZTPrefs::GetInterfaceOptions()->shouldShowUpdatesOnToolbar))
        setUpdateItemVisible (false);
}

void WindowEvents::ModuleLoaded()
{
    if (softwareUpdater->IsNewerVersionAvailable())
    {
        // Must be raised before the check, which in mode 1 returns without asking when the flag is
        // down.
        askAboutUpdates = true;
        CheckForUpdates();
    }
}

//==============================================================================
void WindowEvents::ShowNotifications()
{
    if (notificationDialog == nullptr)
        notificationDialog = std::make_unique<NotificationDialog> (&core);

    // Opening a notification marks it read, so any list that arrives while it is open (the
    // sign-in fetches one too) starts with the next one: the one the user is reading stays until
    // it is closed. One still waiting for its picture asks for it again instead, in case the
    // first download failed.
    if (notificationDialog->IsOpen())
        return;

    if (notificationDialog->IsWaitingForImage())
    {
        const auto waiting = notificationDialog->GetNotification();
        notificationDialog->ShowNotification (&gui(), waiting);
        return;
    }

    const auto unread = ZTInternet::getInstance()->GetNotifications();

    if (unread.isEmpty())
        return;

    // Only the first unread notification is shown; the others wait for later calls.
    notificationDialog->ShowNotification (&gui(), unread.getFirst());
}

void WindowEvents::AllProductDownloadsDone (bool installingRun)
{
    if (catalog().CountProductsNeedingDownload (false) == 0)
        setUpdateItemVisible (false);

    // The staged plug-in update that the installing run is waiting for.
    const auto folder = catalog().GetPluginFolder();
    // An empty folder means there is no place to look, so no file counts as staged.
    const bool pendingUpdateFile = folder != juce::File() && folder.getChildFile ("plugindatafile_update").existsAsFile();

    // Both are needed: an ordinary download run, or an installing run with nothing staged, leaves
    // the application open.
    if (installingRun && pendingUpdateFile)
    {
        juce::Logger::writeToLog ("Setting 10 second timer...then quitting");
        gui().StartQuitTimer();
    }
}

void WindowEvents::ShowAboutBox()
{
    if (aboutBox == nullptr)
        aboutBox = std::make_unique<AboutBox> (&core);

    aboutBox->Show();
}

//==============================================================================
void WindowEvents::SaveLastSession()
{
    if (! ZTComponent::IsStandalone() || ! windowevents::hasPrefs())
        return;

    auto* options = ZTPrefs::GetInterfaceOptions();

    auto* presets = gui().GetPresetService();
    const auto current = presets != nullptr ? presets->GetCurrentPreset() : PresetInfo();

    // The last session's preset never came (its folder did not answer) and nothing took its
    // place: a slow folder is no reason to forget it.
    if (options->loadLastPresetStandalone && ! gui().IsDirty() && current.location.isEmpty() && gui().IsLastSessionUnanswered())
    {
        juce::Logger::writeToLog ("WindowEvents - the last session's preset was never restored; it stays remembered: "
                                  + options->lastPresetLoadedForStandalone);
    }
    else if (options->loadLastPresetStandalone)
    {
        // An unchanged sound is remembered by its own path. A changed one is saved to
        // LastSession.preset in the cache folder, so the user's preset file is not overwritten.
        if (! gui().IsDirty())
        {
            options->lastPresetLoadedForStandalone = current.location;
        }
        else if (presets != nullptr)
        {
            // A copy, so that lastPreset below still gets the preset's own location and not the
            // cache file's.
            auto session = current;
            session.location = catalog().GetCacheFolder().getChildFile ("LastSession.preset").getFullPathName();

            // A failed save keeps the path of the last session that was saved.
            if (presets->SavePreset (session, false, false))
                options->lastPresetLoadedForStandalone = session.location;
        }

        options->lastPreset = current;
    }

    // Runs whether or not the last preset is to be loaded again, but still only in the standalone
    // application with preferences.
    if (auto* mapping = dynamic_cast<ControlMappingManager*> (core.GetControlMapping()))
        mapping->SaveControllersFile (true);
}

// True means closing may go on. It is given at once in a plug-in host or when nothing is
// downloading; otherwise only result 1 of the question gives it, so cancelling keeps the
// application open.
bool WindowEvents::ConfirmQuitWithDownloads()
{
    if (! ZTComponent::IsStandalone() || ! ZTInternet::getInstance()->IsBusy())
        return true;

    return boxes.AskYesNoCancel (juce::MessageBoxIconType::WarningIcon, "Downloads In Progress",
                                 "One or more downloads are in progress. If you exit now, the downloads will be "
                                 "incomplete. Are you sure you want to exit?") == 1;
}
