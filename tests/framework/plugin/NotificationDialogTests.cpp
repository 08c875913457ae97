// The notification dialog over a real plug-in window: pictures from the catalog's cache or over
// HTTP from the store stand-in, the read mark, and the picture's link.
#include "PluginFixture.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/plugin/NotificationDialog.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/WindowEvents.h"
#include "services/Events.h"
#include "store/ZTInternet.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"

namespace olvane::test
{
namespace
{
struct NotificationDialogTest : PluginFixture
{
    NotificationDialogTest()
    {
        openLog = root.root().getChildFile ("opened.txt");
        setenv ("OLVANE_OPEN_LOG", openLog.getFullPathName().toRawUTF8(), 1);
        processor = &makePrepared();
    }

    ~NotificationDialogTest() override { unsetenv ("OLVANE_OPEN_LOG"); }

    /** Ends only a wait whose event failed to come: the store client waits this long for a reply
        before it gives up itself. A loaded machine takes seconds for each reply. */
    static constexpr int storeGivesUpMs = ZTInternet::replyTimeoutMs;

    static Catalog& catalog()       { return ZTInternet::getInstance()->GetCatalog(); }
    GuiManager& gui()               { return *processor->GetCore()->GetGuiManager(); }

    /** A picture of that size in the catalog's image cache. */
    static void cachePicture (const juce::String& id, int width, int height)
    {
        juce::Image picture (juce::Image::RGB, width, height, true);
        juce::Graphics (picture).fillAll (juce::Colours::teal);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (picture, png);
        auto folder = catalog().GetImagesFolder();
        folder.createDirectory();
        folder.getChildFile (id + ".png").replaceWithData (png.getData(), png.getDataSize());
    }

    static ServerNotification notification (const juce::String& imageId, const juce::String& description,
                                            const juce::String& link = "https://vaskel.audio/sale")
    {
        ServerNotification n;
        n.id = "77";
        n.title = "Spring Sale";
        n.description = description;
        n.image_id = imageId;
        n.link = link;
        return n;
    }

    /** A click released over the picture (pressed on it). */
    static void clickPicture (NotificationDialog& dialog)
    {
        auto* view = dialog.GetImageView();
        const juce::Point<float> where (10.0f, 10.0f);
        const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), where, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   view, view, juce::Time::getCurrentTime(), where, juce::Time::getCurrentTime(), 1, false);
        dialog.mouseUp (up.getEventRelativeTo (&dialog));
    }

    /** The store client signed in to the stand-in, without the first notification's picture. */
    static ZTInternet& signedInTo (StoreServerFixture& server)
    {
        auto* store = ZTInternet::getInstance();
        EXPECT_TRUE (store->SetServerUrls (server.baseUrl(), server.baseUrl()));
        AccountRecord account;
        account.userName = StoreServerFixture::demoEmail;
        account.accessToken = server.signIn();
        store->SetAccount (account);
        catalog().GetImagesFolder().getChildFile ("9101.png").deleteFile();
        return *store;
    }

    juce::StringArray opened() const
    {
        juce::StringArray lines;
        lines.addLines (openLog.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    ZtpluginAudioProcessor* processor = nullptr;
    juce::File openLog;
};
} // namespace

TEST_F (NotificationDialogTest, ACachedPictureOpensAtOnceSizedToIt)
{
    cachePicture ("4001", 300, 120);
    NotificationDialog dialog (processor->GetCore());

    dialog.ShowNotification (&gui(), notification ("4001", {}));
    ASSERT_NE (dialog.GetFrame(), nullptr);
    EXPECT_TRUE (dialog.GetFrame()->IsContentAttached());
    EXPECT_EQ (dialog.GetFrame()->GetTitle(), "Spring Sale");
    EXPECT_EQ (dialog.GetFrame()->GetDialogId(), "notificationDlg");
    EXPECT_EQ (dialog.getWidth(), 310);
    EXPECT_EQ (dialog.getHeight(), 120);    // no description: as high as the picture
    EXPECT_EQ (dialog.GetImageView()->getBounds(), juce::Rectangle<int> (5, 5, 300, 120));
    EXPECT_FALSE (dialog.GetDescriptionEditor().isVisible());

    // A description goes below the picture, as wide as it; a new showing replaces the frame.
    auto* firstFrame = dialog.GetFrame();
    dialog.ShowNotification (&gui(), notification ("4001", "Up to 40% off, only this week."));
    EXPECT_NE (dialog.GetFrame(), firstFrame);
    auto& editor = dialog.GetDescriptionEditor();
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getText(), "Up to 40% off, only this week.");
    EXPECT_EQ (editor.getX(), 5);
    EXPECT_EQ (editor.getY(), 130);
    EXPECT_EQ (editor.getWidth(), 300);
    EXPECT_GT (editor.getHeight(), 15);
    EXPECT_EQ (dialog.getHeight(), 130 + editor.getHeight());
}

