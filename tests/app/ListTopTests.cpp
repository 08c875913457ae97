// Where the program's own window shows its product list, from the start to the list at rest and
// while the list's bar shows a batch's progress: in-process, under the tests' display with its
// window manager, against the store stand-in. The list is the program's, written down at every
// paint, so that what the test reads is what each frame showed.
#include "RoadFixture.h"

#include "app/ProductViewKit.h"
#include "services/StringCipher.h"

namespace olvane::test
{
namespace
{
/** What the window showed of the list at each of its paints. */
struct ListPaint
{
    int inViewport;             // the list's top in its viewport: 0 shows its first row
    int watchedRowOnWindow;     // the top of the watched product's row on the window, or -1
    bool hasRows;
};

/** The program's own views, but a list that writes down its place at every paint, from the
    window's first; the manager's, the store client's and the catalog's events from the start. */
struct WatchedViews : ProductViewKit
{
    struct List : ProductListView
    {
        List (ProductsManager& manager, WatchedViews& kit) : ProductListView (manager), views (kit) {}

        void paint (juce::Graphics& g) override
        {
            int rowOnWindow = -1;
            juce::Rectangle<int> row;

            if (views.watchedProduct.isNotEmpty() && FindItemBounds (views.watchedProduct, row))
                rowOnWindow = getTopLevelComponent()->getLocalArea (this, row).getY();

            views.paints.push_back ({ getY(), rowOnWindow, ! GetViewProducts().isEmpty() });
            ProductListView::paint (g);
        }

        WatchedViews& views;
    };

    WatchedViews (std::vector<ListPaint>& p, EventRecorder& e, juce::String& watched)
        : paints (p), events (e), watchedProduct (watched) {}

    std::unique_ptr<juce::Component> MakeListView (ProductsManager& manager) override
    {
        manager.addActionListener (&events);
        ZTInternet::getInstance()->addActionListener (&events);
        ZTInternet::getInstance()->GetCatalog().addActionListener (&events);
        return std::make_unique<List> (manager, *this);
    }

    std::vector<ListPaint>& paints;
    EventRecorder& events;
    juce::String& watchedProduct;
};

struct ListTop : Road
{
    ~ListTop() override
    {
        closeWindow();
    }

    /** What a run signed in to the store leaves: the licence agreed, the install options chosen,
        and the store's session, so that a start signs in by itself and opens on the list. */
    void leaveSignedInRun()
    {
        auto settings = root.applicationData().getChildFile ("VaskelAudio/Olvane/Settings");
        ASSERT_TRUE (settings.createDirectory().wasOk());
        ASSERT_TRUE (settings.getChildFile ("OlvanePrefs.xml").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DMPrefs AgreedToEULA=\"1\" ShowedFirstInstallOptionsDialog=\"1\"/>\r\n"));
        const auto token = server.signIn();
        ASSERT_TRUE (token.isNotEmpty());
        ASSERT_TRUE (settings.getChildFile ("Vaskel Audio Olvane.settings").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
            + EncryptString (token, GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n"));
    }

    void start()
    {
        paints.clear();
        events.clear();
        openWindow (std::make_unique<WatchedViews> (paints, events, watchedProduct));
    }

    /** Waits until the start is over: the products detected, the store's library and its
        notifications in (the banner they bring widens the window), the catalog's animation gone
        from over the list, and a frame of the list with its products painted since. */
    void settle()
    {
        ASSERT_TRUE (events.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 60000)) << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (events.waitFor ("full_user_view_received", 60000)) << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return events.count ("notifications_received") + events.count ("no_notifications_received") > 0; }, 60000))
            << events.getMessages().joinIntoString (", ");
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return main->GetAnimation() == nullptr && ! list().GetViewProducts().isEmpty(); }, 30000))
            << "the list never took the products";
        ASSERT_TRUE (EventRecorder::deliverQueued());
        ASSERT_TRUE (paintAtRest());
    }

    /** Has the window paint the list as it is now, and waits for that frame: the last frame of a
        change may have been painted already, and then nothing else comes. */
    bool paintAtRest()
    {
        const auto before = paints.size();
        list().repaint();
        return EventRecorder::pumpUntil ([&] { return paints.size() > before; }, 30000);
    }

    void closeWindow()
    {
        if (window == nullptr)
            return;

        ZTInternet::getInstance()->removeActionListener (&events);
        ZTInternet::getInstance()->GetCatalog().removeActionListener (&events);
        window.reset();
    }

    juce::Viewport& viewport() { return *main->GetViewport(); }

    int onWindow (juce::Component& component, int y = 0) { return window->getLocalPoint (&component, juce::Point<int> (0, y)).y; }

    SingleProductItem* tileOfRow (int row)
    {
        auto& products = list().GetViewProducts();
        return row < products.size() ? list().FindTile (products[row]) : nullptr;
    }

    std::vector<ListPaint> paints;
    EventRecorder events;
    juce::String watchedProduct;
};
} // namespace

