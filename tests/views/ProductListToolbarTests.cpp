// The bar above the product list: its counts, the batch strip, the menu and the sort orders.
#include "ViewsFixture.h"

#include "dialogs/SafeMsgDialog.h"
#include "ui/CustomComboBox.h"
#include "ui/CustomSearchControl.h"
#include "views/ProductListToolbar.h"

using namespace olvane::test;

namespace
{
// Fixture for the tests of the bar. Each test makes its own bar on the stack, and many steps call
// the bar's methods directly instead of waiting for a message to arrive.
struct ListToolbar : ViewsTest
{
    ListToolbar()
    {
        manager->SetInstallDriver ({});
        parent.setSize (1000, 600);
    }

    /** Two effects to install and three instruments to update. */
    void fiveToDo()
    {
        installable ("7001", "Quarry Chorus", "Effects");
        installable ("7002", "Shale Phaser", "Effects");
        updatable ("7003", "Basalt Organ", "Instruments");
        updatable ("7004", "Slate Bells", "Instruments");
        updatable ("7005", "Loam Strings", "Instruments");
    }

    /** Queues every product of the view and starts the first download. */
    void startInstalling()
    {
        // The view has to be built before the owned products are queued, as the queue is filled
        // from it.
        optionsChosen();
        manager->BuildCurrentView();
        manager->AddOwnedProductsToInstall();
        manager->ShowFirstInstallOptionsIfNeeded();
        // ASSERT leaves only this helper, so a test that calls it goes on after a failed start.
        ASSERT_TRUE (manager->IsInstalling());
    }

    // Looks at the top level of the menu, since the iterator does not go into submenus unless
    // asked to. An id that is not there gives a default Item with an empty text.
    static juce::PopupMenu::Item findItem (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem();

        return {};
    }

    /** Pixels of a colour in an area of a picture of the bar. */
    static int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // The right and bottom edges are exclusive, so an area of 100 by 10 looks at 1000 pixels.
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += coloursMatch (image.getPixelAt (x, y), colour, 40) ? 1 : 0;

        return n;
    }

    // Belongs to the fixture and so outlives a bar made in a test body; the bar takes itself out
    // of its parent when it is destroyed.
    juce::Component parent;
};
} // namespace

TEST_F (ListToolbar, TheBulkButtonCountsWhatTheViewNeedsAndIsOnlyEnabledWhenSignedIn)
{
    ProductListToolbar bar (*manager);
    EXPECT_EQ (bar.GetBulkButton().getButtonText(), "Up To Date!");
    EXPECT_FALSE (bar.GetBulkButton().isEnabled());

    fiveToDo();

    struct Case { int view; const char* text; bool hasWork = true; };
    // Of the five products two need an install and three an update. A view with both kinds says
    // Install/Update with the sum, 2 + 3 = 5; a view with one kind names that kind and its own
    // count.
    const Case cases[] = {
        { 1, "Install/Update (5)" },
        { 3, "Update All (3)" },
        { 4, "Install All (2)" },
        { 5, "Update All (3)" },      // the Updates view installs nothing
        { 7, "Up To Date!", false },  // the store views hold nothing the click could queue
        { 8, "Up To Date!", false },
    };

    // The texts are the same signed in or out; signing in changes the enabled state alone. Signed
    // out comes first because nothing in this test signs out again.
    for (bool signedIn : { false, true })
    {
        if (signedIn)
            logIn();

        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.view) + (signedIn ? " signed in" : " signed out"));
            manager->SetView (c.view);
            bar.UpdateControls();
            EXPECT_EQ (bar.GetBulkButton().getButtonText(), c.text);
            EXPECT_EQ (bar.GetBulkButton().isEnabled(), signedIn && c.hasWork);
        }
    }
}

