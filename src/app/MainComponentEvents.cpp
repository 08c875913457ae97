// The main component's reactions: the event table, the answers to its questions, the deferred
// end of the start-up and the scrolling of the list to the product being worked on.
#include "app/EventTable.h"
#include "app/MainComponent.h"

#include "dialogs/SafeDialogManager.h"
#include "products/ProductsManager.h"
#include "services/SystemHelpers.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace
{
const juce::String ownItemID ("6647");
constexpr int scrollIntervalMs = 30, scrollMargin = 10, scrollDivisor = 10;

bool anyMouseButtonDown()
{
    return juce::Desktop::getInstance().getMainMouseSource().isDragging()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

/** Products made from the library before the catalog held their installers and plug-ins stay
    unbound, and so out of every library view, until they are bound again; the manager's refresh
    of the catalog items does not bind them, so the hub does before asking for it. */
void BindUnboundProducts (ProductsManager& manager)
{
    for (auto& product : manager.GetProducts())
        if (! product->IsBound (false))
            manager.BindProduct (product);
}

bool anyModalDialog()
{
    auto* registry = SafeDialogManager::getInstanceWithoutCreating();
    return registry != nullptr && registry->GetNumModalDialogs() > 0;
}
} // namespace

//==============================================================================
void MainComponent::actionListenerCallback (const juce::String& message)
{
    // A half-built component (the agreement declined) has nothing to refresh.
    if (! initialized)
        return;

    auto& manager = *productsManager;

    switch (FindHubReaction (message))
    {
        case HubReaction::fullCatalogReceived:
            manager.MarkAllProductsForRescan();

            // Sorting thousands of products takes a while: the view is built once, by the scan
            // when it may (for a large library when its update in slices ends), else here.
            if (! manager.ScanProductsInSlices())
            {
                manager.BuildCurrentView();
                manager.SortCurrentView();
            }

            // A large library's update leaves the view as it is until it ends, and its end
            // refreshes the list and its controls ("PM_LIBRARY_UPDATED"): refreshing them now
            // would cost as much and show nothing new.
            if (! manager.IsUpdatingLibrary())
            {
                UpdateListItems();
                views->UpdateSalesButton (sideNav.get());
                views->UpdateListToolbar (productListToolbar.get());
            }

            eightiesAnimation.reset();
            CheckOwnItem();
            break;

        case HubReaction::fullUserViewReceived:
            // A large library, its binding and its products' catalog items are taken in slices
            // between input; the list and its controls follow when that ends ("PM_LIBRARY_UPDATED").
            manager.TakeLibraryAndCatalogItems();

            if (manager.IsUpdatingLibrary())
                break;

            UpdateListItems();
            views->UpdateSalesButton (sideNav.get());
            views->UpdateListToolbar (productListToolbar.get());
            break;

        case HubReaction::catalogReadFromDisk:
            BindUnboundProducts (manager);
            manager.UpdateAllProductCatItems();
            UpdateListItems();
            views->UpdateSalesButton (sideNav.get());
            views->UpdateListToolbar (productListToolbar.get());
            break;

        case HubReaction::updateQuestion:
            AskToInstallUpdate();
            break;

        case HubReaction::refreshViews:
            RefreshViews();
            break;

        case HubReaction::productViewChanged:
            UpdateListItems();
            views->UpdateListToolbar (productListToolbar.get());
            viewport->setViewPosition (0, 0);
            break;

        case HubReaction::searchChanged:
            UpdateListItems();
            break;

        case HubReaction::actionQueueChanged:
            views->UpdateListToolbar (productListToolbar.get());
            break;

        case HubReaction::loggingIn:
            if (eightiesAnimation != nullptr)
            {
                views->SetAnimating (eightiesAnimation.get(), true);
                resized();
            }
            break;

        case HubReaction::loginFailed:
            if (eightiesAnimation != nullptr)
                views->SetAnimating (eightiesAnimation.get(), false);
            break;

        case HubReaction::libraryFetchFailed:
            // No list comes from this fetch: the scene that waited for it goes, and the list says
            // what the user has (the saved products, or that the update failed).
            eightiesAnimation.reset();
            UpdateListItems();
            break;

        case HubReaction::libraryFetchStarted:
            // An empty list says whether its products are on their way.
            if (productListView != nullptr)
                productListView->repaint();
            break;

        case HubReaction::loggedIn:
            ZTPrefs::getInstance()->SavePrefs();
            UpdateListItems();
            break;

        case HubReaction::bannerClose:
            CloseBanner();
            break;

        case HubReaction::preferencesUpdated:
            ReactToPreferences();
            break;

        case HubReaction::notificationsReceived:
            if (manager.GetSettingsCopy().ShowHighlitedProducts)
                ShowBanner (true, true);
            break;

        case HubReaction::noNotificationsReceived:
            ShowBanner (false, true);
            break;

        case HubReaction::cartContents:
            ReactToCart();
            break;

        case HubReaction::productScanFinished:
        {
            // The sort asks every product for its install and update state: for a large library
            // that is done off this thread, and "PM_LIBRARY_UPDATED" shows the result.
            const bool rebuildSoon = manager.GetNumProducts() > ProductsManager::librarySyncRecords;

            if (rebuildSoon)
            {
                manager.RebuildCurrentViewSoon();
            }
            else
            {
                manager.BuildCurrentView();
                manager.SortCurrentView();
            }

            if (manager.GetCurrentDownload() == nullptr && manager.GetCurrentInstall() == nullptr
                && manager.GetInstallQueueSize() > 0)
                manager.ShowFirstInstallOptionsIfNeeded();

            if (! rebuildSoon)
                UpdateListItems();

            break;
        }

        case HubReaction::libraryUpdated:
            UpdateListItems();
            views->UpdateSalesButton (sideNav.get());
            views->UpdateListToolbar (productListToolbar.get());
            break;

        case HubReaction::uninstallFailed:
            ShowFailure (message, "Uninstall Failed For ", "uninstall_failed", false);
            views->UpdateListToolbar (productListToolbar.get());
            UpdateListItems();
            break;

        case HubReaction::installFailed:
            ShowFailure (message, "Install Failed For ", "install_failed", false);
            views->UpdateListToolbar (productListToolbar.get());
            UpdateListItems();
            ScrollToActiveProduct();
            break;

        case HubReaction::downloadFailed:
            ShowFailure (message, "Download Failed For ", "download_failed", true);
            UpdateListItems();
            ScrollToActiveProduct();
            break;

        case HubReaction::none:
            break;
    }

    // After the reaction: the list a fetch brings is part of what the start-up waits for.
    NoteFetchEvent (message);
}

void MainComponent::RefreshViews()
{
    views->UpdateListToolbar (productListToolbar.get());
    UpdateListItems();
    ScrollToActiveProduct();
}

void MainComponent::ShowFailure (const juce::String& message, const juce::String& titleStart,
                                 const juce::String& dialogId, bool onlyWithErrorText)
{
    auto* product = productsManager->GetProduct (IntValueAsString (message));

    if (product == nullptr || msgDialog == nullptr)
        return;

    auto error = product->GetErrorMessage();

    if (onlyWithErrorText && error.isEmpty())
        return;

    msgDialog->ShowMessageBox (dialogId, 2, titleStart + product->GetName(), error);
}

void MainComponent::CheckOwnItem()
{
    if (ownItemChecked)
        return;

    auto* client = ZTInternet::getInstance();
    ProductRecord record;

    if (client->GetCatalog().FindProduct (ownItemID, record) >= 0 && ! record.bOwnedByUser)
        client->AddFreeItem (record);

    ownItemChecked = true;
}

void MainComponent::AskToInstallUpdate()
{
    if (productsManager->HadUpdateForOlvaneAtStart())
        return;

    msgDialog->AskYesNo ("update", 3, "Update Ready To Install!",
                         "A new version of Vaskel Audio Olvane is available. Would you like to install it now?");
}

void MainComponent::ReactToPreferences()
{
    auto* client = ZTInternet::getInstance();
    auto showHighlights = productsManager->GetSettingsCopy().ShowHighlitedProducts;
    auto before = productsManager->GetSettingsBeforeEdit().ShowHighlitedProducts;

    if (client->GetCatalog().GetNumProducts() == 0)
        UpdateListItems();

    if (! showHighlights && bannerAd != nullptr)
        ShowBanner (false, false);
    else if (showHighlights && bannerAd == nullptr && ! before)
        ShowBanner (true, false);
}

void MainComponent::ReactToCart()
{
    auto* client = ZTInternet::getInstance();
    auto ids = client->GetCartProductIDs();

    if (ids == lastCartIds)
        return;

    if (! productsManager->TakeCartChangedByTile() && ! lastCartIds.isEmpty())
    {
        juce::Logger::writeToLog ("Requesting user products because cart was emptied or they bought something.");
        client->RequestUserProducts (this);
    }

    UpdateListItems();
    lastCartIds = ids;
}

//==============================================================================
bool MainComponent::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    constexpr int yes = 3;

    if (dialogId == "quit" && result == yes)
    {
        productsManager->StopAllActions();
        RequestQuit();
    }
    else if (dialogId == "update" && result == yes)
    {
        productsManager->RunOlvaneInstaller();
    }

    return true;
}

