#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "dialogs/product/InstallOptionsControls.h"
#include "services/DMSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ProductsManager;
class ZTInternet;

/** The product manager's preferences: the signed-in account with sign-in and account-page
    buttons, the install options (as the first-install dialog edits them), whether the maker's
    highlighted products are shown, and clearing the caches and showing the log folder. Hosted in
    a modal SafeDialog "preferences".

    There is no way to discard the edits: every close (Close, the close button) stores the working
    copy in the manager's record and sends "PM_PREFERENCES_UPDATED" from the manager.

    Created once and kept; each showing starts again from the manager's record. It hears the
    store client from construction to destruction and refreshes the e-mail field after a sign-in
    while shown. Message thread only.
*/
class DMPrefsDialog : public juce::Component,
                      public SafeDialogListener,
                      private juce::ActionListener,
                      private juce::Button::Listener
{
public:
    DMPrefsDialog (ProductsManager& manager, ZTInternet& storeClient);
    ~DMPrefsDialog() override;

    /** Shows the preferences over `parent`, starting from the manager's record. */
    void Show (juce::Component* parent);

    /** Puts the account e-mail and the working copy into the controls. */
    void UpdateControls();

    /** Commits the working copy and announces it; always true. */
    bool CanCloseDialog (const juce::String& dialogId) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    InstallOptionsControls& GetOptions() noexcept           { return *options; }
    const DMSettings& GetWorkingCopy() const noexcept       { return settings; }
    juce::TextEditor& GetEmailEditor() noexcept             { return *email; }
    juce::TextButton& GetUpdateLoginButton() noexcept       { return *updateLogin; }
    juce::TextButton& GetViewAccountButton() noexcept       { return *viewAccount; }
    juce::TextButton& GetClearCacheButton() noexcept        { return *clearCache; }
    juce::TextButton& GetShowLogFolderButton() noexcept     { return *showLogFolder; }
    juce::TextButton& GetCloseButton() noexcept             { return *closeButton; }
    juce::ToggleButton& GetHighlightedToggle() noexcept     { return *showHighlighted; }
    SafeDialog* GetHostingDialog() const noexcept           { return hostingDialog.get(); }
    SafeMsgDialog& GetMessageDialog() noexcept              { return *messageDialog; }

private:
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;
    void clearCacheFiles();
    void revealLogFile();
    bool isShowing() const;

    std::unique_ptr<SafeDialog> hostingDialog;
    ProductsManager& manager;
    ZTInternet& storeClient;
    DMSettings settings;
    std::unique_ptr<SafeMsgDialog> messageDialog;

    std::unique_ptr<juce::GroupComponent> installGroup, accountGroup;
    std::unique_ptr<juce::Label> emailLabel;
    std::unique_ptr<juce::TextEditor> email;
    std::unique_ptr<juce::TextButton> updateLogin, viewAccount, clearCache, showLogFolder, closeButton;
    std::unique_ptr<juce::ToggleButton> showHighlighted;
    std::unique_ptr<InstallOptionsControls> options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DMPrefsDialog)
};
