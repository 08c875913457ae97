// The Account page against the store stand-in: logged out and in, the account settings address,
// the notifications setting on the server, the update status and the update mode.
#include "AccountStoreClient.h"
#include "PrefsFixture.h"

#include "catalog/Catalog.h"
#include "framework/plugin/AccountPrefs.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ZTToolbar.h"
#include "store/ZTInternet.h"

namespace olvane::test
{
namespace
{
/** The software updater as the page sees it, answering what each test sets. */
struct AccountUpdaterDouble : AccountUpdateLink
{
    juce::String GetInstallerProductID() override   { return installer; }
    bool IsDownloadedUpdateReady() override         { return ready; }
    bool IsNewerVersionAvailable() override         { return found; }
    juce::ActionBroadcaster* GetBroadcaster() override { return &broadcaster; }

    juce::String installer { "1001" };
    bool ready = false, found = false;
    juce::ActionBroadcaster broadcaster;
};

/** A login window that only counts how often it was asked for. */
struct AccountCountingLogin : LoginWindowHost
{
    explicit AccountCountingLogin (int& counter) : shows (counter) {}
    bool IsShowing() const override                 { return false; }
    void SetInstructions (juce::Component*) override { ++shows; }
    int& shows;
};

struct AccountPrefsTest : AccountStoreClient, PrefsFixture
{
    AccountPrefsTest() : PrefsFixture ([this] { start(); })
    {
        afterTheInstances = [this] { stop(); };
        store = ZTInternet::getInstance();
        EXPECT_TRUE (store->SetServerUrls (server.baseUrl(), server.baseUrl()));
        store->SetLoginWindowFactory ([this] { return std::make_unique<AccountCountingLogin> (loginShows); });
        store->addActionListener (&storeEvents);
        seams.openAddress = [this] (const juce::String& address) { opened.add (address); return true; };
        seams.updateModeChanged = [this] { ++modeChanges; };
        seams.hasUpdates = [this] { return hasUpdates; };
    }

    ~AccountPrefsTest() override
    {
        store->CancelDownloads();
        store->removeActionListener (&storeEvents);
    }

    void logIn()
    {
        store->Login (&parent, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
        ASSERT_TRUE (storeEvents.waitFor ("logged_in", 10000));
    }

    static juce::String status (AccountPrefs& page) { return child<juce::Label> (page, "update status").getText(); }

    ZTInternet* store = nullptr;
    EventRecorder storeEvents;
    juce::Component parent;
    PrefsSeams seams;
    juce::StringArray opened;
    int loginShows = 0, modeChanges = 0;
    bool hasUpdates = false;
};
} // namespace

TEST_F (AccountPrefsTest, LoggedOutTheAccountButtonWaitsForTheLogin)
{
    AccountPrefs page (&gui(), core(), nullptr, seams);

    EXPECT_FALSE (child<juce::TextButton> (page, "viewAccount").isEnabled());
    EXPECT_EQ (child<juce::TextEditor> (page, "Email").getText(), store->GetAccount().userName);
    EXPECT_EQ (status (page), "Update Not Found");

    logIn();
    page.RefreshControls();
    EXPECT_TRUE (child<juce::TextButton> (page, "viewAccount").isEnabled());
    EXPECT_EQ (child<juce::TextEditor> (page, "Email").getText(), StoreServerFixture::demoEmail);

    ASSERT_TRUE (click (child<juce::TextButton> (page, "viewAccount")));
    EXPECT_EQ (opened, juce::StringArray { server.baseUrl() + "/my/settings" });

    // The login window shows even while logged in.
    const auto shownBefore = loginShows;
    ASSERT_TRUE (click (child<juce::TextButton> (page, "Update Login")));
    EXPECT_GT (loginShows, shownBefore);

    // Without an updater the status is never touched.
    ASSERT_TRUE (click (child<juce::TextButton> (page, "check for update")));
    EXPECT_EQ (status (page), "Update Not Found");
    EXPECT_TRUE (child<juce::TextButton> (page, "check for update").isEnabled());
}

TEST_F (AccountPrefsTest, TheNotificationsSettingReachesTheStore)
{
    logIn();
    ASSERT_TRUE (storeEvents.waitFor ("got_user_info", 10000));
    ASSERT_TRUE (store->GetUserInfo().allowNotifications);
    ZTPrefs::GetInterfaceOptions()->localWantsNotifications = true;
    server.clearRequests();

    AccountPrefs page (&gui(), core(), nullptr, seams);
    auto& notifications = child<juce::ToggleButton> (page, "Show Notifications");
    EXPECT_TRUE (notifications.getToggleState());

    ASSERT_TRUE (click (notifications));
    EXPECT_FALSE (ZTPrefs::GetInterfaceOptions()->localWantsNotifications);
    // Awaiting the store's answer, unless it came already while the click's events were handled.
    EXPECT_TRUE (ZTPrefs::GetInterfaceOptions()->awaitingMessageFromServer || ! server.requestsTo ("POST", "/api/me/settings").empty());
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("POST", "/api/me/settings").empty(); }));
    EXPECT_EQ (server.requestsTo ("POST", "/api/me/settings").front().bodyText(), "{\"notifications\": false}");
}

