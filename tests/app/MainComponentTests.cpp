// The main component in-process, in a real window on the tests' display, against the store
// stand-in: the licence gate, what a declined start leaves behind, the failure messages, the cart
// rules, the banner column and the scrolling of the list.
#include <algorithm>
#include <sys/stat.h>
#include "MainComponentFixture.h"

#include "dialogs/SafeDialog.h"
#include "dialogs/product/EULA.h"

namespace olvane::test
{
namespace
{
juce::DialogWindow* findLicenceWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == MainComponent::licenceTitle)
            return w;

    return nullptr;
}

/** Acts on the licence window as soon as it is on screen (the modal loop runs the timer). */
struct LicenceAnswer : juce::Timer
{
    explicit LicenceAnswer (std::function<void (juce::DialogWindow&, EULA&)> a) : act (std::move (a)) { startTimer (20); }

    void timerCallback() override
    {
        if (auto* w = findLicenceWindow(); w != nullptr && w->isShowing())
        {
            stopTimer();
            seen = true;
            background = w->getBackgroundColour();
            act (*w, *dynamic_cast<EULA*> (w->getContentComponent()));
        }
    }

    std::function<void (juce::DialogWindow&, EULA&)> act;
    bool seen = false;
    juce::Colour background;
};
} // namespace

TEST_F (MainComponentTest, TheLicenceWindowAcceptsOnlyItsAcceptButton)
{
    struct Case { const char* name; std::function<void (juce::DialogWindow&, EULA&)> act; bool accepted; };
    const Case cases[] {
        { "Accept",       [] (auto&, auto& eula) { eula.GetAcceptButton().triggerClick(); }, true },
        { "Decline",      [] (auto&, auto& eula) { eula.GetDeclineButton().triggerClick(); }, false },
        { "close button", [] (auto& w, auto&) { w.closeButtonPressed(); }, false },
        { "Escape",       [] (auto& w, auto&) { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LicenceAnswer answer (c.act);
        EXPECT_EQ (MainComponent::ShowLicenceAgreement(), c.accepted);
        EXPECT_TRUE (answer.seen);
        EXPECT_EQ (answer.background, juce::Colour (0xff000000));
        EXPECT_EQ (findLicenceWindow(), nullptr);
    }
}

TEST_F (MainComponentTest, ADeclinedAgreementQuitsAndLeavesEveryFileAsItWas)
{
    for (bool earlierRun : { false, true })
    {
        SCOPED_TRACE (earlierRun ? "files of an earlier run" : "first start");
        makerFolder().deleteRecursively();
        juce::StringArray before;

        if (earlierRun)
        {
            settingsFile().create();
            settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                            "<DMPrefs ShowedFirstInstallOptionsDialog=\"1\" InstallAAX=\"0\" AgreedToEULA=\"0\"/>\r\n");
            prefsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"LoggingOn\" val=\"0\"/>\n  <VALUE name=\"UpdateMode\" val=\"1\"/>\n</PROPERTIES>\n");
            productsFile().getParentDirectory().createDirectory();
            productsFile().replaceWithText ("an earlier product database");
            catalogFile().replaceWithText ("an earlier catalog");
        }

        for (auto& f : { settingsFile(), prefsFile(), productsFile(), catalogFile() })
            before.add (f.existsAsFile() ? f.loadFileAsString() : "(absent)");

        acceptLicence = false;
        quitRequests = 0;
        start();

        EXPECT_EQ (quitRequests, 1);
        EXPECT_FALSE (main->IsInitialized());
        EXPECT_EQ (main->GetControlToolbar(), nullptr);
        EXPECT_EQ (main->GetListView(), nullptr);
        EXPECT_EQ (main->GetMessageDialog(), nullptr);

        // The close button of the half-built window quits at once.
        main->AskBeforeQuit();
        EXPECT_EQ (quitRequests, 2);

        EventRecorder::pump (100);
        stop();

        juce::StringArray after;
        for (auto& f : { settingsFile(), prefsFile(), productsFile(), catalogFile() })
            after.add (f.existsAsFile() ? f.loadFileAsString() : "(absent)");

        EXPECT_EQ (after, before);
    }
}

