#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "dialogs/product/AddressLinkButton.h"
#include "store/LoginWindowHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTInternet;

/** The store client's sign-in window: 400 x 360, hosted in a modal SafeDialog "Login" (with
    " (TEST SERVER)" while the client uses the test server).

    The Login button is enabled while the e-mail has one character or more before its first "@", a
    last "." at least two characters after it and not at its end, and the password has 5
    characters or more (characters, not bytes). Pressing Return in either field presses Login. A
    login sends the e-mail lower-cased and trimmed, and disables the inputs until the store client's
    next event, whatever it is. "logged_in" closes the window; "login_failed" and "no_internet"
    show messages. While the window is shown the dimming behind dialogs is off.

    The store client owns its one window, created through the factory that RegisterWith hands it,
    and shows it through SetInstructions. Message thread only; the store client's events arrive
    through its broadcaster on the message thread.
*/
class LoginWindow : public juce::Component,
                    public SafeDialogListener,
                    public LoginWindowHost,
                    private juce::TextEditor::Listener,
                    private juce::ActionListener,
                    private juce::Button::Listener
{
public:
    explicit LoginWindow (ZTInternet& storeClient);
    ~LoginWindow() override;

    /** Makes the store client create its login window as a LoginWindow. */
    static void RegisterWith (ZTInternet& storeClient);

    // LoginWindowHost
    bool IsShowing() const override;
    void SetInstructions (juce::Component* parent) override;

    // SafeDialogListener
    bool CanCloseDialog (const juce::String& dialogId) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    void paint (juce::Graphics&) override;

    /** Whether an e-mail and password pass the rule that enables the Login button. */
    static bool IsAcceptableLogin (const juce::String& email, const juce::String& password);

    /** The password-reset page for an e-mail, always on the production store server. */
    static juce::String PasswordResetAddress (const juce::String& email);

    /** Replaces the test for Windows 7, which decides how a missing connection is explained
        (never true on this system; tests set it). */
    void SetWindows7Check (std::function<bool()> check)     { isWindows7 = std::move (check); }

    //==============================================================================
    juce::TextEditor& GetEmailEditor() noexcept             { return *emailEditor; }
    juce::TextEditor& GetPasswordEditor() noexcept          { return *passwordEditor; }
    juce::TextButton& GetLoginButton() noexcept             { return *loginButton; }
    juce::TextButton& GetCreateAccountButton() noexcept     { return *createAccountButton; }
    AddressLinkButton& GetResetLink() noexcept                  { return *resetLink; }
    juce::Label& GetInstructions() noexcept                 { return *instructionsLabel; }
    SafeMsgDialog& GetMessageDialog() noexcept              { return messageDialog; }
    SafeDialog* GetHostingDialog() const noexcept           { return hostingDialog.get(); }

    /** The maker's support article on signing in from Windows 7. */
    static juce::String Windows7SupportAddress();

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;

    void refreshLoginRule();
    void setInputsEnabled (bool enabled);
    static void setDimming (float alpha);

    ZTInternet& client;
    std::unique_ptr<SafeDialog> hostingDialog;
    SafeMsgDialog messageDialog { this, this };
    juce::Component::SafePointer<juce::Component> parentComponent;
    std::function<bool()> isWindows7;

    std::unique_ptr<juce::ImageComponent> picture;
    std::unique_ptr<juce::TextButton> createAccountButton, loginButton;
    std::unique_ptr<juce::Label> emailLabel, passwordLabel;
    std::unique_ptr<juce::TextEditor> emailEditor, passwordEditor;
    std::unique_ptr<AddressLinkButton> resetLink;
    std::unique_ptr<juce::Label> instructionsLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginWindow)
};
