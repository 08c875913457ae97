/*
 * Builds the top bar's controls once, then keeps them current from two sources: the store client,
 * reached through its singleton, and an optional products manager. Both report to
 * actionListenerCallback, which either sets the name label or runs UpdateAccountControls; that
 * decides what is visible and ends in resized, which packs the visible buttons from the right
 * edge. Clicks open web pages, the preferences dialog or a question whose answer returns through
 * DialogResult. The manager may be null from the start or after DetachProductsManager, so code
 * that uses it tests for that first.
 */
#include "views/ControlToolbar.h"

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeMsgDialog.h"
#include "dialogs/product/DMPrefsDialog.h"
#include "platform/DesktopOpener.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "views/ChromeArtwork.h"

namespace
{
const juce::Colour toolbarGrey (0xff999a9b), toolbarWhite (0xfffdfeff), toolbarPurple (0xffaa00ff);

// Parses one drawing each for the normal, hovered and pressed states. DrawableButton copies the
// images it is given, so the three locals can be freed on return. The 30 by 30 size is a default
// that a caller may replace, as happens for the update button.
std::unique_ptr<juce::DrawableButton> makeButton (const juce::String& name, const juce::String& normal,
                                                  const juce::String& over, const juce::String& down)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    auto n = ChromeArtwork::parse (normal), o = ChromeArtwork::parse (over), d = ChromeArtwork::parse (down);
    button->setImages (n.get(), o.get(), d.get());
    button->setSize (30, 30);
    return button;
}

// Calls art once per state colour. Hovered white and pressed purple are common to the icon
// buttons, so a caller chooses the resting colour alone.
std::unique_ptr<juce::DrawableButton> makeIconButton (const juce::String& name, juce::String (*art) (juce::Colour),
                                                      juce::Colour normal)
{
    return makeButton (name, art (normal), art (toolbarWhite), art (toolbarPurple));
}

juce::StringArray cartIDs()
{
    return ZTInternet::getInstance()->GetCartProductIDs();
}
} // namespace

ControlToolbar::ControlToolbar (int width, ProductsManager* manager)
    : productsManager (manager)
{
    // Setting the size already triggers resized while no button exists; the null test there makes
    // that first call return at once.
    setBounds (getX(), getY(), width, 70);

    if (productsManager != nullptr)
        productsManager->addActionListener (this);

    ZTInternet::getInstance()->addActionListener (this);

    logoDrawable = ChromeArtwork::parse (ChromeArtwork::emblem());
    logotypeDrawable = ChromeArtwork::parse (ChromeArtwork::wordmark());

    updateButton = makeButton ("Update Olvane", ChromeArtwork::updatePill (toolbarPurple, toolbarWhite),
                               ChromeArtwork::updatePill (juce::Colour (0xff4a1c7f), toolbarWhite),
                               ChromeArtwork::updatePill (juce::Colour (0xff4a1c7f), toolbarPurple));
    // The update button keeps this place, as resized does not move it.
    updateButton->setBounds (170, 27, 330, 30);
    preferencesButton = makeIconButton ("Preferences", ChromeArtwork::gear, toolbarGrey);
    preferencesButton->setTooltip ("Preferences");
    userButton = makeIconButton ("User Icon", ChromeArtwork::user, toolbarGrey);
    helpButton = makeIconButton ("Help", ChromeArtwork::help, juce::Colour (0xff999999));
    helpButton->setTooltip ("Help");

    userNameLabel = std::make_unique<juce::Label> ("Username", juce::String());
    userNameLabel->setBounds (0, 24, 300, 20);
    userNameLabel->setJustificationType (juce::Justification::centredRight);
    userNameLabel->setFont (juce::Font (14.0f));
    userNameLabel->setColour (juce::Label::textColourId, juce::Colours::white);

    cartButton = makeIconButton ("Shopping Cart", ChromeArtwork::cart, toolbarGrey);
    cartButton->setTooltip ("Shopping Cart");

    // The constructor's own places; the first layout moves them to the right edge.
    int x = width - 35;

    for (auto* button : { preferencesButton.get(), helpButton.get(), cartButton.get(), userButton.get() })
    {
        // With a width of 800 the buttons start at x 765, 730, 695 and 660. The y of 27 outlasts
        // the first layout, because resized changes x alone.
        button->setTopLeftPosition (x, 27);
        x -= 35;
    }

    for (auto* button : { updateButton.get(), preferencesButton.get(), userButton.get(), helpButton.get(), cartButton.get() })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // addAndMakeVisible has just shown it; it stays hidden until UpdateAccountControls finds an
    // update ready.
    updateButton->setVisible (false);
    addAndMakeVisible (*userNameLabel);

    messageDialog = std::make_unique<SafeMsgDialog> (this, this);
    // The layout triggered by setBounds came before the buttons existed, so it has to be asked for
    // again.
    resized();
}