TEST_F (ListTop, EveryStartShowsTheListFromItsFirstRow)
{
    ASSERT_NO_FATAL_FAILURE (leaveSignedInRun());

    // The first start fills the list once the store's library comes; the next shows the products
    // the first kept at once, in its first frame.
    for (auto* which : { "a start whose library comes from the store", "a start with the products of the last run" })
    {
        SCOPED_TRACE (which);
        start();
        ASSERT_TRUE (main->IsInitialized());
        ASSERT_NO_FATAL_FAILURE (settle());

        auto firstWithRows = std::find_if (paints.begin(), paints.end(), [] (auto& p) { return p.hasRows; });
        ASSERT_NE (firstWithRows, paints.end());
        EXPECT_EQ (firstWithRows->inViewport, 0) << "the first frame with products, of " << paints.size();

        auto scrolled = std::count_if (paints.begin(), paints.end(), [] (auto& p) { return p.inViewport != 0; });
        EXPECT_EQ (scrolled, 0) << "frames of " << paints.size() << " that showed the list scrolled; the last by "
                                << -paints.back().inViewport;

        // At rest the first product's tile starts right below the list's bar, its name in sight.
        auto* first = tileOfRow (0);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (viewport().getViewPositionY(), 0);
        EXPECT_EQ (onWindow (*first), onWindow (viewport()));
        EXPECT_EQ (onWindow (*first), onWindow (listToolbar(), listToolbar().getHeight()));

        pressCloseButton (*window);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return quitRequests > 0; }, 5000));
        quitRequests = 0;
        closeWindow();
    }
}

TEST_F (ListTop, WhileTheProgressStripSlidesInAndOutAListAtItsTopStaysThereAndRowsMidListKeepTheirPlace)
{
    ASSERT_NO_FATAL_FAILURE (leaveSignedInRun());
    start();
    ASSERT_NO_FATAL_FAILURE (settle());

    struct Case
    {
        const char* what;
        int viewTop;            // where the view starts in the list
        int installRow;         // the row whose product is installed, in view
        int watchedRow;         // a row that keeps its place on the window mid-list
    };

    const Case cases[] = {
        { "at the top of the list", 0, 0, 0 },
        { "mid-list", 100, 2, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        viewport().setViewPosition (0, c.viewTop);
        ASSERT_EQ (viewport().getViewPositionY(), c.viewTop);

        auto* installing = tileOfRow (c.installRow);
        auto* watched = tileOfRow (c.watchedRow);
        ASSERT_NE (installing, nullptr);
        ASSERT_NE (watched, nullptr);
        ASSERT_EQ (installing->GetInstallButton().getButtonText(), "Install") << seen (*installing);
        watchedProduct = watched->GetProduct()->GetProductID();
        auto* installingProduct = installing->GetProduct();
        const auto watchedAt = onWindow (*watched);

        // The download waits until the strip is in, so that it slides all the way in and out.
        server.stallDownloadsAfter (1000, 60000, 1);
        paints.clear();
        events.clear();
        ASSERT_TRUE (click (installing->GetInstallButton()));
        ASSERT_TRUE (events.waitFor ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION", 60000))
            << events.getMessages().joinIntoString (", ") << "\n" << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return listToolbar().getHeight() == ProductListToolbar::batchHeight; }, 60000))
            << "the strip is " << listToolbar().getHeight() << " high; " << events.getMessages().joinIntoString (", ")
            << "\n" << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return server.stalledDownloads() > 0; }, 30000));
        server.endStalls();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsBusy() && listToolbar().getHeight() == ProductListToolbar::idleHeight; }, 120000))
            << log.getLines().joinIntoString ("\n").getLastCharacters (3000);

        // The installed product's tile shrinks back in steps once the install is over.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&]
        {
            auto* tile = list().FindTile (installingProduct);
            return tile != nullptr && tile->getHeight() == SingleProductItem::normalHeight;
        }, 30000));

        ASSERT_TRUE (paintAtRest());

        // Every frame of the slide, and the list at rest after it.
        int furthest = 0;

        for (auto& paint : paints)
            furthest = std::max (furthest, std::abs (c.viewTop == 0 ? paint.inViewport : paint.watchedRowOnWindow - watchedAt));

        EXPECT_EQ (furthest, 0) << "pixels the list was off in one of " << paints.size() << " frames";
        EXPECT_EQ (viewport().getViewPositionY(), c.viewTop);
        EXPECT_EQ (onWindow (*watched), watchedAt);
        server.reset();
        watchedProduct = {};
    }
}
} // namespace olvane::test
