#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AboutBox;
class Catalog;
class GuiManager;
class MessageBoxRunner;
class NotificationDialog;
class SafeMsgDialog;
class SoftwareUpdater;
class ZTCore;

/** The plug-in window's update prompts, server notifications and last session, as the window
    root's events and entries reach them: the toolbar's "Update Available!" item, the
    "askToUpdate" questions by "UpdateMode", the notification dialog, the standalone
    application's last sound and the question before it closes while downloads run. It owns the
    window's SoftwareUpdater, NotificationDialog and AboutBox.

    The questions go through the window's message dialog (answered through the window root) and,
    for the blocking ones, through the message-box runner the shell holds.

    Message thread only. */
class WindowEvents
{
public:
    WindowEvents (ZTCore& core, SafeMsgDialog& messageDialog, MessageBoxRunner& boxes);
    ~WindowEvents();

    bool HasUpdates();
    void CheckForUpdates();
    void AskToInstallUpdates();
    void UpdateModeChanged();
    void DiscardStagedPluginUpdate();
    void ShowNotifications();
    void AllProductDownloadsDone (bool installingRun);
    void SaveLastSession();
    bool ConfirmQuitWithDownloads();
    void ShowAboutBox();

    /** After the module loaded: a newer installer raises the question flag and checks. */
    void ModuleLoaded();

    /** Raised when the installer updater saw a newer version; read and cleared by the check of
        the "ask" update mode. */
    bool askAboutUpdates = false;

    SoftwareUpdater& GetSoftwareUpdater() noexcept              { return *softwareUpdater; }
    NotificationDialog* GetNotificationDialog() const noexcept  { return notificationDialog.get(); }
    AboutBox* GetAboutBox() const noexcept                      { return aboutBox.get(); }

    static constexpr const char* updateQuestionId = "askToUpdate";

private:
    GuiManager& gui();
    Catalog& catalog();
    void setUpdateItemVisible (bool show);
    void askInstallUpdates();
    void askDownloadSoftware();

    ZTCore& core;
    SafeMsgDialog& messageDialog;
    MessageBoxRunner& boxes;
    std::unique_ptr<SoftwareUpdater> softwareUpdater;
    std::unique_ptr<NotificationDialog> notificationDialog;
    std::unique_ptr<AboutBox> aboutBox;

    JUCE_DECLARE_NON_COPYABLE (WindowEvents)
};
