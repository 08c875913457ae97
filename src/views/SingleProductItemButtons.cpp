// The tile's controls: their creation, the rules that set them from the snapshot, their places
// and what their clicks do.

#include "views/SingleProductItem.h"

#include "platform/DesktopOpener.h"
#include "products/ProductsManager.h"
#include "services/UserDataFolder.h"
#include "store/ZTInternet.h"
#include "ui/ZTLookAndFeel.h"
#include "views/ProductItemTexts.h"
#include "views/ProductListView.h"

namespace
{
std::unique_ptr<juce::DrawableButton> makeImageButton (const juce::String& name)
{
    // Stretched pictures fill the button's bounds, so the sizes set in CreateButtons decide the
    // look, not the size of the SVG.
    return std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageStretched);
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& text, juce::Colour colour, juce::Font font)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setColour (juce::Label::textColourId, colour);
    label->setFont (font);
    return label;
}

void setImages (juce::DrawableButton& button, const ProductTileArtwork::ButtonImages& images, const juce::String& text)
{
    // Copying the pictures into the button costs more than comparing: only a change is applied.
    auto tag = juce::String::toHexString ((juce::pointer_sized_int) &images);

    // The address of the picture set serves as its identity, which works because the artwork stays
    // in place in the owning list. Install and update are separate members, so switching between
    // them changes the tag. Pictures replaced inside the same set would not be noticed.
    if (button.getProperties()["images"].toString() != tag)
    {
        images.ApplyTo (button);
        button.getProperties().set ("images", tag);
    }

    button.setButtonText (text);
}
} // namespace

void SingleProductItem::CreateButtons()
{
    {
        const juce::ScopedLock sl (*product);
        stage = product->GetStage();

        // A tile is made whenever its row scrolls into view, also while the product installs:
        // it starts from the whole snapshot so that it never shows a nameless card.
        TakeSnapshot();
    }

    // The picture is read from the image cache after the stage lock is released: a slow disk
    // must not hold up the install thread, which takes that lock at every stage change.
    imageComponent = std::make_unique<juce::ImageComponent>();
    // Lets mouse events through to the tile, whose mouseMove and mouseUp handle hovering and
    // clicks on the picture.
    imageComponent->setInterceptsMouseClicks (false, false);
    imageComponent->setImagePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                       | juce::RectanglePlacement::fillDestination);
    auto H = getHeight();
    // At the normal height of 165 this is 0.66 * (165 - 24) = 93.06, cut to 93. The picture then
    // spans 24 to 204 across and 24 to 117 down, and the controls below are placed from those
    // edges.
    imageComponent->setBounds (2 * margin, 2 * margin, 180, juce::jmax (0, (int) (0.66 * juce::jmax (0, H - 2 * margin))));
    LoadImage();

    auto image = imageComponent->getBounds();
    auto* theme = ZTLookAndFeel::getInstanceWithoutCreating();
    // The look-and-feel may not exist, in which case the texts are white.
    auto textColour = theme != nullptr ? theme->GetColour ("vaskel-product-text") : juce::Colours::white;
    const ProductTileArtwork* artwork = owner != nullptr ? &owner->GetArtwork() : nullptr;

    installButton = makeImageButton ("Install");
    // With the picture above this gives x 209 and y 120. The y value is final, as PlaceActionRow
    // and resized only move controls sideways.
    installButton->setBounds (image.getRight() + textGap / 2, image.getBottom() + 3, buttonWidth, buttonHeight);

    uninstallButton = makeImageButton ("Uninstall");
    uninstallButton->setButtonText ("Uninstall");
    uninstallButton->setBounds (installButton->getRight() + buttonGap, installButton->getY(), buttonWidth, buttonHeight);

    cancelButton = makeImageButton ("Cancel");
    cancelButton->setBounds (uninstallButton->getRight() + buttonGap, installButton->getY(), buttonHeight, buttonHeight);

    cartButton = makeImageButton ("Add To Cart");
    cartButton->setBounds (getWidth() - textGap - buttonWidth, installButton->getY(), buttonWidth, buttonHeight);

    if (artwork != nullptr)
    {
        setImages (*installButton, artwork->install, "Install");
        setImages (*uninstallButton, artwork->uninstall, "Uninstall");
        setImages (*cancelButton, artwork->cancel, {});
        setImages (*cartButton, artwork->addToCart, "Add to Cart");
    }

    latestVersionLabel = makeLabel ({}, textColour, juce::Font (13.0f, juce::Font::bold));
    latestVersionLabel->setBounds (image.getRight() + 5, 93, 240, labelHeight);

    installedVersionLabel = makeLabel ({}, textColour, juce::Font (13.0f));
    // Sits directly above the latest version: 73 plus the label height of 20 is 93.
    installedVersionLabel->setBounds (image.getRight() + 5, 73, 240, labelHeight);

    userGuideButton = std::make_unique<juce::TextButton> ("User Guide");
    userGuideButton->getProperties().set ("textColor", textColour.toString());
    userGuideButton->getProperties().set ("link_style", true);
    userGuideButton->getProperties().set ("font_size", 13);
    userGuideButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    userGuideButton->setBounds (latestVersionLabel->getRight() + buttonGap, 93, 60, labelHeight);

    separatorLabel = makeLabel ("|", textColour, juce::Font (12.0f));
    separatorLabel->setBounds (userGuideButton->getRight() + buttonGap, 93, 20, labelHeight);

    runStandaloneButton = std::make_unique<juce::TextButton> ("Run Standalone");
    runStandaloneButton->getProperties().set ("link_style", true);
    runStandaloneButton->getProperties().set ("font_size", 13);
    runStandaloneButton->setBounds (separatorLabel->getRight() + buttonGap, 93, linkWidth, labelHeight);

    // One listener serves all six buttons, and buttonClicked tells them apart by pointer.
    for (auto* button : std::initializer_list<juce::Button*> { installButton.get(), uninstallButton.get(), cancelButton.get(),
                                                                cartButton.get(), userGuideButton.get(), runStandaloneButton.get() })
        button->addListener (this);

    addAndMakeVisible (*imageComponent);
    addAndMakeVisible (*installButton);
    addAndMakeVisible (*uninstallButton);
    // Cancel and cart are added hidden, and appear only once ApplyControlRules shows them.
    addChildComponent (*cancelButton);
    addChildComponent (*cartButton);
    addAndMakeVisible (*latestVersionLabel);
    addAndMakeVisible (*installedVersionLabel);
    addAndMakeVisible (*userGuideButton);
    addAndMakeVisible (*separatorLabel);
    addAndMakeVisible (*runStandaloneButton);

    // This must come last, because Refresh uses all the controls without null checks. It does not
    // animate, so a new tile gets its full height at once. For a product that is downloading or
    // installing, that calls the owner's TileHeightChanged before the constructor has returned.
    Refresh (false);
}