TEST_F (ListToolbar, WithEverythingQueuedItSaysInstallingAndCannotBePressed)
{
    installable ("7001", "Quarry Chorus");
    logIn();
    ProductListToolbar bar (*manager);
    // The text is right as soon as the bar is made: UpdateControls has not been called yet.
    EXPECT_EQ (bar.GetBulkButton().getButtonText(), "Install All (1)");

    startInstalling();
    bar.UpdateControls();
    // The one product is in the queue now, so nothing is left to count and a second click would
    // have nothing to add.
    EXPECT_EQ (bar.GetBulkButton().getButtonText(), "Installing...");
    EXPECT_FALSE (bar.GetBulkButton().isEnabled());
    manager->StopAllActions();
}

TEST_F (ListToolbar, ABatchGrowsTheBarAndShowsItsPercentageOnlyAtFullHeight)
{
    installable ("7001", "Quarry Chorus");
    logIn();
    ProductListToolbar bar (*manager);
    parent.addAndMakeVisible (bar);
    bar.setSize (800, ProductListToolbar::idleHeight);
    // Taken before the batch starts, because the button moves 5 pixels to the right during a batch
    // and has to come back to this place.
    const int bulkIdleX = bar.GetBulkButton().getX();

    startInstalling();
    // 42.7 percent becomes a progress of 0.427, while the text cuts it to 42 instead of rounding
    // it to 43.
    bar.SetProgressSource ([] { return 42.7; });
    // From here on the callbacks are called by hand, which makes the number of steps, and with it
    // the height of the bar, exact.
    bar.actionListenerCallback ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION");
    EXPECT_TRUE (bar.GetCancelButton().isVisible());
    EXPECT_EQ (bar.GetCancelButton().getX(), 800 - 31 - 5);
    EXPECT_EQ (bar.GetBulkButton().getX(), bulkIdleX + 5);
    EXPECT_TRUE (bar.isTimerRunning (ProductListToolbar::progressTimer));
    EXPECT_EQ (bar.getTimerInterval (ProductListToolbar::growTimer), 10);

    bar.timerCallback (ProductListToolbar::progressTimer);
    EXPECT_DOUBLE_EQ (bar.GetBatchProgress(), 0.427);
    EXPECT_EQ (bar.GetProgressText(), "Installing (42%)");

    // Beside the bar's fill: the text in the fill colour at 82 pixels, nothing one step before.
    const auto fill = lookAndFeel->GetColour ("product_toolbar_back_progress_control_fill_color");
    // For a bar of 800 - 31 - 2 - 14 = 753 pixels the fill is 321 wide, as 321.5 is cut, so the
    // text is looked for from x 329 up to 479.
    const auto textArea = [] (int barW) { return juce::Rectangle<int> ((int) (barW * 0.427) - 10 + 18, 51, 150, 25); };
    const int barW = 800 - 31 - 2 - 14;

    // 36 steps of one pixel go from the idle height of 45 to 81, one short of the full 82.
    for (int step = 1; step < 37; ++step)
        bar.timerCallback (ProductListToolbar::growTimer);

    EXPECT_EQ (bar.getHeight(), 81);
    EXPECT_EQ (countColour (paintToImage (bar), textArea (barW), fill), 0);

    bar.timerCallback (ProductListToolbar::growTimer);
    EXPECT_EQ (bar.getHeight(), ProductListToolbar::batchHeight);
    EXPECT_FALSE (bar.isTimerRunning (ProductListToolbar::growTimer));
    auto image = paintToImage (bar);
    // A lower limit rather than an exact count, since the number of pixels the letters cover
    // depends on the font.
    EXPECT_GT (countColour (image, textArea (barW), fill), 20);
    // These 1000 pixels end at x 120, well before the end of the fill, so more than half of them
    // have to show its colour.
    EXPECT_GT (countColour (image, { 20, 56, 100, 10 }, fill), 500) << "the filled part of the bar";

    // Done: the strip shrinks back one pixel a step; a start while shrinking grows it again.
    manager->StopAllActions();
    bar.actionListenerCallback ("PM_DONE_INSTALLING");
    EXPECT_FALSE (bar.GetCancelButton().isVisible());
    EXPECT_FALSE (bar.isTimerRunning (ProductListToolbar::progressTimer));
    EXPECT_EQ (bar.GetBulkButton().getX(), bulkIdleX);

    // Ten steps stop the shrinking midway, at 82 - 10 = 72, so that the next start finds the strip
    // at neither of its two heights.
    for (int step = 0; step < 10; ++step)
        bar.timerCallback (ProductListToolbar::shrinkTimer);

    EXPECT_EQ (bar.getHeight(), 72);
    // The start has to stop the shrink timer, or the two timers would work against each other.
    // Growing goes on from 72 without a jump to either end.
    bar.actionListenerCallback ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION");
    EXPECT_FALSE (bar.isTimerRunning (ProductListToolbar::shrinkTimer));
    bar.timerCallback (ProductListToolbar::growTimer);
    EXPECT_EQ (bar.getHeight(), 73);

    bar.actionListenerCallback ("PM_DONE_INSTALLING");

    // From 73 the idle height of 45 is 28 steps away, so the last 12 calls check that the bar does
    // not shrink any further.
    for (int step = 0; step < 40; ++step)
        bar.timerCallback (ProductListToolbar::shrinkTimer);

    EXPECT_EQ (bar.getHeight(), ProductListToolbar::idleHeight);
    EXPECT_FALSE (bar.isTimerRunning (ProductListToolbar::shrinkTimer));
    EXPECT_DOUBLE_EQ (bar.GetBatchProgress(), 0.427) << "the last value stays";
}