TEST_F (NotificationDialogTest, OnlyAWebLinkIsOpenedFromAClickOnThePicture)
{
    cachePicture ("4001", 200, 100);
    NotificationDialog dialog (processor->GetCore());

    struct Case { const char* link; bool opens; };
    for (auto c : { Case { "file:///etc/passwd", false }, Case { "javascript:alert(1)", false },
                    Case { "https://vaskel.audio/sale", true } })
    {
        openLog.deleteFile();
        dialog.ShowNotification (&gui(), notification ("4001", {}, c.link));
        clickPicture (dialog);
        EXPECT_EQ (opened(), c.opens ? juce::StringArray (c.link) : juce::StringArray()) << c.link;
        EXPECT_TRUE (dialog.GetFrame()->IsContentAttached());   // the dialog stays open
    }
}

TEST_F (NotificationDialogTest, TheStoresFirstUnreadNotificationOpensOnceItsPictureArrivedAndIsMarkedRead)
{
    StoreServerFixture server;
    auto* store = &signedInTo (server);
    EventRecorder events;
    store->addActionListener (&events);
    store->RequestNotifications();
    ASSERT_TRUE (events.waitFor (Events::notificationsReceived, 10000));
    ASSERT_FALSE (store->GetNotifications().isEmpty());
    server.clearRequests();

    gui().ShowNotifications();
    auto* dialog = processor->GetWindowShell()->GetWindowEvents().GetNotificationDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->GetFrame(), nullptr);       // waits for the picture
    EXPECT_TRUE (dialog->IsWaitingForImage());

    // Another picture's arrival is not this one's. Told straight away, before the message loop
    // runs, so that the real picture cannot have come meanwhile however fast the server.
    dialog->actionListenerCallback (juce::String (Events::downloadedImagePrefix) + "9999");
    EXPECT_EQ (dialog->GetFrame(), nullptr);
    EXPECT_TRUE (dialog->IsWaitingForImage());

    ASSERT_TRUE (EventRecorder::pumpUntil ([dialog] { return dialog->GetFrame() != nullptr; }, 30000))
        << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (dialog->IsWaitingForImage());
    EXPECT_EQ (dialog->GetNotification().id, "501");
    EXPECT_FALSE (server.requestsTo ("GET", "/api/images/9101").empty());

    // The demo store's picture is 640 x 160.
    EXPECT_EQ (dialog->GetImageView()->getBounds(), juce::Rectangle<int> (5, 5, 640, 160));
    EXPECT_EQ (dialog->getWidth(), 650);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&server] { return ! server.requestsTo ("POST", "/api/notifications/501/read").empty(); },
                                           10000));

    // A list fetched while it is open starts with the next unread one; the open one stays.
    auto* frame = dialog->GetFrame();
    events.clear();
    store->RequestNotifications();
    ASSERT_TRUE (events.waitFor (Events::notificationsReceived, 10000));
    ASSERT_EQ (store->GetNotifications().getFirst().id, "502");
    gui().ShowNotifications();
    EXPECT_EQ (dialog->GetNotification().id, "501");
    EXPECT_EQ (dialog->GetFrame(), frame);
    EXPECT_TRUE (frame->IsContentAttached());
    EXPECT_FALSE (dialog->IsWaitingForImage());

    // Once it is closed, the next one comes with its own picture.
    frame->buttonClicked (&frame->GetCloseButton());
    ASSERT_FALSE (dialog->IsOpen());
    gui().ShowNotifications();
    EXPECT_EQ (dialog->GetNotification().id, "502");
    EXPECT_TRUE (EventRecorder::pumpUntil ([dialog] { return dialog->IsOpen(); }, 30000)) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (dialog->GetFrame()->GetTitle(), "New: Lumen Keys, free");
    store->removeActionListener (&events);
}