ControlToolbar::~ControlToolbar()
{
    // Both broadcasters are left before any control is released, because their messages are
    // answered by writing to the label and buttons. The client is asked for only while its
    // reference count is above zero, as it can be gone first.
    if (ZTInternet::getReferenceCount() > 0)
        ZTInternet::getInstance()->removeActionListener (this);

    DetachProductsManager();

    preferencesDialog.reset();
    messageDialog.reset();
    cartButton.reset();
    userNameLabel.reset();
    helpButton.reset();
    userButton.reset();
    preferencesButton.reset();
    updateButton.reset();
}

// Clearing the pointer makes a second call, such as the destructor's after the owner's, do
// nothing. From then on Preferences clicks return early, and the next UpdateAccountControls hides
// the update button.
void ControlToolbar::DetachProductsManager()
{
    if (productsManager != nullptr)
        productsManager->removeActionListener (this);

    productsManager = nullptr;
}

//==============================================================================
void ControlToolbar::UpdateAccountControls()
{
    auto* client = ZTInternet::getInstance();

    // Preferences are closed while a download, install or uninstall is current; without a manager
    // there is nothing to wait for, so the button is enabled.
    preferencesButton->setEnabled (productsManager == nullptr
                                   || (productsManager->GetCurrentDownload() == nullptr && productsManager->GetCurrentInstall() == nullptr
                                       && productsManager->GetCurrentUninstall() == nullptr));
    cartButton->setVisible (! cartRead || ! client->GetCartProductIDs().isEmpty());
    updateButton->setVisible (productsManager != nullptr && productsManager->IsSelfUpdateReady());

    const auto roles = client->GetUserInfo().roles;
    isDeveloperAccount = roles.contains ("admin", false) || roles.contains ("manufacturer", false);

    ProductRecord own;

    // A catalog without this item leaves the Help button as it was, shown or hidden.
    if (client->GetCatalog().FindProduct (ownProductID, own) >= 0)
        helpButton->setVisible (own.help_url.isNotEmpty());

    repaint();
    // resized leaves no space for a hidden Help or cart button, so the row is packed again after
    // the changes above; changing a child's visibility does not lay out its parent.
    resized();
}

void ControlToolbar::resized()
{
    if (preferencesButton == nullptr)
        return;

    const auto placeRightEdge = [] (juce::Component& c, int right) { c.setTopLeftPosition (right - c.getWidth(), c.getY()); };

    // With a width of 800 and everything visible, Preferences starts at 763, Help at 726, the cart
    // at 682 and the user button at 645, and the label ends at 638. With the cart hidden the user
    // button moves right to 689.
    placeRightEdge (*preferencesButton, getWidth() - 7);
    int edge = preferencesButton->getX() - 7;

    if (helpButton->isVisible())
    {
        placeRightEdge (*helpButton, edge);
        edge = helpButton->getX() - 7;
    }

    if (cartButton->isVisible())
    {
        // The additional 7 pixels make room for the count badge, which reaches 10 pixels past the
        // cart's right edge: at a width of 800 it ends at 722, just short of Help at 726.
        placeRightEdge (*cartButton, edge - 7);
        edge = cartButton->getX() - 7;
    }

    placeRightEdge (*userButton, edge);
    edge = userButton->getX() - 7;
    placeRightEdge (*userNameLabel, edge);
}

