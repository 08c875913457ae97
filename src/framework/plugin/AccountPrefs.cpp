/*
 * Builds the account preferences page from fixed-position controls and keeps its text in step with
 * the store client and an optional software updater. The constructor creates the controls,
 * registers the page as a listener and loads the saved options. Store and updater messages, timer
 * ticks and RefreshControls all lead to UpdateStatus, which works out the status afresh and also
 * decides whether the timer keeps running. Clicks go through buttonClicked, which changes the
 * interface options directly and then informs the store, the toolbar or the panel's seams. The
 * window, the updater and its broadcaster are held weakly, since they may vanish while the page
 * lives.
 */
#include "framework/plugin/AccountPrefs.h"

#include "catalog/Catalog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/ZTToolbar.h"
#include "platform/DesktopOpener.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace accountprefs
{
// Ownership moves into the page's member before the control is added, because addAndMakeVisible
// stores a plain pointer and takes no ownership.
template <typename Control>
void place (juce::Component& page, std::unique_ptr<Control>& control, std::unique_ptr<Control> made,
            juce::Rectangle<int> bounds)
{
    control = std::move (made);
    page.addAndMakeVisible (*control);
    control->setBounds (bounds);
}

template <typename Button>
std::unique_ptr<Button> button (const juce::String& name, const juce::String& text = {})
{
    auto made = std::make_unique<Button> (text.isEmpty() ? name : text);
    made->setName (name);
    return made;
}

std::unique_ptr<juce::Label> label (const juce::String& name, const juce::String& text, juce::Justification justification,
                                    bool bold = false)
{
    auto made = std::make_unique<juce::Label> (name, text);
    PrefPage::StyleLabel (*made, justification, bold);
    return made;
}
} // namespace accountprefs

