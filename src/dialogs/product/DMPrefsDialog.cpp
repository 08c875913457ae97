/*
 * Edits a copy of the product manager's settings. Show takes the copy, fills the controls from it
 * and opens a new host dialog; CanCloseDialog hands the copy back, has it stored and tells the
 * manager's listeners. It always accepts, so closing means saving and there is no way to discard
 * changes. The login, account, cache and log buttons act at once, apart from that copy. Answers
 * from message boxes arrive in DialogResult, and login news in actionListenerCallback, which
 * refreshes the controls.
 */
#include "dialogs/product/DMPrefsDialog.h"

#include "platform/DesktopOpener.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace
{
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, const juce::String& text,
                                                  juce::Rectangle<int> bounds)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        button->setButtonText (text);
        button->setBounds (bounds);
        return button;
    }

    // Translates the caption itself, unlike makeButton, whose callers pass text ready to show.
    std::unique_ptr<juce::GroupComponent> makeGroup (const juce::String& name, const juce::String& text,
                                                     juce::Rectangle<int> bounds)
    {
        auto group = std::make_unique<juce::GroupComponent> (name, juce::translate (text));
        group->setBounds (bounds);
        return group;
    }

    // In the dialog's coordinates each rectangle lies within the Custom Install group, which spans
    // (16, 224) to (472, 512); the fourth, for example, ends at (425, 482). If the group is moved
    // or shrunk, these numbers have to follow.
    const InstallOptionsControls::Layout layout {
        { 73, 395, 352, 24 }, { 40, 365, 264, 24 }, { 436, 395, 24, 24 },
        { 73, 458, 352, 24 }, { 41, 429, 244, 24 }, { 436, 459, 24, 24 },
        { 40, 253, 184, 24 }, { 208, 253, 117, 24 }, { 208, 280, 168, 24 }, { 40, 280, 141, 24 }, { 344, 256, 104, 24 },
        { 40, 336, 416, 24 }
    };

    const juce::Colour emailBackground (0xff31353a);
} // namespace

DMPrefsDialog::DMPrefsDialog (ProductsManager& managerToUse, ZTInternet& client)
    : manager (managerToUse), storeClient (client)
{
    messageDialog = std::make_unique<SafeMsgDialog> (this, this);

    installGroup = makeGroup ("vst2FolderGroup", "Custom Install", { 16, 224, 456, 288 });
    accountGroup = makeGroup ("new group", "Account", { 16, 10, 458, 150 });
    addAndMakeVisible (*installGroup);
    addAndMakeVisible (*accountGroup);

    emailLabel = std::make_unique<juce::Label> ("User Name Label", juce::translate ("Email:"));
    emailLabel->setFont (juce::Font (15.0f, juce::Font::plain));
    emailLabel->setJustificationType (juce::Justification::centredRight);
    emailLabel->setEditable (false, false, false);
    emailLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    emailLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour());
    emailLabel->setBounds (25, 40, 80, 24);
    addAndMakeVisible (*emailLabel);

    email = std::make_unique<juce::TextEditor> ("Email");
    email->setMultiLine (false);
    email->setReturnKeyStartsNewLine (false);
    email->setReadOnly (true);
    email->setScrollbarsShown (false);
    email->setCaretVisible (false);
    email->setPopupMenuEnabled (false);
    email->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    email->setColour (juce::TextEditor::backgroundColourId, emailBackground);
    email->setBounds (113, 40, 296, 24);
    addAndMakeVisible (*email);

    updateLogin = makeButton ("Update Login", juce::translate ("Update Login Info"), { 113, 72, 136, 24 });
    viewAccount = makeButton ("viewAccount", juce::translate ("View Account Settings"), { 257, 72, 152, 24 });
    clearCache = makeButton ("Clear Cache", juce::translate ("Clear Cache Files"), { 296, 184, 136, 24 });
    showLogFolder = makeButton ("Show Log Folder", "Show Log Folder", { 48, 184, 136, 24 });
    closeButton = makeButton ("close", juce::translate ("Close"), { 344, 531, 136, 24 });

    showHighlighted = std::make_unique<juce::ToggleButton> ("bShowHighlitedProducts");
    showHighlighted->setButtonText (juce::translate ("Show Highlighted Products From Vaskel Audio"));
    showHighlighted->setBounds (111, 112, 353, 24);

    // The casts give the list one element type, which the loop needs since the toggle is not a
    // TextButton.
    for (juce::Button* button : { (juce::Button*) updateLogin.get(), (juce::Button*) viewAccount.get(),
                                  (juce::Button*) clearCache.get(), (juce::Button*) showLogFolder.get(),
                                  (juce::Button*) closeButton.get(), (juce::Button*) showHighlighted.get() })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Comes after messageDialog, which is dereferenced here.
    options = std::make_unique<InstallOptionsControls> (*this, settings, *messageDialog, layout);

    storeClient.addActionListener (this);
    // The Close button ends at 344 + 136 = 480 and 531 + 24 = 555, which leaves 10 pixels at the
    // right and bottom.
    setSize (490, 565);
}

