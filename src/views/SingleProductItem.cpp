/*
 * Keeps one tile in step with its product: its snapshot, texts, height, picture and mouse hover. A
 * stage message reaches actionListenerCallback, which calls Refresh; that copies the product under
 * its lock, sets the controls from the copy and lets UpdateStatusBar start or stop the timers. The
 * timer ticks then move the height through SetHeight, which tells the owning list. The product
 * must not be null, while the owner may be, and each use of it is guarded.
 */
#include "views/SingleProductItem.h"

#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "views/ProductItemTexts.h"
#include "views/ProductListView.h"

namespace
{
bool keepsSnapshot (int stage)
{
    // The install and uninstall threads and the scanner rewrite the product's records and files
    // in these stages: the tile shows what it last saw until the work is over.
    return stage == CP_SCANNING || stage == CP_INSTALLING || stage == CP_UNINSTALLING;
}
} // namespace

SingleProductItem::SingleProductItem (VaskelProduct* productToShow, ProductListView* ownerList, int width)
    : product (productToShow), owner (ownerList)
{
    jassert (product != nullptr);
    // The product is shared and may outlive the tile, so the destructor has to take this listener
    // off again.
    product->addActionListener (this);
    // This calls resized before any control exists, which is why resized returns early. The height
    // must be set before CreateButtons, which derives the picture's size from it.
    setBounds (getX(), getY(), width, normalHeight);
    CreateButtons();
}

SingleProductItem::~SingleProductItem()
{
    product->removeActionListener (this);
    stopTimer (growTimer);
    stopTimer (shrinkTimer);
    stopTimer (statusTimer);
}

//==============================================================================
void SingleProductItem::TakeSnapshot()
{
    // The caller must hold the product's lock, as Refresh and CreateButtons do, so that the fields
    // come from one moment.
    productRecord = product->GetProductRecord();
    purchaseRecord = product->GetPurchaseRecord();
    isBound = product->IsBound (false);

    // Until detection answers, what the last run knew, or that nothing is known.
    const auto shown = product->GetShownInstall();
    installKnown = shown.known;
    isInstalled = shown.installed;
    hasUpdate = shown.hasUpdate;
    installedVersionText = shown.versionText;
    standaloneExists = product->StandaloneExeExists();
    latestVersionText = product->GetServerVersionText();
    serverBuildText = product->GetServerBuildText();
    localBuildText = product->GetLocalBuildText();
    isOwned = productRecord.bOwnedByUser;
    isInCart = product->IsInCart();
    isFree = ProductItemTexts::IsFree (purchaseRecord.price);
}

bool SingleProductItem::Refresh (bool animate)
{
    {
        // The lock covers the copy only; the store client, the labels and the layout are handled
        // after it is released.
        const juce::ScopedLock sl (*product);
        // The stage is read even when the rest of the snapshot is kept, so the controls follow the
        // new stage with the older texts and flags.
        stage = product->GetStage();

        if (! keepsSnapshot (stage))
            TakeSnapshot();
    }

    auto loggedIn = owner != nullptr && owner->GetStoreClient().IsLoggedIn();

    if (isBound)
    {
        latestVersionLabel->setText (ProductItemTexts::LatestVersion (latestVersionText, serverBuildText,
                                                                      productRecord.productID, productRecord.bOwnedByUser),
                                     juce::dontSendNotification);
        installedVersionLabel->setText (ProductItemTexts::InstalledVersion (installedVersionText, localBuildText,
                                                                            productRecord.productID, productRecord.bOwnedByUser,
                                                                            installKnown),
                                        juce::dontSendNotification);
    }

    ApplyControlRules (loggedIn);
    PlaceActionRow();
    UpdateStatusBar (! animate);
    // PlaceActionRow and the label changes don't resize the tile, so the right-hand column is laid
    // out by an explicit call.
    resized();
    repaint();
    return true;
}

bool SingleProductItem::IsStatusBarShowing() const
{
    // The running timer is itself the flag, so starting or stopping it changes this answer.
    return isTimerRunning (statusTimer);
}

