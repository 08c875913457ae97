// The window root's events: what it hears from the dialog manager, the store client, its catalog,
// the preferences and the standalone application, and the entries of its update prompts,
// notifications and last session. The plug-in's shell does the work that needs its own parts.
#include "framework/component/GuiManager.h"

#include "framework/component/PluginShell.h"
#include "framework/component/ZTContainer.h"
#include "catalog/Catalog.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace guimanagerevents
{
constexpr const char* newCommandLineMessage = "APP_NEW_COMMAND_LINE";
} // namespace guimanagerevents

void GuiManager::ListenToServices (bool listen)
{
    if (listen == listeningToServices)
        return;

    // Leaving: the store client may have gone already when the last core let it go.
    if (! listen && ZTInternet::getReferenceCount() < 1)
    {
        listeningToServices = false;
        return;
    }

    auto* store = ZTInternet::getInstance();
    listeningToServices = listen;

    if (listen)
    {
        store->addActionListener (this);
        store->GetCatalog().addActionListener (this);

        if (ZTPrefs::GetUserCount() > 0)
            ZTPrefs::getInstance()->addActionListener (this);
    }
    else
    {
        store->removeActionListener (this);
        store->GetCatalog().removeActionListener (this);

        if (ZTPrefs::GetUserCount() > 0)
            ZTPrefs::getInstance()->removeActionListener (this);
    }
}

void GuiManager::actionListenerCallback (const juce::String& message)
{
    if (message == Events::showingModalDialog || message == Events::closingModalDialog)
    {
        sendActionMessage (message);
    }
    else if (message == Events::allProductDownloadsDone)
    {
        if (shell != nullptr)
            shell->AllProductDownloadsDone();
    }
    else if (message == Events::prefsChanged)
    {
        if (shell != nullptr)
            shell->ApplyCablePrefs();

        if (ownContainer != nullptr)
            ownContainer->ApplyPreferences();
    }
    else if (message == Events::notificationsReceived)
    {
        if (isShowing())
            ShowNotifications();
    }
    else if (message == Events::fullUserCatalogReceived)
    {
        CheckForUpdates();
    }
    else if (message == Events::installerDownloaded)
    {
    }
    else if (message == guimanagerevents::newCommandLineMessage)
    {
        RaisePending (newCommandLinePending);
    }
}

bool GuiManager::HasUpdates()
{
    return shell != nullptr && shell->HasUpdates();
}

void GuiManager::CheckForUpdates()
{
    if (shell != nullptr)
        shell->CheckForUpdates();
}

void GuiManager::AskToInstallUpdates()
{
    if (shell != nullptr)
        shell->AskToInstallUpdates();
}

void GuiManager::UpdateModeChanged()
{
    if (shell != nullptr)
        shell->UpdateModeChanged();
}

void GuiManager::ShowNotifications()
{
    if (shell != nullptr)
        shell->ShowNotifications();
}

void GuiManager::SaveLastSession()
{
    if (shell != nullptr)
        shell->SaveLastSession();
}

bool GuiManager::ConfirmQuitWithDownloads()
{
    return shell == nullptr || shell->ConfirmQuitWithDownloads();
}

void GuiManager::OnStandaloneStarted()
{
    bool restoring = false;

    if (ZTPrefs::GetUserCount() > 0)
    {
        auto* options = ZTPrefs::GetInterfaceOptions();
        restoring = options->loadLastPresetStandalone && options->lastPresetLoadedForStandalone.isNotEmpty();
    }

    if (restoring)
    {
        RaisePending (loadLastSessionPending);
    }
    else
    {
        // A fresh start: the first undo change counts, and nothing is unsaved yet.
        ignoreNextUndoChange = false;
        clearDirtyFlag();
    }

    RaisePending (standaloneStartPending);
}