//==============================================================================
void ControlToolbar::paint (juce::Graphics& g)
{
    // With no user, nothing is painted here, not even the background.
    if (ZTPrefs::GetUserCount() <= 0)
        return;

    const int width = getWidth(), height = getHeight();
    g.setColour (juce::Colour (0xff1f1726));
    g.fillRect (0, 0, width, juce::jmin (height, 3));
    g.setColour (juce::Colour (0xff291f33));
    g.fillRect (0, 3, width, height - 3);

    if (logoDrawable != nullptr)
    {
        // At a height of 70 and a width of at least 90 the emblem gets 70 by 47 pixels, with a
        // 10-pixel margin all round below the 3-pixel strip. jmax keeps a very small bar from
        // giving a negative size.
        const int w = juce::jmax (0, juce::jmin (width, 90) - 20);
        const int h = juce::jmax (0, height - 3 - 20);
        logoDrawable->drawWithin (g, juce::Rectangle<int> (10, 13, w, h).toFloat(), juce::RectanglePlacement::centred, 1.0f);

        // The wordmark's x follows from the emblem's width, and it is drawn only together with the
        // emblem.
        if (logotypeDrawable != nullptr)
            logotypeDrawable->drawWithin (g, juce::Rectangle<int> (w + 10, 18, 200, h).toFloat(),
                                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }

    g.setFont (14.0f);

    if (isDeveloperAccount)
    {
        g.setColour (juce::Colours::white);
        g.drawText ("> Developer Account <", 0, 8, width, 20, juce::Justification::centredTop, true);
    }

    if (ZTInternet::getReferenceCount() > 0 && ZTInternet::getInstance()->IsUsingTestServer())
    {
        g.setColour (juce::Colour (0xffffff00));
        g.drawText ("(USING TEST SERVER)", 0, 26, width, 20, juce::Justification::centredTop, true);
    }
}

// The badge is painted here rather than in paint because child components are drawn over their
// parent's own painting, so the cart button would cover it.
void ControlToolbar::paintOverChildren (juce::Graphics& g)
{
    if (ZTInternet::getReferenceCount() <= 0 || cartButton == nullptr)
        return;

    const auto ids = cartIDs();

    if (ids.isEmpty())
        return;

    const juce::Rectangle<int> badge (cartButton->getRight() - 10, cartButton->getY(), 20, 20);
    g.setColour (juce::Colour (0xffffff00));
    g.fillEllipse (badge.toFloat());
    g.setColour (juce::Colour (0xff000000));
    g.setFont (14.0f);
    g.drawText (juce::String (ids.size()), badge, juce::Justification::centred, true);
}

//==============================================================================
void ControlToolbar::actionListenerCallback (const juce::String& message)
{
    // The login messages change only the label's text; the other messages handled here recompute
    // the buttons and leave the label alone.
    if (message == "got_user_info")
        userNameLabel->setText (ZTInternet::getInstance()->GetUserInfo().email, juce::dontSendNotification);
    else if (message == "login_failed")
        userNameLabel->setText ({}, juce::dontSendNotification);
    else if (message == "cart_contents")
    {
        // Must be set before the call below, which hides the cart button for an empty list only
        // once this is true. Nothing in this class sets it back.
        cartRead = true;
        UpdateAccountControls();
    }
    else if (message == "cart_price_updated" || message == "PM_DM_READY_TO_INSTALL"
             || message == "PM_STARTING_INSTALLATION_OR_UNINSTALLATION" || message == "PM_DONE_INSTALLING")
        UpdateAccountControls();
}

void ControlToolbar::buttonClicked (juce::Button* button)
{
    auto* client = ZTInternet::getInstance();

    if (button == cartButton.get())
    {
        // The address is built on the client's current server, so the page follows the server in
        // use.
        olvane::platform::openWebAddress (client->getServerUrl() + "/my/cart");
    }
    else if (button == preferencesButton.get())
    {
        // The dialog takes the manager by reference, so it cannot be built without one.
        if (productsManager == nullptr)
            return;

        // Called on each click, also when the dialog already exists, and before it is shown.
        productsManager->RememberSettingsBeforeEdit();

        // Built on first use, then reused until the destructor releases it.
        if (preferencesDialog == nullptr)
            preferencesDialog = std::make_unique<DMPrefsDialog> (*productsManager, *client);

        preferencesDialog->Show (getParentComponent());
    }
    else if (button == userButton.get())
    {
        if (client->IsLoggedIn())
            olvane::platform::openWebAddress (client->getServerUrl() + "/my/settings/profile");
        else
            client->Start (getParentComponent(), true, true, true);
    }
    else if (button == helpButton.get())
    {
        // The address comes from the store, so only a web address is ever opened.
        ProductRecord own;

        if (client->GetCatalog().FindProduct (ownProductID, own) >= 0)
            olvane::platform::openWebAddress (own.help_url);
    }
    else if (button == updateButton.get())
    {
        // This only asks; the installer is run from DialogResult, which recognises the question by
        // its ID.
        messageDialog->AskYesNo ("install_update", SafeMsgDialog::informationIcon, "Install Update?",
                                 "Olvane will shut down before installing the update. Would you like to continue?");
    }
}

bool ControlToolbar::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // The manager is tested here because it may have been detached while the question was open.
    if (dialogId == "install_update" && result == SafeMsgDialog::yesResult && productsManager != nullptr)
        productsManager->RunOlvaneInstaller();

    return true;
}