bool SingleProductItem::UpdateStatusBar (bool immediate)
{
    // Read before the timers are touched below, because that changes what IsStatusBarShowing
    // returns.
    auto wasShowing = IsStatusBarShowing();

    // Stages that match neither branch, such as scanning or uninstalling, leave the height and the
    // timers as they are.
    if (stage == CP_DOWNLOADING || stage == CP_INSTALLING)
    {
        // Growing and shrinking must not run together, or each tick would undo the other.
        stopTimer (shrinkTimer);
        startTimer (statusTimer, statusTimerInterval);

        // Going from downloading to installing finds the bar already showing, so the height is
        // left alone and just the progress starts again.
        if (! wasShowing)
        {
            if (immediate)
            {
                stopTimer (growTimer);
                SetHeight (tallHeight);
            }
            else
            {
                startTimer (growTimer, resizeTimerInterval);
            }
        }

        statusProgress = 0.0;
    }
    else if (stage == CP_NORMAL || stage == CP_WAITING_TO_DOWNLOAD || stage == CP_WAITING_TO_INSTALL)
    {
        stopTimer (statusTimer);
        stopTimer (growTimer);

        // When a download ends, the first refresh stops the status timer and holds 187. A later
        // one finds the bar not showing and 187 above 165, and starts the shrink: 22 ticks of 30
        // ms, about 0.7 seconds.
        if (! wasShowing && getHeight() > normalHeight)
        {
            if (immediate)
            {
                stopTimer (shrinkTimer);
                SetHeight (normalHeight);
            }
            else if (! isTimerRunning (shrinkTimer))
            {
                // Starting a running timer resets its countdown, so frequent refreshes would hold
                // up the shrink.
                startTimer (shrinkTimer, resizeTimerInterval);
            }
        }
        else
        {
            // A bar that was showing keeps its 187 pixels for this refresh; the next one shrinks it.
            SetHeight (wasShowing ? tallHeight : normalHeight);
        }
    }

    repaint();
    return true;
}

void SingleProductItem::SetHeight (int newHeight)
{
    // An unchanged height must not make the list lay out its rows again.
    if (newHeight == getHeight())
        return;

    setSize (getWidth(), newHeight);

    if (owner != nullptr)
        owner->TileHeightChanged (*this);
}

void SingleProductItem::timerCallback (int timerID)
{
    switch (timerID)
    {
        case growTimer:
            if (getHeight() + 1 >= tallHeight)
            {
                stopTimer (growTimer);
                SetHeight (tallHeight);
            }
            else
            {
                SetHeight (getHeight() + 1);
            }
            break;

        case shrinkTimer:
            if (getHeight() - 1 < normalHeight + 1)
            {
                stopTimer (shrinkTimer);
                SetHeight (normalHeight);
            }
            else
            {
                SetHeight (getHeight() - 1);
            }
            break;

        case statusTimer:
        {
            int liveStage;

            {
                const juce::ScopedLock sl (*product);
                // The stage is read afresh at each tick, so the bar changes from real progress to
                // the sweep without waiting for a Refresh.
                liveStage = product->GetStage();
            }

            if (liveStage == CP_DOWNLOADING)
            {
                // The download reports percent and the bar takes 0 to 1, so 45 becomes 0.45.
                statusProgress = product->GetDownloadProgress() / 100.0;
            }
            else
            {
                // Outside a download the bar sweeps to and fro. From 0, steps of 0.03 reach 0.99
                // after 33 ticks; the next gives 1.02, which is cut to 1.0 and turns the step
                // negative. One way takes about a second.
                statusProgress += statusStep;

                if (statusProgress > 1.0)
                {
                    statusProgress = 1.0;
                    statusStep = -statusStep;
                }
                else if (statusProgress < 0.0)
                {
                    statusProgress = 0.0;
                    statusStep = -statusStep;
                }
            }

            repaint();
            break;
        }

        default:
            break;
    }
}

//==============================================================================
void SingleProductItem::actionListenerCallback (const juce::String& message)
{
    if (message.contains ("CP_ImageDownloaded"))
        LoadImage();
    else if (message.contains ("CP_StageChanged"))
        Refresh (true);
}

void SingleProductItem::LoadImage()
{
    if (owner == nullptr)
        return;

    juce::Image image;

    // If no valid picture is found, the one already shown stays. A later CP_ImageDownloaded
    // message tries again.
    if (owner->GetStoreClient().GetCatalog().GetProductImage (product->GetProductRecord().imageID, image, true, false,
                                                               olvane::services::PictureBound::tile)
        && image.isValid())
    {
        imageComponent->setImage (image, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                             | juce::RectanglePlacement::fillDestination);
    }
}

//==============================================================================
void SingleProductItem::mouseMove (const juce::MouseEvent& event)
{
    // The image component lets the mouse through, so these events reach the tile, and its bounds
    // are in the same coordinates as the event.
    auto hovering = imageComponent->getBounds().contains (event.getPosition());

    // Mouse moves come in large numbers, so only a change of state repaints.
    if (hovering != isHovering)
    {
        isHovering = hovering;
        repaint();
    }
}

void SingleProductItem::mouseExit (const juce::MouseEvent&)
{
    // Leaving the tile, or moving onto one of its buttons, sends no further mouseMove here, so the
    // hover has to be ended by this event.
    if (isHovering)
    {
        isHovering = false;
        repaint();
    }
}

void SingleProductItem::mouseUp (const juce::MouseEvent&)
{
    if (isHovering && owner != nullptr)
        owner->ShowProductCloseUp (productRecord);
}
