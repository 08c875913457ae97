#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "dialogs/product/InstallOptionsControls.h"
#include "products/FirstInstallOptionsHost.h"
#include "services/DMSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ProductsManager;

/** Asks once, before the first install, how products are installed: the formats, the desktop
    shortcuts and the custom VST2 and application folders. Hosted in a modal SafeDialog
    "choose_install_options" titled "Choose Options".

    Continue stores the options in the manager's settings record, marks them as chosen and starts
    the queued work; Cancel and the close button leave the record alone and drop every queued
    download, install and uninstall, so the question comes again with the next queued work.

    Registered with the products manager as its FirstInstallOptionsHost; one dialog is shown again
    and again. Message thread only.
*/
class FirstTimeInstallDlg : public juce::Component,
                            public SafeDialogListener,
                            public FirstInstallOptionsHost,
                            private juce::Button::Listener
{
public:
    explicit FirstTimeInstallDlg (ProductsManager& manager);
    ~FirstTimeInstallDlg() override;

    /** Shows the options over `parent`, starting from the manager's record. */
    void Show (juce::Component* parent);

    /** FirstInstallOptionsHost: shows the dialog over the first window on the desktop. */
    void ShowFirstInstallOptions (ProductsManager& manager) override;

    /** Puts the working copy into the controls. */
    void UpdateControls();

    /** Continue made the choice: the queued work starts; otherwise it is dropped. Always true. */
    bool CanCloseDialog (const juce::String& dialogId) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    InstallOptionsControls& GetOptions() noexcept           { return *options; }
    const DMSettings& GetWorkingCopy() const noexcept       { return settings; }
    juce::TextButton& GetContinueButton() noexcept          { return *continueButton; }
    juce::TextButton& GetCancelButton() noexcept            { return *cancelButton; }
    SafeDialog* GetHostingDialog() const noexcept           { return hostingDialog.get(); }
    SafeMsgDialog& GetMessageDialog() noexcept              { return *messageDialog; }

private:
    void buttonClicked (juce::Button*) override;
    void closeHostingDialog();

    std::unique_ptr<SafeDialog> hostingDialog;
    ProductsManager& manager;
    DMSettings settings;
    std::unique_ptr<SafeMsgDialog> messageDialog;
    bool accepted = false;

    std::unique_ptr<InstallOptionsControls> options;
    std::unique_ptr<juce::Label> heading;
    std::unique_ptr<juce::TextButton> continueButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstTimeInstallDlg)
};