//==============================================================================
void SingleProductItem::ApplyControlRules (bool loggedIn)
{
    const ProductTileArtwork* artwork = owner != nullptr ? &owner->GetArtwork() : nullptr;

    // An unbound product shows none of the controls for installing, versions or links. The cart
    // button is left out of this list because its own rule below applies to both cases.
    if (! isBound)
    {
        for (juce::Component* c : std::initializer_list<juce::Component*> { installButton.get(), uninstallButton.get(), cancelButton.get(),
                                                                              runStandaloneButton.get(), userGuideButton.get(), separatorLabel.get(),
                                                                              installedVersionLabel.get(), latestVersionLabel.get() })
            c->setVisible (false);
    }
    else
    {
        auto recordOwned = productRecord.bOwnedByUser;
        // Install, uninstall and the standalone link are enabled only in this stage, so no second
        // job can be started from the tile while one is queued or running.
        auto normal = stage == CP_NORMAL;

        latestVersionLabel->setVisible (isInstalled && recordOwned);
        installedVersionLabel->setVisible (isInstalled || recordOwned);

        // A paid product that is neither owned nor installed has no install button; if the user is
        // logged in and it is sold individually, the cart button is offered instead.
        installButton->setVisible (isInstalled || isFree || isOwned);
        auto showsUpdate = isInstalled && hasUpdate;

        if (artwork != nullptr)
            setImages (*installButton, showsUpdate ? artwork->update : artwork->install, showsUpdate ? "Update" : "Install");

        // A first install needs just the normal stage. An installed product needs an update to
        // fetch and a logged-in user as well.
        if (! isInstalled)
            installButton->setEnabled (normal);
        else
            installButton->setEnabled (hasUpdate && loggedIn && normal);

        uninstallButton->setVisible (true);
        uninstallButton->setEnabled (isInstalled && normal);

        userGuideButton->setVisible (isInstalled);
        userGuideButton->setEnabled (productRecord.help_url.isNotEmpty());

        auto showsLinks = isInstalled && ! IsUserFolderForced();
        runStandaloneButton->setVisible (showsLinks);
        separatorLabel->setVisible (showsLinks);
        runStandaloneButton->setEnabled (standaloneExists && normal && recordOwned);

        // Waiting and downloading stages can be cancelled. While installing or uninstalling, the
        // button stays visible but disabled.
        cancelButton->setVisible (stage != CP_NORMAL && stage != CP_SCANNING);
        cancelButton->setEnabled (stage != CP_INSTALLING && stage != CP_UNINSTALLING);
    }

    cartButton->setVisible (! isFree && loggedIn && ! purchaseRecord.not_sold_individually && ! isOwned);

    if (artwork != nullptr)
        setImages (*cartButton, isInCart ? artwork->removeFromCart : artwork->addToCart, isInCart ? "Remove from Cart" : "Add to Cart");
}