// Nothing here calls the bar's callbacks, so the strip moves only if the bar listens to the
// manager by itself and its own timers run.
TEST_F (ListToolbar, TheManagersOwnBatchEventsDriveTheStrip)
{
    installable ("7001", "Quarry Chorus");
    logIn();
    holdDownloadsBack();
    ProductListToolbar bar (*manager);

    startInstalling();
    ASSERT_TRUE (managerEvents.waitFor ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION"));
    EXPECT_TRUE (bar.GetCancelButton().isVisible());
    // The full height is 37 timer steps of 10 ms away, so the message loop is pumped until the bar
    // gets there.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return bar.getHeight() == ProductListToolbar::batchHeight; }));

    // The cancel click has to end the batch in the manager and not just hide the strip: the done
    // event follows and the install queue is empty afterwards.
    bar.GetCancelButton().triggerClick();
    ASSERT_TRUE (managerEvents.waitFor ("PM_DONE_INSTALLING"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return bar.getHeight() == ProductListToolbar::idleHeight; }));
    EXPECT_FALSE (bar.GetCancelButton().isVisible());
    EXPECT_EQ (manager->GetInstallQueueSize(), 0);
}

TEST_F (ListToolbar, TheMenuCountsInstalledProductsAndAsksBeforeUninstallingThem)
{
    ProductListToolbar bar (*manager);
    {
        // The menu is built anew for each look, as its counts and enabled states are those of the
        // moment it was built.
        auto menu = bar.BuildUninstallMenu();
        EXPECT_TRUE (findItem (menu, ProductListToolbar::refreshFromServerItem).isEnabled);
        EXPECT_EQ (findItem (menu, ProductListToolbar::uninstallAllItem).text, "Uninstall All");
        EXPECT_FALSE (findItem (menu, ProductListToolbar::uninstallAllItem).isEnabled);
        EXPECT_FALSE (findItem (menu, ProductListToolbar::uninstallUnownedItem).isEnabled);
    }

    // A product that waits for an update is already installed, so it counts as one that can be
    // uninstalled.
    updatable ("7003", "Basalt Organ", "Instruments");
    manager->BuildCurrentView();
    {
        auto menu = bar.BuildUninstallMenu();
        EXPECT_EQ (findItem (menu, ProductListToolbar::uninstallAllItem).text, "Uninstall All (1)");
        EXPECT_TRUE (findItem (menu, ProductListToolbar::uninstallAllItem).isEnabled);
    }

    // Choosing the item only asks the question. The queue is filled by the answer, which reaches
    // the bar through DialogResult with the name "uninstall".
    bar.HandleMenuResult (ProductListToolbar::uninstallAllItem);
    auto& dialog = bar.GetMessageDialog();
    ASSERT_TRUE (dialog.IsShowing());
    EXPECT_EQ (dialog.GetMessageLabel().getText(), "Are you sure you want to uninstall this product?");

    // No changes nothing; Yes queues the view's installed product.
    EXPECT_TRUE (bar.DialogResult ("uninstall", SafeMsgDialog::noResult, {}));
    EXPECT_EQ (manager->GetUninstallQueue().size(), 0);

    // The search is set in the manager and in the box separately, and a Yes has to clear both. The
    // text matches the product, so the search does not hide it from the view.
    manager->SetSearchText ("Basalt");
    bar.GetSearchBox().setText ("Basalt", false);
    EXPECT_TRUE (bar.DialogResult ("uninstall", SafeMsgDialog::yesResult, {}));
    // Index 0 means queued, in the first place.
    EXPECT_EQ (manager->IndexInUninstallQueue ("7003"), 0);
    EXPECT_EQ (manager->GetSearchText(), "");
    EXPECT_EQ (bar.GetSearchBox().getText(), "");
    manager->StopAllActions();
    // The answers went straight to DialogResult and no button was pressed, so the dialog has to be
    // closed here.
    dialog.GetFrame()->CloseDialog();
}