TEST_F (MainComponentTest, AnAcceptedAgreementIsStoredAndNotAskedAgain)
{
    start();
    EXPECT_EQ (licenceAsks, 1);
    ASSERT_TRUE (main->IsInitialized());
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->updateMode, 2);

    // Stored when given, not only at exit.
    auto given = juce::parseXML (settingsFile());
    ASSERT_NE (given, nullptr);
    EXPECT_EQ (given->getStringAttribute ("AgreedToEULA"), "1");

    // Without a cached catalog the animation waits over the empty list, still.
    EXPECT_NE (main->GetAnimation(), nullptr);
    EXPECT_TRUE (views.calls.contains ("still"));

    // The deferred end of the start-up names the window.
    EventRecorder::pumpUntil ([this] { return window->getName() == "Vaskel Audio Olvane 1.0.24"; }, 5000);
    EXPECT_EQ (window->getName(), "Vaskel Audio Olvane 1.0.24");
    stop();

    auto settings = juce::parseXML (settingsFile());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("AgreedToEULA"), "1");

    start();
    EXPECT_EQ (licenceAsks, 1);
    EXPECT_TRUE (main->IsInitialized());
}

TEST_F (MainComponentTest, FailuresShowTheProductsOwnErrorUnderTheirTitle)
{
    start();
    auto record = addOwnedRecord ("5001", "bundles", "Glasswing Reverb");
    auto* product = manager().GetOrCreateProduct (record, false, false);
    ASSERT_NE (product, nullptr);

    struct Case { const char* message; const char* error; const char* title; juce::StringArray calls; };
    const Case cases[] {
        { "Install_Failed_5001",     "The file is in use.", "Install Failed For Glasswing Reverb",   { "listToolbar", "items" } },
        { "Uninstall_Failed_5001",   "The file is in use.", "Uninstall Failed For Glasswing Reverb", { "listToolbar", "items" } },
        { "CP_DownloadedFail_5001",  "Connection lost.",    "Download Failed For Glasswing Reverb",  { "items" } },
        { "CP_DownloadedFail_5001",  "",                    nullptr,                                 { "items" } },
        { "Install_Failed_9999",     "The file is in use.", nullptr,                                 { "listToolbar", "items" } },
        { "Uninstall_Failed_9999",   "The file is in use.", nullptr,                                 { "listToolbar", "items" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.message + juce::String (" / ") + c.error);
        product->SetErrorMessage (c.error);
        log.clear();
        views.calls.clear();

        main->actionListenerCallback (c.message);

        auto* dialog = main->GetMessageDialog();
        EXPECT_EQ (dialog->IsShowing(), c.title != nullptr);
        EXPECT_EQ (views.calls, c.calls);

        if (c.title != nullptr)
        {
            EXPECT_TRUE (log.contains ("MsgDlg: " + juce::String (c.title) + ". Body => " + c.error)) << log.getLines().joinIntoString ("\n");
            dialog->GetButtonForResult (1)->triggerClick();
            EventRecorder::pumpUntil ([dialog] { return ! dialog->IsShowing(); }, 2000);
        }
        else
        {
            EXPECT_FALSE (log.containsSubstring ("MsgDlg: "));
        }
    }
}

TEST_F (MainComponentTest, ALargeLibraryArrivesInSlicesAndTheListFollowsOnlyWhenTheyEnd)
{
    start();
    EventRecorder::pump (200);

    // Past the size a scan takes in one go: a hundred owned products of three records each.
    auto& catalog = client().GetCatalog();

    for (int i = 0; i < 100; ++i)
    {
        auto id = 40000 + i;
        ProductRecord installer, plugin, own;
        installer.productID = juce::String (id + 100000);
        installer.productType = "software";
        installer.name = "Sliced " + juce::String (i) + " Installer (Windows)";
        plugin.productID = juce::String (id + 200000);
        plugin.productType = "plugins";
        plugin.name = "Sliced " + juce::String (i);
        own.productID = juce::String (id);
        own.productType = "bundles";
        own.name = plugin.name;
        own.bOwnedByUser = true;
        own.relatedProducts = { installer.productID, plugin.productID };

        for (auto* record : { &installer, &plugin, &own })
            catalog.AddOrUpdateProduct (*record);
    }

    EventRecorder managerEvents;
    manager().addActionListener (&managerEvents);
    views.calls.clear();

    // The events a sign-in ends with: neither reaction refreshes the list while the update runs.
    catalog.sendActionMessage ("full_user_view_received");
    catalog.sendActionMessage ("full_user_catalog_received");

    bool refreshedWhileUpdating = false, sawUpdate = false;
    auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (managerEvents.count ("PM_LIBRARY_UPDATED") == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        sawUpdate = sawUpdate || manager().IsUpdatingLibrary();
        refreshedWhileUpdating = refreshedWhileUpdating || (manager().IsUpdatingLibrary() && views.calls.contains ("items"));
    }

    ASSERT_EQ (managerEvents.count ("PM_LIBRARY_UPDATED"), 1);
    EXPECT_TRUE (sawUpdate);
    EXPECT_FALSE (refreshedWhileUpdating);

    // Its end refreshes the list, the sales button and the list's toolbar, with every product.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return views.calls.contains ("listToolbar"); }, 10000));
    EXPECT_TRUE (views.calls.contains ("items"));
    EXPECT_TRUE (views.calls.contains ("sales"));
    EXPECT_EQ (manager().GetCurrentView().size(), 100);
    manager().removeActionListener (&managerEvents);
}

namespace
{
struct LibraryReplyCase
{
    const char* name;
    int status;
    const char* body;
    bool onSecondPage;
};

const LibraryReplyCase libraryReplyCases[] = {
    { "CutFirstPage",  200, R"({"data": [{"id": 5001, "name": "Glassw)", false },
    { "CutSecondPage", 200, R"({"data": [{"id": 3201, "na)",             true  },
    { "FirstPage500",  500, "",                                          false },
};

void PrintTo (const LibraryReplyCase& c, std::ostream* os) { *os << c.name; }

struct LibraryReplyTest : MainComponentTest, ::testing::WithParamInterface<LibraryReplyCase> {};
} // namespace

// However the library fetch fails, it fails: the start-up scene goes rather than stand still
// over the list, and nothing the fetch did not read is dropped.
TEST_P (LibraryReplyTest, FailsAndEndsTheStartUpScene)
{
    const auto& c = GetParam();
    start();
    ASSERT_NE (main->GetAnimation(), nullptr);

    // For a later page, page 1 passes through a rule of its own: the newest rule that matches
    // applies, and each is used once.
    server.forceStatus ("GET", "/api/v3/library", c.status, 1, c.body);

    if (c.onSecondPage)
        server.forceDelay ("GET", "/api/v3/library", 1, 1);

    // What an earlier run saved: a product the library's later pages list.
    addOwnedRecord ("1004", "plugins", "Saved Plug-in");

    EventRecorder events;
    client().addActionListener (&events);
    client().GetCatalog().addActionListener (&events);
    client().Login (main, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);

    ASSERT_TRUE (events.waitFor ("user_getProducts_fail", 30000)) << events.getMessages().joinIntoString (", ");
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_EQ (main->GetAnimation(), nullptr);
    EXPECT_EQ (events.count ("full_user_catalog_received"), 0);

    // The pages before the failed one were taken, and nothing was dropped for the pages that
    // never came.
    ProductRecord record;
    client().GetCatalog().FindProduct ("5001", record);
    EXPECT_EQ (record.bOwnedByUser, c.onSecondPage);
    client().GetCatalog().FindProduct ("1004", record);
    EXPECT_TRUE (record.bOwnedByUser);
    EXPECT_FALSE (client().GetCatalog().IsLibraryComplete());

    client().removeActionListener (&events);
    client().GetCatalog().removeActionListener (&events);
}

INSTANTIATE_TEST_SUITE_P (MainComponentTest, LibraryReplyTest, ::testing::ValuesIn (libraryReplyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MainComponentTest, OnlyACartChangedOutsideTheProgramRereadsTheLibrary)
{
    start();
    EventRecorder carts;
    client().addActionListener (&carts);
    signIn();

    // The first cart of the run (the demo cart holds 1102) reads nothing again.
    ASSERT_TRUE (carts.waitFor ("cart_contents", 15000));
    EventRecorder::pump (300);
    // A read of the library fetches its pages in turn: each read asks for its first page once.
    auto libraryReads = [this]
    {
        const auto requests = server.requestsTo ("GET", "/api/v3/library");
        return std::count_if (requests.begin(), requests.end(), [] (const StoreRequest& r) { return r.query == "page=1"; });
    };
    const auto afterStart = libraryReads();
    EXPECT_FALSE (log.contains ("Requesting user products because cart was emptied or they bought something."));

    auto askCart = [&] (int mode, const juce::StringArray& ids)
    {
        carts.clear();
        client().CartRequest (main, mode, ids);
        return carts.waitFor ("cart_contents", 10000);
    };

    // The program's own change: the manager notes it, so no read.
    manager().NoteCartChangedByTile();
    ASSERT_TRUE (askCart (2, { "1101" }));
    EventRecorder::pump (300);
    EXPECT_EQ (libraryReads(), afterStart);

    // A change made on the store's side (another session of the same account).
    auto token = server.signIn();
    juce::URL outside (server.baseUrl() + "/api/cart/1104");
    auto stream = outside.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                 .withHttpRequestCmd ("POST")
                                                 .withExtraHeaders ("Authorization: Bearer " + token + "\r\nAccept: application/json"));
    ASSERT_NE (stream, nullptr);
    EXPECT_TRUE (stream->readEntireStreamAsString().contains ("1104"));

    ASSERT_TRUE (askCart (1, {}));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return libraryReads() == afterStart + 1; }, 10000));
    EXPECT_TRUE (log.contains ("Requesting user products because cart was emptied or they bought something."));

    // The same cart again changes nothing.
    ASSERT_TRUE (askCart (1, {}));
    EventRecorder::pump (300);
    EXPECT_EQ (libraryReads(), afterStart + 1);
    client().removeActionListener (&carts);
}