void SingleProductItem::PlaceActionRow()
{
    // x walks along the row from the picture, so a hidden install button leaves no hole and
    // uninstall moves up to its place.
    auto x = imageComponent->getRight() + textGap;

    if (installButton->isVisible())
    {
        installButton->setTopLeftPosition (x, installButton->getY());
        x += installButton->getWidth() + buttonGap;

        // Cancel stands beside the button whose job it stops. With the picture ending at 204,
        // install spans 214 to 334 and x is 344; taking off 7 puts cancel at 337, 3 pixels from
        // install. Its 24 pixels and 3 more put uninstall at 364.
        if (stage == CP_WAITING_TO_DOWNLOAD || stage == CP_DOWNLOADING || stage == CP_WAITING_TO_INSTALL || stage == CP_INSTALLING)
        {
            x -= 7;
            cancelButton->setTopLeftPosition (x, cancelButton->getY());
            x += cancelButton->getWidth() + 3;
        }
    }

    if (uninstallButton->isVisible())
    {
        uninstallButton->setTopLeftPosition (x, uninstallButton->getY());
        x += buttonWidth + buttonGap;

        // Here cancel follows uninstall instead. With install at 214, uninstall spans 344 to 464
        // and cancel goes to 467.
        if (stage == CP_WAITING_TO_UNINSTALL || stage == CP_UNINSTALLING)
        {
            x -= 7;
            cancelButton->setTopLeftPosition (x, cancelButton->getY());
        }
    }
}

int SingleProductItem::BannerWidth() const
{
    // A tile without an owner or a banner picture still gets a layout, using 199 here and a height
    // of 85 in GetPriceBannerBounds.
    if (owner == nullptr || owner->GetArtwork().priceBanner == nullptr)
        return 199;

    return juce::roundToInt (owner->GetArtwork().priceBanner->getDrawableBounds().getWidth());
}

juce::Rectangle<int> SingleProductItem::GetPriceBannerBounds() const
{
    auto bw = BannerWidth();
    auto bh = owner != nullptr && owner->GetArtwork().priceBanner != nullptr
                  ? juce::roundToInt (owner->GetArtwork().priceBanner->getDrawableBounds().getHeight()) : 85;
    // In a tile 700 wide with the fallback banner, w is 676 and the left edge is 12 + 676 - 10 -
    // 199 = 479. The top is at 7.
    auto w = juce::jmax (0, getWidth() - 2 * margin);
    return { margin + w - textGap - bw, margin - 5, bw, bh };
}

void SingleProductItem::resized()
{
    // cartButton stands for all the controls, so CreateButtons must not resize the tile between
    // making it and making the last of the links.
    if (cartButton == nullptr)
        return;     // still being built

    auto bw = BannerWidth();
    auto left = GetPriceBannerBounds().getX();

    // The cart button and the links are placed from the banner's edges, so they follow the tile's
    // width. With the left edge at 479 and a banner 199 wide, a cart button 120 wide goes to 553.
    // The install row hangs on the picture and is not moved here.
    cartButton->setTopLeftPosition (left + bw - 5 - cartButton->getWidth(), cartButton->getY());
    userGuideButton->setTopLeftPosition (left + 9, userGuideButton->getY());
    separatorLabel->setTopLeftPosition (left + bw / 2 - 16, separatorLabel->getY());
    runStandaloneButton->setTopLeftPosition (left + bw - 4 - runStandaloneButton->getWidth(), runStandaloneButton->getY());
}