TEST_F (NotificationDialogTest, APictureThatDidNotComeIsAskedForAgainWhenTheNextListArrives)
{
    StoreServerFixture server;
    auto& store = signedInTo (server);
    server.forceStatus ("GET", "/api/images/9101", 500, 1);
    EventRecorder events;
    store.addActionListener (&events);
    store.RequestNotifications();
    ASSERT_TRUE (events.waitFor (Events::notificationsReceived, storeGivesUpMs));

    gui().ShowNotifications();
    auto* dialog = processor->GetWindowShell()->GetWindowEvents().GetNotificationDialog();
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.getLines().joinIntoString ("\n").contains ("Download image failed. ID 9101"); },
                                           storeGivesUpMs));
    EXPECT_TRUE (dialog->IsWaitingForImage());

    // The one waiting keeps its place and fetches its picture once more.
    events.clear();
    store.RequestNotifications();
    ASSERT_TRUE (events.waitFor (Events::notificationsReceived, storeGivesUpMs));
    gui().ShowNotifications();
    ASSERT_TRUE (EventRecorder::pumpUntil ([dialog] { return dialog->IsOpen(); }, storeGivesUpMs)) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (dialog->GetNotification().id, "501");
    EXPECT_EQ (server.requestsTo ("GET", "/api/images/9101").size(), 2u);
    store.removeActionListener (&events);
}

TEST_F (NotificationDialogTest, AMissingPictureIsAskedForOnceEachTimeTheNotificationIsShown)
{
    StoreServerFixture server;
    auto& store = signedInTo (server);
    server.forceStatus ("GET", "/api/images/*", 500);

    // The catalog's link to the store client holds each of its asks until the client has
    // answered it, as a loaded machine may let the client do before the message thread goes on.
    struct AnsweredAsks : CatalogStoreLink
    {
        explicit AnsweredAsks (ZTInternet& s) : store (s) {}
        ReceivedPages TakeReceivedPages (PageKind kind) override          { return store.TakeReceivedPages (kind); }
        bool IsProductManagerMode() override                               { return store.IsProductManagerMode(); }
        bool DownloadProduct (const ProductRecord& r) override             { return store.DownloadProduct (r); }
        bool DownloadProducts (const juce::Array<ProductRecord>& r, int v) override { return store.DownloadProducts (r, v); }
        void PrepareModulesForDownload (const juce::StringArray& ids, int v) override { store.PrepareModulesForDownload (ids, v); }

        void DownloadImage (const juce::String& imageID) override
        {
            store.DownloadImage (imageID);
            answered = EventRecorder::pumpUntil ([this] { return ! store.IsBusy(); });
        }

        ZTInternet& store;
        bool answered = true;
    } link { store };

    catalog().SetStoreLink (&link);
    NotificationDialog dialog (processor->GetCore());

    for (int showing = 1; showing <= 2; ++showing)
    {
        dialog.ShowNotification (&gui(), notification ("9101", {}));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! store.IsBusy() && server.requestsTo ("GET", "/api/images/9101").size() >= (size_t) showing; }));
        EXPECT_TRUE (link.answered);
        EXPECT_TRUE (dialog.IsWaitingForImage());
    }

    catalog().SetStoreLink (&store);
    EXPECT_EQ (server.requestsTo ("GET", "/api/images/9101").size(), 2u) << "one download each time it was shown";
}

TEST_F (NotificationDialogTest, APictureMissingAtItsArrivalWaitsForTheNextArrivalWithoutAskingForAnotherCopy)
{
    // Signed in, but the store's address refuses: the picture's first download fails at once.
    auto& store = *ZTInternet::getInstance();
    AccountRecord account;
    account.userName = StoreServerFixture::demoEmail;
    account.accessToken = "token";
    store.SetAccount (account);
    NotificationDialog dialog (processor->GetCore());
    dialog.ShowNotification (&gui(), notification ("9101", {}));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! store.IsBusy(); }));

    // Then a store that would hold any further download of a picture for long.
    StoreServerFixture server;
    server.forceDelay ("GET", "/api/images/*", 20000);
    ASSERT_TRUE (store.SetServerUrls (server.baseUrl(), server.baseUrl()));

    // Told of an arrival while its file is gone (another copy being saved over it): no new
    // download starts, and the dialog keeps waiting.
    const auto arrival = juce::String (Events::downloadedImagePrefix) + "9101";
    dialog.actionListenerCallback (arrival);
    EXPECT_FALSE (store.IsBusy());
    EXPECT_TRUE (dialog.IsWaitingForImage());
    EXPECT_EQ (dialog.GetFrame(), nullptr);

    // The next arrival finds it.
    cachePicture ("9101", 300, 120);
    dialog.actionListenerCallback (arrival);
    EXPECT_TRUE (dialog.IsOpen());
    EXPECT_FALSE (dialog.IsWaitingForImage());
}
} // namespace olvane::test
