#pragma once

#include "framework/plugin/AccountUpdateLink.h"
#include "framework/plugin/PrefPage.h"
#include "framework/plugin/PrefsSeams.h"

#include <memory>

class GuiManager;
class ZTCore;

/** The "Account" page: the store account's e-mail, the login window, the account settings on the
    store's web site, the software update status (with its progress while the installer
    downloads), the update mode, the toolbar's update item and the notifications setting that the
    store keeps for the account.

    Listens to the store client (and to the updater's broadcaster when it has one) while it lives;
    the status timer runs only while an installer downloads or after "Check For Update" until a
    pass finds no download. Message thread only. */
class AccountPrefs : public juce::ActionListener,
                     public PrefPage,
                     public juce::Timer,
                     public juce::Button::Listener
{
public:
    /** The updater may be null; the seams are the panel's and outlive the page. */
    AccountPrefs (GuiManager* gui, ZTCore& core, AccountUpdateLink* updater, const PrefsSeams& seams);
    ~AccountPrefs() override;

    /** The e-mail, the account button and the update status, from the store client and the updater. */
    void UpdateStatus();

    void RefreshControls() override                         { UpdateStatus(); }
    void PageClosing() override                             { stopTimer(); }
    void paint (juce::Graphics&) override;
    void resized() override {}

    void timerCallback() override                           { UpdateStatus(); }
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;

    static constexpr int pageWidth = 450, pageHeight = 370;
    static constexpr int downloadInterval = 250, checkInterval = 500;

private:
    void toolbarStep (bool hasUpdates);
    void updateModeChanged();

    juce::Component::SafePointer<GuiManager> gui;
    ZTCore& core;
    bool checkRequested = false;
    juce::WeakReference<AccountUpdateLink> updater;
    const PrefsSeams& seams;
    juce::WeakReference<juce::ActionBroadcaster> updaterBroadcaster;

    std::unique_ptr<juce::GroupComponent> updateGroup;
    std::unique_ptr<juce::Label> userNameLabel;
    std::unique_ptr<juce::TextEditor> email;
    std::unique_ptr<juce::TextButton> updateLogin;
    std::unique_ptr<juce::ToggleButton> askBeforeUpdating;
    std::unique_ptr<juce::TextButton> viewAccount, checkForUpdate;
    std::unique_ptr<juce::Label> updateStatus, statusLabel;
    std::unique_ptr<juce::ToggleButton> showNotifications, autoInstall, doNotInstall, showUpdatesOnToolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountPrefs)
};