TEST_F (MainComponentTest, TheBannerColumnWidensTheWindowAndItsCloseNarrowsIt)
{
    start();
    EventRecorder::pumpUntil ([this] { return window->getName().endsWith ("1.0.24"); }, 5000);   // the deferred update ran
    auto minimumWidth = [this] { return window->getConstrainer()->getMinimumWidth(); };

    views.bannerNotifications = 2;
    main->ShowBanner (true, true);
    ASSERT_NE (main->GetBanner(), nullptr);
    EXPECT_EQ (window->getWidth(), 1300);
    EXPECT_EQ (minimumWidth(), 1300);
    EXPECT_EQ (window->getConstrainer()->getMinimumHeight(), 830);
    EXPECT_EQ (main->GetBanner()->getWidth(), 310);

    // Its close button: the banner goes without saving anything.
    static_cast<RecordingViews::Banner*> (main->GetBanner())->sendActionMessage ("BANNER_CLOSE");
    EventRecorder::pumpUntil ([this] { return main->GetBanner() == nullptr; }, 2000);
    EXPECT_EQ (main->GetBanner(), nullptr);
    EXPECT_EQ (window->getWidth(), 1024);
    EXPECT_EQ (minimumWidth(), 1024);
    EXPECT_EQ (views.bannerSaves, 0);

    // A server list without notifications is cached, and no column opens.
    views.bannerNotifications = 0;
    main->ShowBanner (true, true);
    EXPECT_EQ (main->GetBanner(), nullptr);
    EXPECT_EQ (views.bannerSaves, 1);
    EXPECT_EQ (window->getWidth(), 1024);

    // "no_notifications_received" stores the list and closes a shown banner; with the setting
    // off "notifications_received" opens none.
    views.bannerNotifications = 3;
    main->ShowBanner (true, false);
    ASSERT_NE (main->GetBanner(), nullptr);
    main->actionListenerCallback ("no_notifications_received");
    EXPECT_EQ (main->GetBanner(), nullptr);
    EXPECT_EQ (views.bannerSaves, 2);
    EXPECT_EQ (window->getWidth(), 1024);

    auto settings = manager().GetSettingsCopy();
    settings.ShowHighlitedProducts = false;
    manager().SetSettings (settings);
    main->actionListenerCallback ("notifications_received");
    EXPECT_EQ (main->GetBanner(), nullptr);
}