AccountPrefs::AccountPrefs (GuiManager* window, ZTCore& instanceCore, AccountUpdateLink* softwareUpdater,
                            const PrefsSeams& panelSeams)
    : gui (window), core (instanceCore), updater (softwareUpdater), seams (panelSeams)
{
    using namespace accountprefs;
    const auto left = juce::Justification::centredLeft, right = juce::Justification::centredRight;

    // The group frame is placed first so that it lies behind the later controls, which are its
    // siblings and not its children. It spans y 80 to 272, so the toggle at 234 with height 24
    // ends inside it at 258, and the notifications toggle at 280 falls below.
    place (*this, updateGroup, std::make_unique<juce::GroupComponent> ("new group", "Software Update"), { 16, 80, 384, 192 });
    place (*this, userNameLabel, label ("User Name Label", "Email:", right), { 16, 16, 80, 24 });

    auto editor = std::make_unique<juce::TextEditor> ("Email");
    editor->setMultiLine (false);
    editor->setReadOnly (true);
    editor->setScrollbarsShown (false);
    editor->setCaretVisible (false);
    editor->setPopupMenuEnabled (false);
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    place (*this, email, std::move (editor), { 104, 16, 296, 24 });

    place (*this, updateLogin, button<juce::TextButton> ("Update Login", "Update Login Info"), { 104, 48, 136, 24 });
    place (*this, askBeforeUpdating, button<juce::ToggleButton> ("Ask Before Updating", "Ask Before Installing Updates"), { 40, 184, 256, 24 });
    place (*this, viewAccount, button<juce::TextButton> ("viewAccount", "View Account Settings"), { 248, 48, 152, 24 });
    place (*this, checkForUpdate, button<juce::TextButton> ("check for update", "Check For Update"), { 43, 104, 150, 24 });
    place (*this, updateStatus, label ("update status", "Update Not Found", left, true), { 88, 132, 208, 24 });
    place (*this, statusLabel, label ("Status Label", "Status:", right), { 32, 132, 62, 24 });
    place (*this, showNotifications, button<juce::ToggleButton> ("Show Notifications", "Show Notifications From Vaskel Audio"), { 16, 280, 432, 24 });
    place (*this, autoInstall, button<juce::ToggleButton> ("Auto Install Updates", "Automatically Install Updates"), { 40, 160, 256, 24 });
    place (*this, doNotInstall, button<juce::ToggleButton> ("Do Not Install Updates", "Never Install Updates"), { 40, 208, 256, 24 });
    place (*this, showUpdatesOnToolbar, button<juce::ToggleButton> ("Show Updates On Toolbar"), { 40, 234, 328, 24 });

    // One radio group makes the three modes exclude each other: turning one on turns the others
    // off.
    for (auto* mode : { askBeforeUpdating.get(), autoInstall.get(), doNotInstall.get() })
        mode->setRadioGroupId (1);

    for (auto* b : { static_cast<juce::Button*> (updateLogin.get()), static_cast<juce::Button*> (askBeforeUpdating.get()),
                     static_cast<juce::Button*> (viewAccount.get()), static_cast<juce::Button*> (checkForUpdate.get()),
                     static_cast<juce::Button*> (showNotifications.get()), static_cast<juce::Button*> (autoInstall.get()),
                     static_cast<juce::Button*> (doNotInstall.get()), static_cast<juce::Button*> (showUpdatesOnToolbar.get()) })
        b->addListener (this);

    setSize (pageWidth, pageHeight);

    if (auto* link = updater.get())
    {
        // The broadcaster gets its own weak reference, so the destructor can unregister from it
        // even if the updater has gone by then.
        updaterBroadcaster = link->GetBroadcaster();

        if (auto* broadcaster = updaterBroadcaster.get())
            broadcaster->addActionListener (this);
    }

    email->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF31353A));
    UpdateStatus();
    ZTInternet::getInstance()->addActionListener (this);

    // The saved options are shown without notification; otherwise buttonClicked would run, write
    // them back and send the notifications setting to the store. Update mode 1 selects asking, 0
    // automatic installing and any other value never installing.
    const auto* options = ZTPrefs::GetInterfaceOptions();
    showNotifications->setToggleState (options->localWantsNotifications, juce::dontSendNotification);
    showUpdatesOnToolbar->setToggleState (options->shouldShowUpdatesOnToolbar, juce::dontSendNotification);
    (options->updateMode == 1 ? askBeforeUpdating : options->updateMode == 0 ? autoInstall : doNotInstall)
        ->setToggleState (true, juce::dontSendNotification);
}

AccountPrefs::~AccountPrefs()
{
    ZTInternet::getInstance()->removeActionListener (this);

    if (auto* broadcaster = updaterBroadcaster.get())
        broadcaster->removeActionListener (this);

    stopTimer();
}

void AccountPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

//==============================================================================
void AccountPrefs::UpdateStatus()
{
    auto* store = ZTInternet::getInstance();

    // The e-mail and the account button depend on the store alone, so they are refreshed before
    // the updater is looked at.
    email->setText (store->GetAccount().userName, false);
    viewAccount->setEnabled (store->IsLoggedIn());

    auto* link = updater.get();

    if (link == nullptr)
        return;

    ProductRecord plugin;
    store->GetCatalog().GetPluginItem (plugin);
    // Any difference counts, in either direction: revision 12 against compatible build 12 gives
    // false, 12 against 13 or 11 gives true.
    const auto pluginUpdate = plugin.revisionNumber != plugin.compatibleBuild;
    const auto ready = link->IsDownloadedUpdateReady();
    const auto found = link->IsNewerVersionAvailable();
    const auto installer = link->GetInstallerProductID();

    juce::String text;
    bool statusEnabled = false;

    if (store->IsDownloadingProduct (installer))
    {
        // The progress is only trusted while the download is still running when asked.
        const auto progress = store->IsDownloadingProduct (installer) ? store->GetDownloadProgress (installer) : 0;
        text = "Downloading...(" + juce::String (progress) + "%)";

        // A timer that already runs is left alone, since startTimer would restart its countdown.
        // Its ticks come back here to refresh the percentage until the store no longer reports a
        // download, and the other branch then stops it.
        if (! isTimerRunning())
        {
            checkForUpdate->setEnabled (false);
            startTimer (downloadInterval);
        }
    }
    else
    {
        // The first match wins, so an offered update hides a downloaded one that waits. With no
        // match the label is cleared; "No Update Found." needs a check requested on this page.
        if (found || pluginUpdate)
            text = "Update Found!";
        else if (ready)
        {
            text = "Update Ready To Install.";
            statusEnabled = true;
        }
        else if (checkRequested)
            text = "No Update Found.";

        stopTimer();
        checkForUpdate->setEnabled (true);
    }

    updateStatus->setEnabled (statusEnabled);
    updateStatus->setText (text, juce::dontSendNotification);
}