//==============================================================================
void SingleProductItem::buttonClicked (juce::Button* button)
{
    if (owner == nullptr)
        return;

    auto& manager = owner->GetProductsManager();

    if (button == installButton.get())
    {
        // An owned product is queued for install or update, and one that costs nothing is first
        // requested from the store. For an unowned product with a price the click does nothing.
        if (productRecord.bOwnedByUser)
        {
            // The product is looked up again by its ID, and nothing is queued if the manager no
            // longer has it.
            if (auto* found = manager.FindProduct (productRecord.productID))
                manager.AddProductToInstall (found, -1);

            manager.ShowFirstInstallOptionsIfNeeded();
            installButton->setEnabled (false);
            uninstallButton->setEnabled (false);
            // Refresh runs ApplyControlRules, so the product's stage decides how the two buttons
            // end up.
            Refresh (false);
        }
        else if (productRecord.priceInUSCents == 0)
        {
            // There is no Refresh on this path, so both buttons stay disabled until a later one
            // applies the rules again.
            installButton->setEnabled (false);
            uninstallButton->setEnabled (false);
            owner->GetStoreClient().AddFreeItem (productRecord);
        }
    }
    else if (button == uninstallButton.get())
    {
        // The member keeps the dialog alive after this method returns. Nothing is queued here: the
        // answer arrives in DialogResult under the same "uninstall" ID.
        confirmDialog = std::make_unique<SafeMsgDialog> (this, this);
        confirmDialog->AskYesNo ("uninstall", SafeMsgDialog::questionIcon, "Uninstall",
                                 "Are you sure you want to uninstall " + productRecord.name + " ?", "Yes", "No");
    }
    else if (button == cancelButton.get())
    {
        // The tile is not refreshed here; it follows when a CP_StageChanged message reaches it.
        manager.RemoveProductFromQueues (product.get());
    }
    else if (button == userGuideButton.get())
    {
        // The address comes from the server: only http and https addresses are opened.
        olvane::platform::openWebAddress (productRecord.help_url);
    }
    else if (button == runStandaloneButton.get())
    {
        RunStandalone();
    }
    else if (button == cartButton.get())
    {
        // The cart works with the ID of the purchase record, not that of the product record, and
        // without one there is nothing to request.
        auto purchaseID = product->GetPurchaseRecord().productID;

        if (purchaseID.isEmpty())
            return;

        // Request 3 goes out for a product already in the cart and 2 for one that is not, matching
        // the Remove and Add faces of the button. The product is asked directly, since the
        // snapshot may be older.
        owner->GetStoreClient().CartRequest (this, product->IsInCart() ? 3 : 2, { purchaseID });
        manager.NoteCartChangedByTile();
    }
}

void SingleProductItem::RunStandalone()
{
    auto executables = product->GetStandaloneExecutables();

    // A single program starts at once, none does nothing, and several bring up a menu.
    if (executables.size() == 1)
    {
        product->RunStandalone (0);
        return;
    }

    if (executables.isEmpty())
        return;

    juce::PopupMenu menu;

    // A popup menu returns 0 when it is dismissed, so the item IDs start at 1 and the callback
    // takes 1 off again: the second program has ID 2 and index 1.
    for (int i = 0; i < executables.size(); ++i)
        menu.addItem (i + 1, ProductItemTexts::ProgramName (executables[i]));

    // The product is held by the callback: the tile may be parked or gone when the choice comes.
    owner->ShowMenu (menu, [chosenFrom = product] (int id)
    {
        if (id > 0)
            chosenFrom->RunStandalone (id - 1);
    });
}

bool SingleProductItem::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Any other dialog, or any answer but yes, changes nothing.
    if (dialogId == "uninstall" && result == SafeMsgDialog::yesResult && owner != nullptr)
    {
        auto& manager = owner->GetProductsManager();
        installButton->setEnabled (false);
        uninstallButton->setEnabled (false);
        // Uninstalling is queued with the snapshot's record, not with the product object that the
        // install path passes.
        manager.AddProductToUninstall (productRecord);
        manager.ShowFirstInstallOptionsIfNeeded();
        Refresh (false);
    }

    return true;
}
