/*
 * Builds the sign-in form and carries a login from the fields to the store client and back.
 * SetInstructions fills the fields from the client's account, registers the window for the
 * client's events and puts it into a new SafeDialog. Text changes then go through
 * refreshLoginRule, a press of Login hands the credentials over and disables the inputs, and the
 * answer arrives in actionListenerCallback, which enables them again and closes the dialog or
 * shows a message. The backdrop's alpha lives in the shared SafeDialogManager, so it has to be put
 * back when the window closes.
 */
#include "dialogs/product/LoginWindow.h"

#include "ProductDialogsArtwork.h"
#include "dialogs/SafeBackground.h"
#include "dialogs/SafeDialogManager.h"
#include "platform/DesktopOpener.h"
#include "services/Events.h"
#include "services/ImageStore.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#ifndef OLVANE_SUPPORT_SITE_URL
 #error "OLVANE_SUPPORT_SITE_URL must be defined by the build"
#endif

namespace
{
    // The alpha put back when the window closes: a fixed value, not the one found when it was
    // shown.
    constexpr float dimmedAlpha = 0.6f;

    // The text doubles as the translation key; juce::translate returns it unchanged when there is
    // no translation for it.
    std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text,
                                            juce::Font::FontStyleFlags style, juce::Justification justification)
    {
        auto label = std::make_unique<juce::Label> (name, juce::translate (text));
        label->setFont (juce::Font (15.0f, style));
        label->setJustificationType (justification);
        label->setEditable (false, false, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour());
        return label;
    }

    std::unique_ptr<juce::TextEditor> makeEditor (const juce::String& name)
    {
        auto editor = std::make_unique<juce::TextEditor> (name);
        editor->setMultiLine (false);
        editor->setReturnKeyStartsNewLine (false);
        editor->setReadOnly (false);
        editor->setScrollbarsShown (true);
        editor->setCaretVisible (true);
        editor->setPopupMenuEnabled (true);
        // Return and Escape travel on to the parent components after the field has told its
        // listeners, so textEditorReturnKeyPressed still runs.
        editor->setEscapeAndReturnKeysConsumed (false);
        return editor;
    }
} // namespace

// The controls are built once and reused for each showing. The client is held by reference and
// must outlive the window, whose destructor still calls it.
LoginWindow::LoginWindow (ZTInternet& storeClient)
    : client (storeClient),
      isWindows7 ([] { return juce::SystemStats::getOperatingSystemType() == juce::SystemStats::Windows7; })
{
    picture = std::make_unique<juce::ImageComponent> ("Image");
    picture->setImage (olvane::services::ImageStore::FromMemory (ProductDialogsArtwork::loginpicture_jpg,
                                                                 ProductDialogsArtwork::loginpicture_jpgSize));
    // 16 + 368 = 384 leaves the same 16 pixel margin on the right of the 400 pixel window; the two
    // fields end at 384 as well.
    picture->setBounds (16, 8, 368, 184);
    addAndMakeVisible (*picture);

    createAccountButton = std::make_unique<juce::TextButton> ("Create Account Button");
    createAccountButton->setButtonText (juce::translate ("Create Account..."));
    createAccountButton->setBounds (16, 322, 150, 24);
    createAccountButton->addListener (this);
    addAndMakeVisible (*createAccountButton);

    loginButton = std::make_unique<juce::TextButton> ("Login");
    loginButton->setButtonText (juce::translate ("Login"));
    loginButton->setBounds (312, 322, 70, 24);
    loginButton->addListener (this);
    addAndMakeVisible (*loginButton);

    emailLabel = makeLabel ("Email Label", "Email:", juce::Font::bold, juce::Justification::centredRight);
    emailLabel->setBounds (16, 234, 104, 24);
    addAndMakeVisible (*emailLabel);

    passwordLabel = makeLabel ("Password Label", "Password:", juce::Font::bold, juce::Justification::centredRight);
    passwordLabel->setBounds (16, 266, 104, 24);
    addAndMakeVisible (*passwordLabel);

    emailEditor = makeEditor ("Email");
    emailEditor->setBounds (128, 234, 256, 24);
    emailEditor->addListener (this);
    addAndMakeVisible (*emailEditor);

    passwordEditor = makeEditor ("Password");
    // Masks the display only: getText still returns the typed characters, which the login rule and
    // the login itself need.
    passwordEditor->setPasswordCharacter ('*');
    passwordEditor->setBounds (128, 266, 256, 24);
    passwordEditor->addListener (this);
    addAndMakeVisible (*passwordEditor);

    resetLink = std::make_unique<AddressLinkButton> (juce::translate ("Forgot your password?"));
    // A starting address without an e-mail; refreshLoginRule replaces it when the window is shown
    // and on each text change.
    resetLink->SetAddress (StoreConfig::GetStoreServerUrl() + "/password/reset");
    resetLink->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffe8e532));
    resetLink->setBounds (86, 295, 216, 20);
    addAndMakeVisible (*resetLink);

    instructionsLabel = makeLabel ("Instructions", "Please login.", juce::Font::plain, juce::Justification::centred);
    instructionsLabel->setBounds (16, 197, 368, 32);
    addAndMakeVisible (*instructionsLabel);

    setSize (400, 360);
}