TEST_F (ListToolbar, SeveralInstalledProductsAreCountedInTheQuestion)
{
    updatable ("7003", "Basalt Organ");
    updatable ("7004", "Slate Bells");
    manager->BuildCurrentView();
    ProductListToolbar bar (*manager);

    bar.HandleMenuResult (ProductListToolbar::uninstallAllItem);
    // The count enters the wording from two products on; a single one is called "this product".
    EXPECT_EQ (bar.GetMessageDialog().GetMessageLabel().getText(), "Are you sure you want to uninstall these 2 products?");
    bar.GetMessageDialog().GetFrame()->CloseDialog();
}

TEST_F (ListToolbar, UninstallUnownedCountsEveryViewAndWaitsOnlyForInstalls)
{
    auto record = addProduct ("8001", "Gneiss Flanger");
    // The record is a local copy, so the changed flag takes effect through the add below.
    record.bOwnedByUser = false;
    add (record);
    auto* unowned = create (record);
    installFile ("Program Files/Vaskel Audio/Gneiss Flanger/Gneiss Flanger Plugin.exe", "1.0.0");
    unowned->CheckInstallation();
    // Stops the test here if the product was not detected, since the menu would then be right to
    // keep the item disabled.
    ASSERT_EQ (unowned->IsInstalled(), Detected::yes);
    manager->SetView (3);      // not in this view, counted all the same

    ProductListToolbar bar (*manager);
    EXPECT_TRUE (findItem (bar.BuildUninstallMenu(), ProductListToolbar::uninstallUnownedItem).isEnabled);

    installable ("7001", "Quarry Chorus", "Instruments");
    logIn();
    startInstalling();
    // A running batch switches both uninstall items off, although the unowned product is still
    // installed.
    EXPECT_FALSE (findItem (bar.BuildUninstallMenu(), ProductListToolbar::uninstallUnownedItem).isEnabled);
    EXPECT_FALSE (findItem (bar.BuildUninstallMenu(), ProductListToolbar::uninstallAllItem).isEnabled);
    manager->StopAllActions();

    // This item queues at once: unlike Uninstall All it does not need an answer from the dialog
    // first.
    bar.HandleMenuResult (ProductListToolbar::uninstallUnownedItem);
    EXPECT_EQ (manager->IndexInUninstallQueue ("8001"), 0);
    manager->StopAllActions();
}