TEST_F (MainComponentTest, AListGrownByItsItemsLeavesRoomForTheVerticalBarAndShowsNoHorizontalOne)
{
    start();
    auto& viewport = *main->GetViewport();
    const auto fullWidth = viewport.getWidth();
    ASSERT_EQ (main->GetListView()->getWidth(), fullWidth);

    // Taller than the viewport through the items alone, without a resize of the window.
    for (auto message : { "PM_SEARCH_CHANGED", "PM_PRODUCT_VIEW_CHANGED" })
    {
        SCOPED_TRACE (message);
        views.listHeight = viewport.getHeight() * 3;
        main->actionListenerCallback (message);
        EXPECT_EQ (main->GetListView()->getWidth(), fullWidth - viewport.getScrollBarThickness());
        EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
        EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());

        views.listHeight = viewport.getHeight() / 2;
        main->actionListenerCallback (message);
        EXPECT_EQ (main->GetListView()->getWidth(), fullWidth);
    }
}

TEST_F (MainComponentTest, TheBannersLastLineShowsAboveTheStatusStrip)
{
    start();
    EventRecorder::pumpUntil ([this] { return window->getName().endsWith ("1.0.24"); }, 5000);
    views.bannerNotifications = 1;
    main->ShowBanner (true, true);
    ASSERT_NE (main->GetBanner(), nullptr);
    auto* strip = main->GetStatusStrip();
    ASSERT_NE (strip, nullptr);
    strip->setVisible (true);

    auto banner = main->GetBanner()->getBounds();
    auto picture = main->createComponentSnapshot (main->getLocalBounds());
    const auto lastLine = banner.getBottom() - 1;
    EXPECT_LT (lastLine, strip->getY());
    EXPECT_EQ (picture.getPixelAt (banner.getCentreX(), lastLine), juce::Colours::red) << "row " << lastLine;
}