TEST_F (AccountPrefsTest, TheStatusPrefersAFoundUpdateAndSaysNoneOnlyAfterACheck)
{
    struct Case { bool found, ready, checked; const char* text; bool labelEnabled; };
    const Case cases[] = {
        { true, true, false, "Update Found!", false },
        { false, true, false, "Update Ready To Install.", true },
        { false, false, false, "", false },
        { false, false, true, "No Update Found.", false },
    };

    for (const auto& c : cases)
    {
        AccountUpdaterDouble updater;
        updater.found = c.found;
        updater.ready = c.ready;
        AccountPrefs page (&gui(), core(), &updater, seams);

        // The check's own pass runs before it counts as requested; the status timer's next
        // pass says so.
        if (c.checked)
        {
            ASSERT_TRUE (click (child<juce::TextButton> (page, "check for update")));
            EXPECT_EQ (status (page), "");
            ASSERT_TRUE (EventRecorder::pumpUntil ([&page] { return ! page.isTimerRunning(); }));
        }

        EXPECT_EQ (status (page), c.text);
        EXPECT_EQ (child<juce::Label> (page, "update status").isEnabled(), c.labelEnabled) << c.text;
        EXPECT_TRUE (child<juce::TextButton> (page, "check for update").isEnabled()) << c.text;
    }

    // An updater that goes while the page shows is no longer asked.
    auto updater = std::make_unique<AccountUpdaterDouble>();
    updater->found = true;
    AccountPrefs page (&gui(), core(), updater.get(), seams);
    updater.reset();
    page.RefreshControls();
    EXPECT_EQ (status (page), "Update Found!");
}

TEST_F (AccountPrefsTest, AnInstallerDownloadShowsItsProgressAndHoldsTheCheckButton)
{
    // The library the login fetches queues the downloads the user's products need once it is
    // merged: that comes first, or it would queue the installer again after the cancel below.
    EventRecorder catalogEvents;
    store->GetCatalog().addActionListener (&catalogEvents);
    logIn();
    const auto libraryMerged = catalogEvents.waitFor (Events::fullUserCatalogReceived, 10000);
    store->GetCatalog().removeActionListener (&catalogEvents);
    ASSERT_TRUE (libraryMerged);
    EventRecorder::pumpUntil ([this] { return ! store->IsBusy(); }, 10000);
    server.stallDownloadsAfter (0, 20000, 1);

    ProductRecord record;
    record.productID = "1001";
    record.name = "Glasswing Reverb";
    record.productType = "plugins";
    record.compatibleBuild = 5;
    record.download_size = 66537;
    record.bOwnedByUser = true;
    store->GetCatalog().AddOrUpdateProduct (record);
    ASSERT_TRUE (store->DownloadProduct (record));
    ASSERT_TRUE (store->IsDownloadingProduct ("1001"));

    AccountUpdaterDouble updater;
    updater.found = true;
    AccountPrefs page (&gui(), core(), &updater, seams);
    EXPECT_EQ (status (page), "Downloading...(0%)");
    EXPECT_FALSE (child<juce::TextButton> (page, "check for update").isEnabled());
    EXPECT_TRUE (page.isTimerRunning());
    EXPECT_EQ (page.getTimerInterval(), AccountPrefs::downloadInterval);

    // Once the download is gone the next pass shows the update and frees the button.
    store->CancelDownloads();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&page] { return status (page) == "Update Found!"; }, 10000));
    EXPECT_TRUE (child<juce::TextButton> (page, "check for update").isEnabled());
    EXPECT_FALSE (page.isTimerRunning());
}

TEST_F (AccountPrefsTest, TheUpdateModeGroupStoresTheModeAndTellsTheWindowEachTime)
{
    ZTPrefs::GetInterfaceOptions()->updateMode = 2;
    AccountPrefs page (&gui(), core(), nullptr, seams);
    EXPECT_TRUE (child<juce::ToggleButton> (page, "Do Not Install Updates").getToggleState());

    struct Case { const char* toggle; int mode; };
    for (auto c : { Case { "Ask Before Updating", 1 }, Case { "Ask Before Updating", 1 }, Case { "Auto Install Updates", 0 },
                    Case { "Do Not Install Updates", 2 } })
    {
        const auto before = modeChanges;
        ASSERT_TRUE (click (child<juce::ToggleButton> (page, c.toggle)));
        EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->updateMode, c.mode) << c.toggle;
        EXPECT_EQ (modeChanges, before + 1) << c.toggle;
    }

    // Exactly one mode is on.
    int on = 0;
    for (auto* name : { "Ask Before Updating", "Auto Install Updates", "Do Not Install Updates" })
        on += child<juce::ToggleButton> (page, name).getToggleState() ? 1 : 0;
    EXPECT_EQ (on, 1);
}

TEST_F (AccountPrefsTest, TheToolbarsUpdateItemFollowsTheOptionTheModeAndWaitingUpdates)
{
    makePrepared();
    auto* toolbar = dynamic_cast<ZTToolbar*> (gui().GetToolbar());
    ASSERT_NE (toolbar, nullptr);
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->updateMode = 0;
    options->shouldShowUpdatesOnToolbar = true;
    hasUpdates = true;

    AccountPrefs page (&gui(), core(), nullptr, seams);
    auto itemShows = [toolbar] { return toolbar->FindItem (updateAvailableId) != nullptr; };

    struct Step { const char* button; bool updates; bool shows; };
    const Step steps[] = {
        { "Show Updates On Toolbar", true, false },   // switched off
        { "Show Updates On Toolbar", true, false },   // on again, but the mode is not "ask"
        { "Auto Install Updates", true, true },       // the mode's toolbar step shows it
        { "Do Not Install Updates", true, true },     // this mode has no toolbar step
        { "Ask Before Updating", false, false },      // nothing waits any more
    };

    for (const auto& step : steps)
    {
        hasUpdates = step.updates;
        ASSERT_TRUE (click (child<juce::ToggleButton> (page, step.button))) << step.button;
        EXPECT_EQ (itemShows(), step.shows) << step.button;
    }
}

} // namespace olvane::test