void AccountPrefs::actionListenerCallback (const juce::String& message)
{
    // Messages from the store client and from the updater's broadcaster both arrive here. A hidden
    // page ignores them and keeps its old values until something calls UpdateStatus again.
    if (isShowing() && (message == "logged_in" || message == "login_failed" || message == "no_internet"
                        || message == "update_downloaded"))
        UpdateStatus();
}

//==============================================================================
void AccountPrefs::toolbarStep (bool hasUpdates)
{
    if (gui == nullptr)
        return;

    if (auto* toolbar = dynamic_cast<ZTToolbar*> (gui->GetToolbar()))
        toolbar->SetUpdateItemVisible (ZTPrefs::GetInterfaceOptions()->shouldShowUpdatesOnToolbar && hasUpdates);
}

void AccountPrefs::updateModeChanged()
{
    if (seams.updateModeChanged != nullptr)
        seams.updateModeChanged();
}

void AccountPrefs::buttonClicked (juce::Button* button)
{
    const auto has = seams.hasUpdates != nullptr && seams.hasUpdates();
    auto* options = ZTPrefs::GetInterfaceOptions();
    auto* store = ZTInternet::getInstance();
    const auto on = button->getToggleState();

    if (button == updateLogin.get())
        store->ShowLoginWindow (juce::Component::SafePointer<juce::Component> (gui.getComponent()), true);
    else if (button == viewAccount.get())
    {
        const auto address = store->getServerUrl() + "/my/settings";

        if (seams.openAddress != nullptr)
            seams.openAddress (address);
        else
            olvane::platform::openWebAddress (address);
    }
    else if (button == checkForUpdate.get())
    {
        // The order matters. UpdateStatus stops the timer when nothing downloads, so startTimer
        // has to follow it, and checkRequested is set last so that the first click doesn't report
        // "No Update Found." at once; the tick 500 ms later may.
        store->RequestUserProducts (juce::Component::SafePointer<juce::Component> (gui.getComponent()));
        UpdateStatus();
        startTimer (checkInterval);
        checkRequested = true;
    }
    else if (button == showNotifications.get())
    {
        // The option and the waiting flag are set before the request goes out, so both are in
        // place whenever the reply comes.
        options->localWantsNotifications = on;
        options->awaitingMessageFromServer = true;
        store->UpdateShowNotifications (on);
    }
    else if (button == askBeforeUpdating.get() || button == autoInstall.get() || button == doNotInstall.get())
    {
        // Choosing one mode also sends a click for the radio button it turns off; acting on that
        // one would store the mode just left.
        if (! on)
            return;

        options->updateMode = button == askBeforeUpdating.get() ? 1 : button == autoInstall.get() ? 0 : 2;

        if (options->updateMode != 2)
            toolbarStep (has);

        // The panel hears of the change after updateMode is stored, so a callback that reads the
        // options sees the new mode.
        updateModeChanged();
    }
    else if (button == showUpdatesOnToolbar.get())
    {
        options->shouldShowUpdatesOnToolbar = on;

        if (gui != nullptr)
            if (auto* toolbar = dynamic_cast<ZTToolbar*> (gui->GetToolbar()))
                toolbar->SetUpdateItemVisible (on && has && options->updateMode == 1);
    }
}