DMPrefsDialog::~DMPrefsDialog()
{
    // The reference does not keep the client alive, so it is left untouched when no references are
    // counted any more.
    if (ZTInternet::getReferenceCount() > 0)
        storeClient.removeActionListener (this);

    // The host uses this component as content and listener, so it is closed before the members are
    // destroyed.
    if (hostingDialog != nullptr)
        hostingDialog->CloseDialog();
}

void DMPrefsDialog::Show (juce::Component* parent)
{
    settings = manager.GetSettingsCopy();
    // The copy goes back whole on closing, so unless something sets it again, this also switches
    // the option off in the manager's settings.
    settings.InstallAU = false;
    email->setColour (juce::TextEditor::backgroundColourId, emailBackground);
    UpdateControls();

    if (hostingDialog != nullptr)
        hostingDialog->CloseDialog();

    hostingDialog = std::make_unique<SafeDialog> (true, false, false);
    hostingDialog->listener = this;
    hostingDialog->ShowCentred (parent, this, juce::translate ("Preferences"), "preferences");
}

void DMPrefsDialog::UpdateControls()
{
    // The email and the toggle are set without notification, so a refresh is not taken for a
    // user's change.
    email->setText (storeClient.GetAccount().userName, false);
    showHighlighted->setToggleState (settings.ShowHighlitedProducts, juce::dontSendNotification);
    options->UpdateControls();
}

bool DMPrefsDialog::isShowing() const
{
    return hostingDialog != nullptr && hostingDialog->IsContentAttached();
}

//==============================================================================
bool DMPrefsDialog::CanCloseDialog (const juce::String&)
{
    // The copy is tidied, handed over and then saved, in that order, because SaveSettingsNow takes
    // no settings of its own.
    InstallOptionsControls::ClearEmptyCustomFolders (settings);
    manager.SetSettings (settings);

    // Stored at once, as the first-install options are: a kill must not undo the user's choice.
    if (! manager.SaveSettingsNow())
        juce::Logger::writeToLog ("The preferences could not be stored now; they are stored at exit");

    manager.sendActionMessage ("PM_PREFERENCES_UPDATED");
    return true;
}

bool DMPrefsDialog::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Returning true afterwards lets SafeMsgDialog close the box. The answer to the cache message
    // passes through here as well.
    options->DialogResult (dialogId, result);
    return true;
}

void DMPrefsDialog::actionListenerCallback (const juce::String& message)
{
    // A closed dialog needs no refresh, since Show fills the controls each time.
    if (isShowing() && (message == "logged_in" || message == "login_failed" || message == "no_internet"))
        UpdateControls();
}

void DMPrefsDialog::buttonClicked (juce::Button* button)
{
    if (button == updateLogin.get())
    {
        storeClient.ShowLoginWindow (this, true);
    }
    else if (button == viewAccount.get())
    {
        olvane::platform::openWebAddress (storeClient.getServerUrl() + "/my/settings/profile");
    }
    else if (button == clearCache.get())
    {
        clearCacheFiles();
    }
    else if (button == showLogFolder.get())
    {
        revealLogFile();
    }
    else if (button == showHighlighted.get())
    {
        // JUCE has already flipped the toggle when this runs. The choice stays in the copy until
        // the dialog closes.
        settings.ShowHighlitedProducts = showHighlighted->getToggleState();
        UpdateControls();
    }
    else if (button == closeButton.get())
    {
        // CanCloseDialog does the saving, so it has to run before the close; it ignores the id.
        if (CanCloseDialog ({}) && hostingDialog != nullptr)
            hostingDialog->CloseDialog();
    }
}

void DMPrefsDialog::clearCacheFiles()
{
    ZTPrefs::getInstance()->DeleteLogFiles();
    storeClient.ResetAndRestart (true);
    messageDialog->ShowMessageBox ("cache_cleared", SafeMsgDialog::informationIcon, juce::translate ("Cached Files Cleared!"),
                                   juce::translate ("Your cached files, images and product database have been cleared!"));
}

void DMPrefsDialog::revealLogFile()
{
    const auto logFile = ZTPrefs::getInstance()->GetLogFile();

    // A default File stands for no path, so there is nothing to reveal.
    if (logFile == juce::File())
        return;

    juce::Logger::writeToLog ("Show log was clicked and the log file is: " + logFile.getFullPathName());
    olvane::platform::revealFile (logFile);
}

void DMPrefsDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}
