/*
 * Clicks the buttons of product tiles and follows each click to its effect: the install and
 * uninstall queues, the store's requests, the opened address or the started program. One test runs
 * a whole install through the real driver; the others use the lighter tile fixture, where products
 * are made from short descriptions. A click is posted and then pumped, so its immediate effects
 * are checked at once, while replies and programs are awaited with a time limit.
 */
#include "InstallFixture.h"
#include "TileFixture.h"

using namespace olvane::test;

namespace
{
// triggerClick posts a message, and the pump delivers it. Work that the click starts may go on
// after the return, so its outcome has to be awaited separately.
void click (juce::Button& button)
{
    button.triggerClick();
    EventRecorder::pump (30);
}

/** Records the addresses the web-address opener would open, instead of opening them. */
struct OpenLog
{
    // The variable holds for the whole process, so it is set only while this object lives. The
    // file member is already constructed when the body runs, and it deletes its file at the end.
    OpenLog()   { ::setenv ("OLVANE_OPEN_LOG", file.getFile().getFullPathName().toRawUTF8(), 1); }
    ~OpenLog()  { ::unsetenv ("OLVANE_OPEN_LOG"); }

    // A file that was never written loads as empty text, so "nothing opened" comes back as an
    // empty array.
    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (file.getFile().loadFileAsString());
        result.removeEmptyStrings();
        return result;
    }

    juce::TemporaryFile file;
};

/** The real install driver and the stand-in installer behind a tile. */
struct TileInstallTest : InstallTest
{
    TileInstallTest()
    {
        SafeDialogManager::Acquire();
        ZTLookAndFeel::getInstance (&lookAndFeel);
    }

    ~TileInstallTest() override
    {
        // The tiles go first, while the look and feel and the dialog manager they may use are
        // still there.
        list.reset();
        EventRecorder::pump (20);
        SafeDialogManager::Release();
    }

    DMLookAndFeel lookAndFeel;
    std::unique_ptr<ProductListView> list;
};
} // namespace

using TileClicks = TileTest;

TEST_F (TileInstallTest, InstallQueuesTheProductAndTheStandInInstallerRunsWhileTheTileShowsIt)
{
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    list = std::make_unique<ProductListView> (*manager);
    list->setSize (600, 0);
    manager->SetView (1);
    manager->BuildCurrentView();
    list->UpdateItems();
    // This tile is kept to the end and the test does not update the list again, so the later
    // checks see the tile follow the product by itself.
    auto* tile = list->FindTile (glasswing);
    ASSERT_NE (tile, nullptr);
    ASSERT_TRUE (tile->GetInstallButton().isEnabled());

    int tallest = 0;
    click (tile->GetInstallButton());
    EXPECT_FALSE (tile->GetInstallButton().isEnabled());

    // The height is sampled in each poll, so a growth that is over by the time the install ends is
    // still caught. A failure ends the wait as well, which brings its error message at once and
    // not after 60 seconds.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        tallest = std::max (tallest, tile->getHeight());
        return managerEvents.count ("Installed_5001") + managerEvents.count ("Install_Failed_5001") > 0;
    }, 60000));
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
    EXPECT_EQ (olvane::installer::InstallerLog::find ("installer", "started").size(), 1u);
    // The largest height seen must be exactly the tall one: reached, and at no sample exceeded.
    EXPECT_EQ (tallest, SingleProductItem::tallHeight);

    EventRecorder::pump (50);
    EXPECT_TRUE (tile->GetInstalledVersionLabel().getText().startsWith ("Installed Version: 2.1.0")) << tile->GetInstalledVersionLabel().getText();
    EXPECT_TRUE (tile->GetUninstallButton().isEnabled());
}

TEST_F (TileClicks, UninstallAsksAndOnlyYesQueuesIt)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    host.addAndMakeVisible (*list);

    click (tile.GetUninstallButton());
    ASSERT_NE (tile.GetConfirmDialog(), nullptr);
    ASSERT_TRUE (tile.GetConfirmDialog()->IsShowing());
    EXPECT_EQ (tile.GetConfirmDialog()->GetMessageLabel().getText(), "Are you sure you want to uninstall Glasswing ?");

    // No is answered first and the same tile is asked again, which also shows that a refusal
    // leaves it usable. A negative index means that the product is not in the queue.
    click (*tile.GetConfirmDialog()->GetButtonForResult (SafeMsgDialog::noResult));
    EXPECT_LT (manager->IndexInUninstallQueue ("1"), 0);
    EXPECT_EQ (p->GetStage(), CP_NORMAL);

    click (tile.GetUninstallButton());
    click (*tile.GetConfirmDialog()->GetButtonForResult (SafeMsgDialog::yesResult));
    EXPECT_GE (manager->IndexInUninstallQueue ("1"), 0);
    EXPECT_EQ (p->GetStage(), CP_WAITING_TO_UNINSTALL);
    // The driver has been called by now, yet the product is still waiting. That is the state in
    // which the caption and the Cancel button are checked, and from which the cancel takes it out
    // of the queue.
    EXPECT_GE (driverRuns, 1);
    EXPECT_EQ (tile.GetCaption(), "Queued To Uninstall");
    EXPECT_TRUE (tile.GetCancelButton().isVisible() && tile.GetCancelButton().isEnabled());

    click (tile.GetCancelButton());
    EXPECT_LT (manager->IndexInUninstallQueue ("1"), 0);
}