TEST_F (ListToolbar, TheSortBoxSaysSortByUntilTheFirstPickAndKeepsEachViewsOrders)
{
    ProductListToolbar bar (*manager);
    auto& combo = bar.GetSortCombo();

    EXPECT_EQ (manager->GetSortOrder(), 10);
    EXPECT_EQ (combo.getNumItems(), 6);
    // Id 0 is JUCE's value for no selection and makes the box show its placeholder text, although
    // the manager already sorts by order 10.
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (combo.getTextWhenNothingSelected(), "Sort By...");

    manager->SetView (7);
    bar.UpdateControls();
    EXPECT_EQ (combo.getNumItems(), 4);
    // The store views have a default order of their own, 5, and a shorter list of choices than the
    // library views.
    EXPECT_EQ (manager->GetSortOrder(), 5);
    EXPECT_EQ (combo.getSelectedId(), 0);

    // A store view left on a library order falls back to Newest.
    manager->SetSortOrder (12);
    // Cleared so that an event recorded before the fallback cannot satisfy the wait below.
    managerEvents.clear();
    bar.UpdateControls();
    EXPECT_EQ (manager->GetSortOrder(), 5);
    EXPECT_TRUE (managerEvents.waitFor ("PM_PRODUCT_VIEW_CHANGED"));

    // Picking the order in use changes nothing but counts as a pick.
    combo.setSelectedId (5, juce::sendNotificationSync);
    // The box had nothing selected, so choosing 5 was a change for the box though not for the
    // manager. The synchronous notification has already run when this line is reached.
    EXPECT_TRUE (bar.WasSortPicked());
    EXPECT_EQ (manager->GetSortOrder(), 5);

    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (manager->GetSortOrder(), 1);

    manager->SetView (1);
    bar.UpdateControls();
    EXPECT_EQ (combo.getNumItems(), 6);
    // Before the first pick the box showed no selection here. A pick made in a store view is
    // enough to make it show the order in use in the library views too.
    EXPECT_EQ (combo.getSelectedId(), 10) << "the library views keep their own order";
    // Gives messages still under way the time to arrive: the store view's order 1 must not come
    // over to the library view afterwards.
    EventRecorder::pump (50);
    EXPECT_EQ (manager->GetSortOrder(), 10);
}

TEST_F (ListToolbar, TypingInTheSearchBoxSearchesAndTheManagersTextComesBack)
{
    ProductListToolbar bar (*manager);
    managerEvents.clear();

    // The search is waited for, as the manager need not have the new text by the time this call
    // returns.
    bar.GetSearchBox().setText ("glass", true);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return manager->GetSearchText() == "glass"; }));
    EXPECT_TRUE (managerEvents.waitFor ("PM_SEARCH_CHANGED"));

    // The other direction: the manager's text does not have to come from the box, and
    // UpdateControls copies it there.
    manager->SetSearchText ("slate");
    bar.UpdateControls();
    EXPECT_EQ (bar.GetSearchBox().getText(), "slate");
}

TEST_F (ListToolbar, RefreshAndTheMenusRefreshRescanAndRestartTheStoreClient)
{
    auto* product = updatable ("7003", "Basalt Organ");
    ProductListToolbar bar (*manager);
    parent.addAndMakeVisible (bar);

    // The button and the menu item have to do the same, so both run through the same checks.
    const std::function<void()> triggers[] = {
        [&] { bar.GetRefreshButton().triggerClick(); },
        [&] { bar.HandleMenuResult (ProductListToolbar::refreshFromServerItem); },
    };

    // A running total, because the counter of shown logins is not set back between the two
    // triggers.
    int expectedShows = 0;

    for (auto& trigger : triggers)
    {
        // The product has to be scanned again before each trigger, or the mark left by the first
        // one would pass for the work of the second.
        product->Scan();
        ASSERT_TRUE (product->IsScanned());
        trigger();
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! product->IsScanned(); })) << "marked for a rescan";

        // Signed out, the store client asks for a login over the bar's parent.
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return loginWindowShows.load() == expectedShows + 1; }));
        ++expectedShows;
    }

    // A dismissed menu does nothing.
    product->Scan();
    // JUCE reports a menu closed without a choice as 0.
    bar.HandleMenuResult (0);
    // A wrong reaction could come with a later message, so the loop runs for a while before the
    // state is checked.
    EventRecorder::pump (50);
    EXPECT_TRUE (product->IsScanned());
    EXPECT_EQ (loginWindowShows.load(), expectedShows);
}