void MainComponent::handleAsyncUpdate()
{
    if (! initialized)
        return;

    ShowBanner (productsManager->GetSettingsCopy().ShowHighlitedProducts, false);

    auto* prefs = ZTPrefs::getInstance();
    auto title = prefs->GetFullProductName();

    if (prefs->GetVersion().isNotEmpty())
        title << " " << prefs->GetVersion();

    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
        window->setName (title);
}

//==============================================================================
bool MainComponent::ScrollingMustWait() const
{
    return anyMouseButtonDown() || anyModalDialog();
}

void MainComponent::ScrollToActiveProduct()
{
    if (ScrollingMustWait() || productsManager == nullptr || viewport == nullptr)
        return;

    auto* active = productsManager->GetCurrentInstall();

    if (active == nullptr)
        active = productsManager->GetCurrentDownload();

    if (active == nullptr || active->GetProductID().isEmpty())
        return;

    auto tile = views->FindItemBounds (productListView.get(), active->GetProductID());

    if (tile.isEmpty())
        return;

    if (auto target = ScrollTargetFor (tile, viewport->getViewArea()))
        ScrollListTo (*target);
}

std::optional<int> MainComponent::ScrollTargetFor (juce::Rectangle<int> tile, juce::Rectangle<int> visible)
{
    if (visible.contains (tile))
        return std::nullopt;

    auto target = tile.getY() > visible.getY() ? tile.getY() - visible.getHeight() + tile.getHeight() + scrollMargin
                                               : tile.getY() - scrollMargin;
    return juce::jmax (0, target);
}

void MainComponent::ScrollListTo (int target)
{
    scrollTarget = target;

    if (! isTimerRunning())
        startTimer (scrollIntervalMs);
}

void MainComponent::timerCallback()
{
    if (ScrollingMustWait() || viewport == nullptr || productListView == nullptr)
    {
        stopTimer();
        return;
    }

    auto current = viewport->getViewPositionY();

    if (current == scrollTarget)
    {
        stopTimer();
        return;
    }

    auto step = (scrollTarget - current) / scrollDivisor;

    if (step == 0)
        step = scrollTarget > current ? 1 : -1;

    viewport->setViewPosition (0, current + step);

    auto now = viewport->getViewPositionY();

    if (now == 0 || now >= productListView->getHeight() - viewport->getHeight())
        stopTimer();
}