TEST_F (TileClicks, TheCartButtonAddsThenRemovesByThePurchaseID)
{
    logIn();
    auto* p = make ({ "1002", "Tidal Delay", false });
    showList (7);
    auto& tile = tileOf (p);
    ASSERT_TRUE (tile.GetCartButton().isVisible());

    click (tile.GetCartButton());
    EXPECT_TRUE (manager->TakeCartChangedByTile());
    // The product's own cart state is awaited, not the request, because the server sees the
    // request before the client has the answer. The count after it is then exactly one.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return p->IsInCart(); }, 10000));
    EXPECT_EQ (server.requestsTo ("POST", "/api/cart/1002").size(), 1u);

    // Refreshed by hand so that the button's text can be checked at once; the same button now
    // sends the delete request.
    tile.Refresh (false);
    EXPECT_EQ (tile.GetCartButton().getButtonText(), "Remove from Cart");
    click (tile.GetCartButton());
    EXPECT_TRUE (manager->TakeCartChangedByTile());
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! p->IsInCart(); }, 10000));
    EXPECT_EQ (server.requestsTo ("POST", "/api/cart/1002/delete").size(), 1u);
}

TEST_F (TileClicks, AFreeProductIsOrderedNotInstalled)
{
    logIn();
    // Both prices are 0.00, and the product is not owned: this is the case in which the install
    // button places an order.
    auto* p = make ({ "1003", "Ferrous Saturator", false, {}, "2.0.0", "0.00", "0.00" });
    showList (7);
    auto& tile = tileOf (p);

    click (tile.GetInstallButton());
    EXPECT_FALSE (tile.GetInstallButton().isEnabled());
    // The order is sent in the background. Once the server has it, the empty queue shows that the
    // click did not start an install as well.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! server.requestsTo ("POST", "/api/products/1003/orders").empty(); }, 10000));
    EXPECT_EQ (manager->GetInstallQueueSize(), 0);
}

TEST_F (TileClicks, TheUserGuideOpensOnlyWebAddresses)
{
    OpenLog opened;
    auto* web = make ({ "1", "Alpha", true, "2.0.0", "2.0.0", "29.00", "29.00", false, {}, false, "https://vaskel.audio/help/1" });
    auto* local = make ({ "2", "Bravo", true, "2.0.0", "2.0.0", "29.00", "29.00", false, {}, false, "file:///etc/passwd" });
    showList();

    click (tileOf (web).GetUserGuideButton());
    click (tileOf (local).GetUserGuideButton());
    // Both guides are clicked before the comparison, so the single line proves that the file
    // address opened nothing; it appears in the log instead.
    EXPECT_EQ (opened.lines(), juce::StringArray ({ "https://vaskel.audio/help/1" }));
    EXPECT_TRUE (log.containsSubstring ("file:///etc/passwd"));
}

TEST_F (TileClicks, RunStandaloneOffersEachProgramByNameAndRunsThePickedOne)
{
    TileProduct spec { "1", "Alpha", true, "2.0.0" };
    spec.plugins = 2;
    auto* p = make (spec);
    showList();
    auto& tile = tileOf (p);

    // The installed programs are scripts that say which one ran.
    auto marker = root.root().getChildFile ("ran.txt");

    for (int i = 0; i < 2; ++i)
    {
        auto exe = olvane::platform::joinWindowsPath (root.systemRoot(), exePath (spec, i));
        // The line ending is given as a bare newline because JUCE would otherwise write carriage
        // returns, and the shell named in the first line would not be found.
        exe.replaceWithText ("#!/bin/sh\necho \"" + pluginName (spec, i) + "\" >> '" + marker.getFullPathName() + "'\n", false, false, "\n");
        exe.setExecutePermission (true);
    }

    juce::StringArray items;
    juce::Array<int> ids;
    // Takes the place of the popup menu: notes the entries, then picks number 2 at once. IDs start
    // at 1, so 2 is the second program, the one written with index 1 above.
    list->SetMenuShower ([&] (const juce::PopupMenu& menu, std::function<void (int)> chosen)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            items.add (it.getItem().text);
            ids.add (it.getItem().itemID);
        }

        chosen (2);
    });

    ASSERT_TRUE (tile.GetRunStandaloneButton().isEnabled());
    click (tile.GetRunStandaloneButton());
    EXPECT_EQ (items, juce::StringArray ({ "Alpha Plugin", "Alpha Plugin 2" }));
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2 }));
    // The shell creates the file before the line is in it: wait for the line.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return marker.loadFileAsString().endsWithChar ('\n'); }, 5000));
    // A single name also shows that the first program was not started.
    EXPECT_EQ (marker.loadFileAsString().trim(), "Alpha Plugin 2");
}

TEST_F (TileClicks, TheTileDoesNotWaitForACartReplyHeldBackByTheServer)
{
    logIn();
    auto* p = make ({ "1002", "Tidal Delay", false });
    showList (7);
    auto& tile = tileOf (p);

    constexpr int pauseMs = 3000;
    server.pauseBody ("GET", "/api/cart", pauseMs, 1);
    client->CartRequest (&parent, 1, {});
    // The result code is in while the body is still held back: the moment at which a tile that
    // read the reply itself would have to wait.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return log.contains ("Request Cart API Result Code = 200"); }));

    // The snapshot reads the cart under the product's stage lock: it must come from the copy the
    // client keeps, never from the reply on its way.
    auto started = juce::Time::getMillisecondCounter();
    // Called directly, without click(), so that no pumping of messages is counted in the time. The
    // limit of 1500 ms is half the pause, enough for a slow machine yet well short of the whole
    // pause.
    tile.Refresh (false);
    tile.buttonClicked (&tile.GetCartButton());
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) pauseMs / 2);
    // No cart contents have been announced yet, so the reply was still outstanding during the
    // measurement and the time means something.
    EXPECT_EQ (events.count ("cart_contents"), 0);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return p->IsInCart(); }, 10000));
}
