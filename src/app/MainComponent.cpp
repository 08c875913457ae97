/*
 * Builds the main window's content together with the services, products manager and views behind
 * it, and takes them down in an order that respects who uses whom. Initialize can stop early, so
 * servicesHeld, listening and initialized record how far it came, and Uninitialize undoes just
 * that much. All layout goes through resized(); the list's width is fitted again after each item
 * update, because the list's height decides whether a scroll bar takes room. Showing or closing
 * the banner changes the window's width and then lays everything out again.
 */
#include "app/MainComponent.h"

#include "app/MainWindow.h"
#include "app/ProgramViews.h"
#include "catalog/CatalogReadAhead.h"
#include "dialogs/SafeDialogManager.h"
#include "dialogs/product/EULA.h"
#include "dialogs/product/FirstTimeInstallDlg.h"
#include "dialogs/product/LoginWindow.h"
#include "products/ProductDatabaseReadAhead.h"
#include "products/ProductsManager.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "ui/DMLookAndFeel.h"
#include "ui/DrawableCache.h"
#include "ui/ResourceManager.h"

#include <cstdio>

namespace
{
// Opening the banner adds 1300 - 1024 = 276 pixels of window for a column of 310, so the list
// becomes 34 pixels narrower.
constexpr int narrowWidth = 1024, wideWidth = 1300, minHeight = 830, maxSize = 2000;
// Higher than the number of children here, so JUCE puts each view added with it in front of the
// earlier ones.
constexpr int controlToolbarZ = 10;
constexpr int sideNavWidth = 80, bannerWidth = 310, statusStripHeight = 16;

void log (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}
} // namespace

//==============================================================================
MainComponent::MainComponent() : MainComponent (Options {})
{
}

MainComponent::MainComponent (Options options)
    : views (options.views != nullptr ? std::move (options.views) : MakeProgramViews()),
      askForLicence (options.askForLicence ? std::move (options.askForLicence) : &MainComponent::ShowLicenceAgreement),
      requestQuit (std::move (options.requestQuit)),
      catalogReadAhead (std::move (options.catalogReadAhead)),
      databaseReadAhead (std::move (options.databaseReadAhead))
{
    // The size comes first because Initialize gives getWidth() to the toolbar and the viewport.
    // The resized() it causes returns at once, as there is no toolbar yet.
    setSize (1200, 800);
    Initialize();
}

MainComponent::~MainComponent()
{
    Uninitialize();
}

//==============================================================================
bool MainComponent::ShowLicenceAgreement()
{
    // The dialog borrows this local object and blocks until it is closed, so the answer can be
    // read afterwards.
    EULA agreement;
    juce::DialogWindow::showModalDialog (licenceTitle, &agreement, nullptr, juce::Colour (0xff000000), true);
    return agreement.WasAccepted();
}