LoginWindow::~LoginWindow()
{
    // The client would otherwise go on calling a deleted listener. Removing a listener that is not
    // registered does nothing.
    client.removeActionListener (this);

    // The frame goes first: it must not show content that is being deleted.
    if (hostingDialog != nullptr)
        hostingDialog->CloseDialog();

    // Left to the member order, the dialog would be deleted after the controls, which are declared
    // below it and so are destroyed first.
    hostingDialog.reset();
}

void LoginWindow::RegisterWith (ZTInternet& storeClient)
{
    auto* target = &storeClient;
    // The factory holds a plain pointer and no ownership, so it must not run once the client is
    // gone.
    storeClient.SetLoginWindowFactory ([target] { return std::make_unique<LoginWindow> (*target); });
}

//==============================================================================
bool LoginWindow::IsAcceptableLogin (const juce::String& email, const juce::String& password)
{
    // Positions and lengths count characters: juce::String indexes by code point.
    const int at = email.indexOfChar ('@');
    return at >= 1
        && email.lastIndexOfChar ('.') > at + 1
        && ! email.endsWithChar ('.')
        && password.length() > 4;
}

juce::String LoginWindow::PasswordResetAddress (const juce::String& email)
{
    // Escaped: "+", "&", "#", "%" or a blank in an address would change the link.
    return StoreConfig::GetStoreServerUrl() + "/password/reset?email=" + juce::URL::addEscapeChars (email, true);
}

juce::String LoginWindow::Windows7SupportAddress()
{
    // The site address comes from the build and must have no slash at its end, since the path
    // brings its own.
    return juce::String (OLVANE_SUPPORT_SITE_URL) + "/article/521-cannot-log-in-windows-7";
}

bool LoginWindow::IsShowing() const
{
    // Both tests are needed: after a successful login the dialog is closed but the pointer stays
    // set.
    return hostingDialog != nullptr && hostingDialog->IsContentAttached();
}

void LoginWindow::refreshLoginRule()
{
    // The link follows the field at each keystroke, even while the address is incomplete; an empty
    // field gives a link ending in "email=".
    resetLink->SetAddress (PasswordResetAddress (emailEditor->getText()));
    loginButton->setEnabled (IsAcceptableLogin (emailEditor->getText(), passwordEditor->getText()));
}

// Create Account and the password link are left out, so they stay usable while a login is pending.
void LoginWindow::setInputsEnabled (bool enabled)
{
    loginButton->setEnabled (enabled);
    emailEditor->setEnabled (enabled);
    passwordEditor->setEnabled (enabled);
}

void LoginWindow::setDimming (float alpha)
{
    auto* manager = SafeDialogManager::getInstance();
    manager->backdropAlpha = alpha;

    // There may be no backdrop at the moment; then only the manager's stored value changes.
    if (auto* backdrop = manager->GetBackdrop())
        backdrop->SetAlpha (alpha);
}