TEST_F (MainComponentTest, AfterASignInEveryFolderOfTheUsersDataIsTheUsersAlone)
{
    start();
    signIn();

    for (auto* folder : { "", "Cache", "Cache/Images", "Cache/Sounds", "Plugin", "Settings" })
    {
        struct stat info {};
        ASSERT_EQ (::stat (makerFolder().getChildFile (folder).getFullPathName().toRawUTF8(), &info), 0) << folder;
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F (MainComponentTest, ScrollingStopsAtTheListsEndsAndWhileAMouseButtonIsDown)
{
    struct Target { juce::Rectangle<int> tile; std::optional<int> target; };
    const juce::Rectangle<int> visible (0, 400, 800, 500);
    for (auto c : { Target { { 0, 500, 800, 187 }, std::nullopt },        // fully visible
                    Target { { 0, 1000, 800, 187 }, 1000 - 500 + 187 + 10 },  // below: bottom 10 above the edge
                    Target { { 0, 300, 800, 187 }, 290 },                   // above: top 10 below the edge
                    Target { { 0, 5, 800, 187 }, 0 } })                     // never above the top
        EXPECT_EQ (MainComponent::ScrollTargetFor (c.tile, visible), c.target) << c.tile.toString();

    start();
    auto* viewport = main->GetViewport();
    auto* list = main->GetListView();
    list->setSize (list->getWidth(), 3000);
    main->resized();
    const int bottom = 3000 - viewport->getHeight();

    auto runScroll = [&]
    {
        for (int i = 0; i < 2000 && main->isTimerRunning(); ++i)
            main->timerCallback();

        return viewport->getViewPositionY();
    };

    main->ScrollListTo (5000);
    EXPECT_EQ (runScroll(), bottom);
    EXPECT_FALSE (main->isTimerRunning());

    main->ScrollListTo (0);
    EXPECT_EQ (runScroll(), 0);
    EXPECT_FALSE (main->isTimerRunning());

    // Steps are a tenth of the way, at least one pixel.
    main->ScrollListTo (1000);
    main->timerCallback();
    EXPECT_EQ (viewport->getViewPositionY(), 100);
    main->timerCallback();
    EXPECT_EQ (viewport->getViewPositionY(), 190);

    // A held mouse button (the user dragging the scroll bar) stops a running scroll.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    main->timerCallback();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_FALSE (main->isTimerRunning());
    EXPECT_EQ (viewport->getViewPositionY(), 190);
}

} // namespace olvane::test