// Without a requestQuit function and without a running JUCE application, nothing happens.
void MainComponent::RequestQuit()
{
    if (requestQuit)
        requestQuit();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

// The order matters: services, look and feel, manager, licence, preferences, views, catalog,
// listeners, store client, products. Declining the licence returns from the middle, with the
// manager made but no views, no message dialog and no listener on the client.
void MainComponent::Initialize()
{
    ZTPrefs::Retain();
    StoreConfig::RegisterApplicationIdentity();

    ResourceManager::AddUser();
    DrawableCache::AddUser();
    ZTInternet::addReference();
    SafeDialogManager::Acquire();
    // Set once all five uses are taken, so that Uninitialize gives back each of them exactly once.
    servicesHeld = true;

    // An instance that already exists is shared and stays its owner's. Otherwise this component
    // makes one, and ownLookAndFeel being set means that it must also delete it.
    if (ZTLookAndFeel::getInstanceWithoutCreating() == nullptr)
    {
        ownLookAndFeel = std::make_unique<DMLookAndFeel>();
        ZTLookAndFeel::getInstance (ownLookAndFeel.get());
    }

    setLookAndFeel (ZTLookAndFeel::getInstance());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);

    // Added but left invisible; resized() still places it.
    webStatusNotice = views->MakeStatusStrip (*this);
    addChildComponent (webStatusNotice.get());

    auto* client = ZTInternet::getInstance();
    productsManager = std::make_unique<ProductsManager> (*client);
    productsManager->addActionListener (this);

    // The store client creates its login window when it first needs one; the manager asks for the
    // install options before the first install.
    LoginWindow::RegisterWith (*client);
    productsManager->SetFirstInstallOptionsHost (this);

    if (! productsManager->GetSettingsCopy().AgreedToEULA)
    {
        if (! askForLicence())
        {
            log ("The licence agreement was declined");
            RequestQuit();
            return;
        }

        // GetSettingsCopy returns a copy, so the change has no effect until SetSettings hands it
        // back.
        auto settings = productsManager->GetSettingsCopy();
        settings.AgreedToEULA = true;
        productsManager->SetSettings (settings);

        // Stored at once: a program killed before its normal exit must not ask again.
        if (! productsManager->SaveSettingsNow())
            log ("The licence acceptance could not be stored now; it is stored at exit");
    }

    auto* prefs = ZTPrefs::getInstance();
    prefs->SetStorageOptions();

    if (! prefs->GetApplicationProperties().areFilesOpen())
        prefs->GetApplicationProperties().openFiles();

    prefs->SetLogging (prefs->ReadLoggingOn(), true);
    prefs->LoadPrefs();
    // Comes after LoadPrefs, so the mode is 2 whatever the load put there.
    ZTPrefs::GetInterfaceOptions()->updateMode = 2;

    client->SetAllProductTypes (true);

    // The toolbars and the list are made while the catalog may still be being read; they show
    // the catalog once the products are loaded below.
    controlToolbar = views->MakeControlToolbar (getWidth(), *productsManager);
    addAndMakeVisible (controlToolbar.get(), controlToolbarZ);

    viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false);
    // Provisional bounds, needed now because the list takes its first size from the viewport. The
    // resized() at the end of Initialize replaces them.
    viewport->setBounds (0, controlToolbar->getHeight(), getWidth(), juce::jmax (0, getHeight() - controlToolbar->getHeight()));
    addAndMakeVisible (viewport.get(), controlToolbarZ);

    productListView = views->MakeListView (*productsManager);
    productListView->setSize (viewport->getWidth(), viewport->getHeight());
    // The false keeps ownership here: productListView deletes the list, not the viewport.
    viewport->setViewedComponent (productListView.get(), false);
    UpdateListItems();

    sideNav = views->MakeSideNav (*productsManager);
    addAndMakeVisible (sideNav.get(), controlToolbarZ);

    productListToolbar = views->MakeListToolbar (*productsManager);
    addAndMakeVisible (productListToolbar.get(), controlToolbarZ);

    client->GetCatalog().Initialise (catalogReadAhead.get());
    catalogReadAhead.reset();
    client->SetUseTestServer (ZTPrefs::GetInterfaceOptions()->useTestServer);
    client->SetResumeDownloads (true);

    // Listening begins before Start, so no event sent by the starting client is missed.
    client->addActionListener (this);
    client->GetCatalog().addActionListener (this);
    listening = true;

    if (juce::SystemStats::getEnvironmentVariable ("OLVANE_STARTUP_MARKER", {}).isNotEmpty())
    {
        // Filled before the client starts, so that an early event is counted too. An empty list
        // means there is nothing to report.
        fetchEndMarkerWaitsFor = { "full_catalog_received", "full_user_catalog_received", "full_user_view_received",
                                   "notifications_received" };
        std::printf ("%s\n", fetchStartMarkerText);
        // Standard output may be a pipe, which is buffered: without the flush a waiting reader
        // would see the line late.
        std::fflush (stdout);
    }

    client->Start (this, true, true, true);

    productsManager->LoadProducts (databaseReadAhead.get());
    databaseReadAhead.reset();

    UpdateListItems();
    views->UpdateAccountControls (controlToolbar.get());
    views->UpdateListToolbar (productListToolbar.get());
    views->UpdateSalesButton (sideNav.get());

    // With products at hand the list can be shown straight away. With none, the animation is laid
    // over the viewport, at first standing still; resized() gives it the viewport's bounds.
    if (client->GetCatalog().GetNumProducts() > 0)
    {
        eightiesAnimation.reset();
        UpdateListItems();
    }
    else
    {
        eightiesAnimation = views->MakeAnimation();
        addAndMakeVisible (eightiesAnimation.get());
        views->SetAnimating (eightiesAnimation.get(), false);
    }

    log ("Command Line was : " + juce::JUCEApplicationBase::getCommandLineParameters());

    msgDialog = std::make_unique<SafeMsgDialog> (this, this);

    startupMarkerPending = juce::SystemStats::getEnvironmentVariable ("OLVANE_STARTUP_MARKER", {}).isNotEmpty();
    // Reached only when no step returned early. This flag is what allows Uninitialize to save the
    // products and the preferences.
    initialized = true;

    resized();
    // handleAsyncUpdate runs later from the message loop, after this call has returned.
    triggerAsyncUpdate();
}