//==============================================================================
void LoginWindow::SetInstructions (juce::Component* parent)
{
    parentComponent = parent;

    if (hostingDialog != nullptr)
    {
        // The old frame has to let go of this component before a new one takes it. This also comes
        // before the registration and the dimming below, because a close that goes through
        // CanCloseDialog would undo both.
        hostingDialog->CloseDialog();
        hostingDialog.reset();
    }

    // Registered exactly once, however often the window is shown.
    client.removeActionListener (this);
    client.addActionListener (this);

    emailEditor->setColour (juce::TextEditor::textColourId, juce::Colours::black);

    const auto account = client.GetAccount();
    emailEditor->setText (account.userName, false);
    passwordEditor->setText (account.password, false);

    instructionsLabel->setText (client.IsLoggedIn()
                                    ? juce::String()
                                    : "To use the " + ZTPrefs::getInstance()->GetFullProductName()
                                          + " please login to the Vaskel Audio server.",
                                juce::dontSendNotification);

    // The setText calls above send no change message, so textEditorTextChanged does not run for
    // them and the button and link must be brought up to date here.
    refreshLoginRule();

    hostingDialog = std::make_unique<SafeDialog> (true, false, false);
    hostingDialog->listener = this;
    hostingDialog->scaleToFit = true;

    // No dimming behind the sign-in window; it comes back when the window closes.
    setDimming (0.0f);

    auto title = juce::translate ("Login");

    // Added after the translation, so the marker reads the same whatever the language.
    if (client.IsUsingTestServer())
        title << " (TEST SERVER)";

    // The id must match the one CanCloseDialog tests, or closing would skip its clean-up.
    hostingDialog->ShowCentred (parent, this, title, "login");
}

void LoginWindow::textEditorTextChanged (juce::TextEditor&)
{
    refreshLoginRule();
}

void LoginWindow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The button's state stands for both the login rule and the wait for an answer, so Return does
    // nothing in either case. triggerClick posts the click; buttonClicked runs later from the
    // message queue.
    if (loginButton->isEnabled())
        loginButton->triggerClick();
}

void LoginWindow::buttonClicked (juce::Button* button)
{
    if (button == createAccountButton.get())
    {
        // Follows the server the client is using, whereas the password link is built from
        // StoreConfig's address.
        olvane::platform::openWebAddress (client.getServerUrl() + "/register");
    }
    else if (button == loginButton.get())
    {
        const auto email = emailEditor->getText().toLowerCase().trim();
        client.Login (nullptr, email, passwordEditor->getText());
        setInputsEnabled (false);
    }
}

void LoginWindow::actionListenerCallback (const juce::String& message)
{
    // Any event ends the wait for the login, whatever it says.
    setInputsEnabled (true);

    if (message == Events::loggedIn)
    {
        if (hostingDialog != nullptr)
            hostingDialog->CloseDialog();

        // Repeated here so that the alpha returns whether or not closing the dialog asks
        // CanCloseDialog; setting it twice does no harm.
        setDimming (dimmedAlpha);
    }
    else if (message == Events::loginFailed)
    {
        // The window stays open with its text, so the user can correct it and try again.
        messageDialog.ShowMessageBox ("login-failed", SafeMsgDialog::warningIcon, juce::translate ("Login Failed"),
                                      juce::translate ("There was a problem logging in. Please double check your "
                                                       "email and password and try again."));
    }
    else if (message == Events::noInternet)
    {
        // Calling an empty std::function would throw, so a check set to null falls through to the
        // plain message. The two messages have different ids because DialogResult reacts to the
        // Windows 7 question alone.
        if (isWindows7 != nullptr && isWindows7())
            messageDialog.AskYesNo ("no-internet-win-7", SafeMsgDialog::warningIcon, juce::translate ("Internet Issue"),
                                    juce::translate ("There was a problem logging in. Please make sure you have an "
                                                     "internet connection and that there aren't any firewalls blocking "
                                                     "the software. Since you are on Windows 7, you'll also need to "
                                                     "ensure TLS 1.2 is enabled. Would you like to learn how to fix this?"));
        else
            messageDialog.ShowMessageBox ("no-internet", SafeMsgDialog::warningIcon, juce::translate ("Internet Issue"),
                                          juce::translate ("There was a problem logging in. Please make sure you have "
                                                           "an internet connection and that there aren't any firewalls "
                                                           "blocking the software and try again."));
    }
}

bool LoginWindow::CanCloseDialog (const juce::String& dialogId)
{
    // Cleaning up for another dialog's id would cut this window off from the client's events while
    // it is still shown.
    if (dialogId != "login")
        return false;

    // Stays off the client's list until the next SetInstructions registers the window again.
    client.removeActionListener (this);
    setDimming (dimmedAlpha);
    return true;
}

bool LoginWindow::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Any other id or result opens nothing, and the return value is true either way.
    if (dialogId == "no-internet-win-7" && result == 3)
        olvane::platform::openWebAddress (Windows7SupportAddress());

    return true;
}

void LoginWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}