// Saves first, then stops listening, then deletes the users of the manager, the manager, and last
// the services. Flags and pointers are cleared on the way, so the destructor's call after an
// explicit one gives back no service twice.
void MainComponent::Uninitialize()
{
    log ("MainComponent::Uninitialize Enter");
    // A pending update or timer tick must not arrive while the views and the manager are going.
    cancelPendingUpdate();
    stopTimer();

    // A start-up that stopped early loaded neither the products nor the preferences: saving them
    // now would replace the files of earlier runs with empty or default ones.
    if (initialized)
        productsManager->SaveProducts();
    else if (productsManager != nullptr)
        productsManager->SkipSavingAtExit();

    if (listening)
    {
        auto* client = ZTInternet::getInstance();
        client->removeActionListener (this);
        client->GetCatalog().removeActionListener (this);
        listening = false;
    }

    if (initialized)
        ZTPrefs::getInstance()->SavePrefs();

    // The viewport lets go of the list, which it does not own, before the list is deleted.
    if (viewport != nullptr)
        viewport->setViewedComponent (nullptr, false);

    productListView.reset();
    viewport.reset();

    // The views that listen to the manager go with it, or leave it, before it goes.
    views->DetachFromManager (controlToolbar.get());
    productListToolbar.reset();
    sideNav.reset();

    if (productsManager != nullptr)
    {
        productsManager->SetFirstInstallOptionsHost (nullptr);
        productsManager->removeActionListener (this);
    }

    // The dialog was made with a reference to the manager, so it has to go first.
    firstInstallDialog.reset();
    productsManager.reset();

    if (servicesHeld)
    {
        DrawableCache::RemoveUser();
        ResourceManager::RemoveUser();
        SafeDialogManager::Release();
    }

    // The component must stop using the look and feel before it is deleted; JUCE asserts
    // otherwise.
    setLookAndFeel (nullptr);
    ownLookAndFeel.reset();

    // The client goes after the manager, which was made with a reference to it.
    if (servicesHeld)
    {
        ZTInternet::releaseReference();
        ZTPrefs::Release();
        servicesHeld = false;
    }

    initialized = false;
    log ("MainComponent::Uninitialize EXIT");
}

//==============================================================================
void MainComponent::ShowFirstInstallOptions (ProductsManager& manager)
{
    // Made when first needed: a start-up that installs nothing does not pay for its controls.
    if (firstInstallDialog == nullptr)
        firstInstallDialog = std::make_unique<FirstTimeInstallDlg> (*productsManager);

    firstInstallDialog->ShowFirstInstallOptions (manager);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1e1e));
}

// Runs after the children have painted, so the list is really on the screen when the marker is
// printed. The pending flag is cleared first, so it is printed once. The manager outlives the list
// view, so the null check on the list covers both.
void MainComponent::paintOverChildren (juce::Graphics&)
{
    if (! startupMarkerPending || productListView == nullptr || ! productListView->isShowing()
        || productsManager->GetFilteredView().isEmpty())
        return;

    startupMarkerPending = false;
    std::printf ("%s\n", startupMarkerText);
    std::fflush (stdout);
}

void MainComponent::NoteFetchEvent (const juce::String& message)
{
    if (fetchEndMarkerWaitsFor.isEmpty())
        return;

    // Having no notifications also ends that wait, so both messages strike off the same entry.
    // Messages that are not in the list change nothing. The call that empties the list prints the
    // marker, and later calls return at the top.
    fetchEndMarkerWaitsFor.removeString (message == "no_notifications_received" ? "notifications_received" : message);

    if (! fetchEndMarkerWaitsFor.isEmpty())
        return;

    std::printf ("%s\n", fetchEndMarkerText);
    std::fflush (stdout);
}

void MainComponent::resized()
{
    if (controlToolbar == nullptr)
        return;

    // Each view cuts its strip off what is left, so the order decides the shape: the list toolbar
    // is cut before the banner and therefore runs above it. In a component 1024 wide without a
    // banner the viewport gets 1024 - 10 - 80 = 934 pixels.
    auto area = getLocalBounds().reduced (5);
    controlToolbar->setBounds (area.removeFromTop (controlToolbar->getHeight()));

    if (sideNav != nullptr)
        sideNav->setBounds (area.removeFromLeft (sideNavWidth));

    if (productListToolbar != nullptr)
        productListToolbar->setBounds (area.removeFromTop (productListToolbar->getHeight()));

    // The status strip lies over the window's lowest pixels: the banner's last line stays above it.
    if (bannerAd != nullptr)
        bannerAd->setBounds (area.removeFromRight (bannerWidth)
                                 .withBottom (juce::jmin (area.getBottom(), getHeight() - statusStripHeight)));

    if (viewport != nullptr)
    {
        viewport->setBounds (area);
        FitListWidth();

        if (eightiesAnimation != nullptr)
            eightiesAnimation->setBounds (viewport->getBounds());
    }

    if (webStatusNotice != nullptr)
    {
        // At a height of 830 the strip covers 814 to 830, while the viewport ends at 825. It is
        // brought to the front, without taking the focus, to lie over those 11 shared pixels.
        auto strip = juce::jmin (getHeight(), statusStripHeight);
        webStatusNotice->setBounds (0, getHeight() - strip, getWidth(), strip);
        webStatusNotice->toFront (false);
    }
}

/*  The list is as wide as the viewport, less the vertical bar when it is taller: it never needs a
    horizontal bar. Its height changes with every UpdateItems, not only on a resize. */
void MainComponent::FitListWidth()
{
    if (viewport == nullptr || productListView == nullptr)
        return;

    auto width = viewport->getWidth();

    // Only the width is fitted and the height stays. With a viewport 934 wide and a bar of 8, a
    // list that is too tall becomes 926 wide.
    if (productListView->getHeight() > viewport->getHeight())
        width -= viewport->getScrollBarThickness();

    productListView->setSize (juce::jmax (0, width), productListView->getHeight());
}

void MainComponent::UpdateListItems()
{
    views->UpdateItems (productListView.get());
    FitListWidth();
}

//==============================================================================
void MainComponent::SetWindowWidth (int width)
{
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
    {
        // The width becomes the new minimum too. JUCE fits the window to the new limits here, so
        // one lower than 830 has grown before getHeight() is read below. A window dragged to 1600
        // is set back to the given width.
        window->setResizeLimits (width, minHeight, maxSize, maxSize);
        window->setBounds (window->getX(), window->getY(), width, window->getHeight());

        if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
            mainWindow->SizeLimitsChanged();
    }
}

void MainComponent::ShowBanner (bool show, bool fromServer)
{
    if (findParentComponentOfClass<juce::ResizableWindow>() == nullptr)
        return;

    int width = narrowWidth;

    if (show)
    {
        // The old banner goes before its successor is made. The new one has to exist before its
        // notifications can be counted; with none it is dropped again and the window stays narrow.
        bannerAd.reset();
        bannerAd = views->MakeBanner (fromServer);

        if (views->GetNumNotifications (bannerAd.get()) > 0)
        {
            addAndMakeVisible (bannerAd.get());
            views->AddBannerListener (bannerAd.get(), this);
            width = wideWidth;
        }
        else
        {
            if (fromServer)
                views->SaveNotifications (bannerAd.get(), true);

            bannerAd.reset();
        }
    }
    else
    {
        if (bannerAd != nullptr && fromServer)
            views->SaveNotifications (bannerAd.get(), true);

        bannerAd.reset();
    }

    SetWindowWidth (width);
    // Called explicitly because setBounds lays out only when the size changes: a new banner in a
    // window already 1300 wide would otherwise get no bounds.
    resized();
}

// Unlike ShowBanner (false, true), this saves no notifications.
void MainComponent::CloseBanner()
{
    if (findParentComponentOfClass<juce::ResizableWindow>() == nullptr)
        return;

    bannerAd.reset();
    SetWindowWidth (narrowWidth);
    resized();
}

//==============================================================================
void MainComponent::AskBeforeQuit()
{
    // After a declined licence there is no message dialog, so the component quits without asking.
    // A download or install is looked at before an uninstall, so its question wins when both run.
    // After either question this returns without quitting.
    if (productsManager != nullptr && msgDialog != nullptr)
    {
        if (productsManager->GetCurrentDownload() != nullptr || productsManager->GetCurrentInstall() != nullptr)
        {
            msgDialog->AskYesNo ("quit", 1, "Installation In Progress!",
                                 "The installation will be cancelled. Are you sure you want to quit? ");
            return;
        }

        if (productsManager->GetCurrentUninstall() != nullptr)
        {
            msgDialog->AskYesNo ("quit_uninstall", 2, "Uninstall In Progress!",
                                 "Please wait until the uninstallation is finished.");
            return;
        }
    }

    RequestQuit();
}
