/*
 * Checks where the product list puts its rows and which of them have a tile. The tests make
 * products through the tile fixture, build the list, then change the search, the view, the order
 * or a product's stage and have the list laid out again. FindItemBounds gives the place of a row
 * even when it has no tile, and tiles are compared with it. Later tests put the list in a viewport
 * and measure rows against the screen or window, because what the user looks at must stay put
 * while heights and order change elsewhere.
 */
#include "TileFixture.h"

#include "views/ProductListToolbar.h"

using namespace olvane::test;

namespace
{
// Names of the tiles now in the list, from top to bottom. A parked tile is not a child of the list
// and so is left out, as is a child that is not a tile.
juce::StringArray shownNames (ProductListView& view)
{
    juce::Array<SingleProductItem*> tiles;

    for (auto* child : view.getChildren())
        if (auto* tile = dynamic_cast<SingleProductItem*> (child))
            tiles.add (tile);

    // The order of child components is their stacking order and says nothing about the rows, so
    // the tiles are sorted by their y position.
    std::sort (tiles.begin(), tiles.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    juce::StringArray names;

    for (auto* tile : tiles)
        names.add (tile->GetProductRecord().name);

    return names;
}
} // namespace

using ListView = TileTest;

TEST_F (ListView, ASearchThatHidesATileBringsTheSameTileBackWhenCleared)
{
    auto* alpha = make ({ "1", "Alpha", true, "2.0.0" });
    auto* bravo = make ({ "2", "Bravo", true, "2.0.0" });
    auto* charlie = make ({ "3", "Charlie", true, "2.0.0" });
    auto& view = showList();
    EXPECT_EQ (shownNames (view), juce::StringArray ({ "Alpha", "Bravo", "Charlie" }));
    // Kept as a pointer, since the test is about the identity of the tile: a new tile for the same
    // product would show the same name.
    auto* bravoTile = view.FindTile (bravo);

    manager->SetSearchText ("a");      // Alpha, Bravo, Charlie all match; "li" hides Bravo
    manager->SetSearchText ("li");
    // Lays the list out once for both searches, so what counts is the second one.
    view.UpdateItems();
    EXPECT_EQ (shownNames (view), juce::StringArray ({ "Charlie" }));
    EXPECT_EQ (view.FindTile (bravo), bravoTile);                  // parked, not deleted
    EXPECT_EQ (bravoTile->getParentComponent(), nullptr);
    // Without a viewport around it the list is just as high as its rows, here a single one.
    EXPECT_EQ (view.getHeight(), SingleProductItem::normalHeight);

    manager->SetSearchText ({});
    view.UpdateItems();
    EXPECT_EQ (shownNames (view), juce::StringArray ({ "Alpha", "Bravo", "Charlie" }));
    EXPECT_EQ (view.FindTile (bravo), bravoTile);
    EXPECT_EQ (bravoTile->getParentComponent(), &view);
    EXPECT_EQ (bravoTile->getY(), SingleProductItem::normalHeight);
    EXPECT_EQ (view.FindTile (alpha)->getY(), 0);
    EXPECT_EQ (view.FindTile (charlie)->getY(), 2 * SingleProductItem::normalHeight);
}

TEST_F (ListView, ADownloadingTileMovesTheLaterOnesDownBy22)
{
    make ({ "1", "Alpha", true, "2.0.0" });
    auto* bravo = make ({ "2", "Bravo", true, "1.0.0", "2.0.0" });
    make ({ "3", "Charlie", true, "2.0.0" });
    // Set before the list exists, so the first layout already has to allow for the taller row.
    bravo->SetNewStage (CP_DOWNLOADING);

    juce::Viewport viewport;
    viewport.setSize (600, 400);
    makeList();
    // The false keeps the viewport from taking ownership: the list still belongs to the fixture's
    // pointer and would otherwise be deleted twice.
    viewport.setViewedComponent (list.get(), false);
    auto& view = showList();

    juce::Rectangle<int> a, b, c;
    ASSERT_TRUE (view.FindItemBounds ("1", a) && view.FindItemBounds ("2", b) && view.FindItemBounds ("3", c));
    EXPECT_EQ (a, juce::Rectangle<int> (0, 0, 600, 165));
    // The downloading row is 165 + 22 = 187 high, so the third one starts at 165 + 187 = 352
    // instead of 330.
    EXPECT_EQ (b, juce::Rectangle<int> (0, 165, 600, 187));
    EXPECT_EQ (c, juce::Rectangle<int> (0, 352, 600, 165));
    EXPECT_EQ (view.getHeight(), 165 + 187 + 165);
    EXPECT_EQ (view.FindTile (bravo)->getBounds(), b);

    // Fewer rows than the viewport holds: the list fills the viewport.
    manager->SetSearchText ("Alpha");
    view.UpdateItems();
    // One row of 165 is less than the 400 of the viewport. Before the search the rows came to 517
    // and the list took their height.
    EXPECT_EQ (view.getHeight(), 400);

    // Filled with odd values to show that a failed lookup leaves the caller's rectangle alone.
    juce::Rectangle<int> untouched (1, 2, 3, 4);
    EXPECT_FALSE (view.FindItemBounds ("2", untouched));
    EXPECT_EQ (untouched, juce::Rectangle<int> (1, 2, 3, 4));
}

TEST_F (ListView, TheEmptyListSaysWhyOnlyBeforeTheFirstProducts)
{
    auto& view = makeList();
    view.UpdateItems();
    EXPECT_EQ (view.GetEmptyListText(), "[Offline]");
    EXPECT_EQ (view.getNumChildComponents(), 0);

    {
        // The scanner's pass waits for the manager lock, so it is still running here.
        const juce::ScopedLock sl (*manager);
        manager->StartScanner();
        EXPECT_EQ (view.GetEmptyListText(), "Scanning...");
    }

    // The scan has to be over before the next text is checked, as a running scan has a text of its
    // own.
    ASSERT_TRUE (manager->WaitUntilScannerEnded (5000));

    logIn();
    EXPECT_EQ (view.GetEmptyListText(), "Updating...");

    make ({ "1", "Alpha", true, "2.0.0" });
    showList();
    // From here on products have been shown, so a search without a match leaves the list blank
    // without any explanation.
    EXPECT_EQ (view.GetEmptyListText(), "");

    manager->SetSearchText ("nothing matches this");
    view.UpdateItems();
    EXPECT_EQ (view.getNumChildComponents(), 0);
    EXPECT_EQ (view.GetEmptyListText(), "");
}

TEST_F (ListView, AnEmptyListSaysWhenTheLibraryDidNotComeUntilItIsAskedAgain)
{
    auto& view = makeList();
    view.UpdateItems();
    // Has to be in place before the login, because the login is what brings the library request
    // about.
    server.forceStatus ("GET", "/api/v3/library", 500, 1);
    logIn();
    ASSERT_TRUE (events.waitFor ("user_getProducts_fail"));
    EXPECT_EQ (view.GetEmptyListText(), ProductListView::updateFailedText);

    client->RequestUserProducts (&parent);
    // Checked without pumping messages: the new request has to replace the failure text when it
    // starts, not when its answer comes.
    EXPECT_EQ (view.GetEmptyListText(), "Updating...");
}

TEST_F (ListView, SwitchingViewsParksTheTilesOfProductsThatLeft)
{
    auto* synth = make ({ "1", "Synth", true, "2.0.0", "2.0.0", "29.00", "29.00", false, {}, false, {}, {}, "Instruments" });
    auto* reverb = make ({ "2", "Reverb", true, "2.0.0" });
    auto& view = showList (1);
    auto* reverbTile = view.FindTile (reverb);

    showList (3);      // Instruments
    EXPECT_EQ (shownNames (view), juce::StringArray ({ "Synth" }));
    // The tile can still be found through its product although it is no longer a child of the
    // list, which is what makes it ready for a switch back.
    EXPECT_EQ (view.FindTile (reverb), reverbTile);
    EXPECT_FALSE (view.isParentOf (reverbTile));
    EXPECT_EQ (view.FindTile (synth)->getY(), 0);
}

TEST_F (ListView, ALongViewHasTilesOnlyNearTheVisibleRows)
{
    // Far more rows than fit on a screen, so a list that made a tile for each of them would break
    // the limits below.
    constexpr int count = 600;

    for (int i = 0; i < count; ++i)
        make ({ juce::String (1000 + i), "Product " + juce::String (1000 + i), true });

    auto* downloading = manager->FindProduct ("1450");
    ASSERT_NE (downloading, nullptr);
    downloading->SetNewStage (CP_DOWNLOADING);

    juce::Viewport viewport;
    viewport.setSize (600, 800);
    makeList();
    viewport.setViewedComponent (list.get(), false);
    auto& view = showList();

    // 600 * 165 + 22 = 99022: the height counts all the rows, with or without a tile, and one of
    // them has the extra 22.
    auto total = count * 165 + 22;
    EXPECT_EQ (view.getHeight(), total);
    // The rows that fit into the viewport and the margin above and below it, and two more for a
    // row cut at either end and for the rounding.
    EXPECT_LE (view.GetNumShownTiles(), (800 + 2 * ProductListView::overscanPixels) / 165 + 2);

    juce::Rectangle<int> last, tall, after;
    ASSERT_TRUE (view.FindItemBounds ("1599", last));
    EXPECT_EQ (last, juce::Rectangle<int> (0, total - 165, 600, 165));
    // This row comes after 450 normal ones, so it starts at 450 * 165 = 74250 and the next one at
    // 74250 + 187 = 74437.
    ASSERT_TRUE (view.FindItemBounds ("1450", tall));
    EXPECT_EQ (tall.getHeight(), 187);
    ASSERT_TRUE (view.FindItemBounds ("1451", after));
    EXPECT_EQ (after.getY(), tall.getBottom());

    // Scrolling down the whole list in viewport steps keeps the number of tiles small, and each
    // row's tile sits on its row.
    int mostTiles = 0;

    // The viewport does not scroll past the end of the list, so the last step is simply a shorter
    // one.
    for (int y = 0; y < total; y += 800)
    {
        viewport.setViewPosition (0, y);
        // Counts the tiles that exist, including parked ones, whereas GetNumShownTiles above was
        // about those in the list.
        mostTiles = std::max (mostTiles, view.GetNumLiveTiles());

        for (auto* child : view.getChildren())
        {
            auto* tile = dynamic_cast<SingleProductItem*> (child);
            juce::Rectangle<int> row;
            ASSERT_TRUE (view.FindItemBounds (tile->GetProduct()->GetProductID(), row));
            EXPECT_EQ (tile->getBounds(), row);
        }
    }

    // The same limit as for the shown tiles, plus the spare ones the list may keep parked.
    EXPECT_LE (mostTiles, ProductListView::maxSpareTiles + (800 + 2 * ProductListView::overscanPixels) / 165 + 2);

    viewport.setViewPosition (0, tall.getY() - 100);
    auto* tile = view.FindTile (downloading);
    ASSERT_NE (tile, nullptr);
    // The height and the status bar have to follow the product's stage when its row scrolls into
    // view, not just when the stage changes.
    EXPECT_EQ (tile->getHeight(), 187);
    EXPECT_TRUE (tile->IsStatusBarShowing());

    // A tile that still exists comes back as the same object.
    viewport.setViewPosition (0, tall.getY() - 2000);
    // The position before this one put the row 2000 pixels below the top of a view 800 high, and
    // so 1200 pixels below its bottom edge.
    viewport.setViewPosition (0, tall.getY() - 100);
    EXPECT_EQ (view.FindTile (downloading), tile);
}

TEST_F (ListView, ARowAboveTheViewThatGrowsOrShrinksLeavesTheRowsInViewWhereTheyAre)
{
    constexpr int count = 60;

    for (int i = 0; i < count; ++i)
        make ({ juce::String (1000 + i), "Product " + juce::String (1000 + i), true });

    struct Case
    {
        const char* what;
        const char* changed;        // the product whose state changes
        int from, to;
        const char* top;            // the row at the top of the view
        int into;                   // how far the view's top is into that row
        const char* stays;          // a row that keeps its place on the screen
        const char* moves;          // and one that moves up by the height the changed row lost
        bool animated;              // the tile shrinks in steps rather than at the refresh
    };

    // The row that stays is the first one wholly in view. When 1040 is cut by the top edge, 1041
    // is the one to hold, and the 22 pixels that 1040 loses are taken up above it.
    const Case cases[] = {
        { "an install far above ends", "1005", CP_INSTALLING, CP_NORMAL, "1040", 0, "1040", nullptr, false },
        { "a download far above starts", "1005", CP_NORMAL, CP_DOWNLOADING, "1040", 0, "1041", nullptr, false },
        { "an install just above ends", "1038", CP_INSTALLING, CP_NORMAL, "1040", 0, "1040", nullptr, false },
        { "and its tile shrinks in steps", "1038", CP_INSTALLING, CP_NORMAL, "1040", 0, "1040", nullptr, true },
        { "the row cut by the view's top shrinks", "1040", CP_INSTALLING, CP_NORMAL, "1040", 50, "1041", nullptr, false },
        { "a row in view shrinks", "1042", CP_INSTALLING, CP_NORMAL, "1040", 0, "1040", "1043", false },
        { "at the top of the list", "1002", CP_INSTALLING, CP_NORMAL, "1000", 0, "1000", "1003", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* changed = manager->FindProduct (c.changed);
        ASSERT_NE (changed, nullptr);
        // The list is built after this, so it starts with the height that belongs to the first
        // stage.
        setStage (changed, c.from);

        juce::Viewport viewport;
        viewport.setSize (600, 800);
        makeList();
        viewport.setViewedComponent (list.get(), false);
        auto& view = showList();

        auto rowTop = [&] (const char* id)
        {
            juce::Rectangle<int> row;
            EXPECT_TRUE (view.FindItemBounds (id, row)) << id;
            return row.getY();
        };

        // Place of a row measured from the top of the viewport, so a scroll that makes up for a
        // change of height leaves it the same.
        auto onScreen = [&] (const char* id) { return rowTop (id) - viewport.getViewPositionY(); };

        // In the first case 1040 starts at 40 * 165 + 22 = 6622. Once the install of 1005 has
        // ended it starts at 6600, and the view has to follow by 22 pixels.
        viewport.setViewPosition (0, rowTop (c.top) + c.into);
        const auto staysAt = onScreen (c.stays);
        const auto movesFrom = c.moves != nullptr ? onScreen (c.moves) : 0;
        // Height the changed row gives up: 22 when it returns to the normal stage, -22 when it
        // leaves it.
        const auto lost = (c.from == CP_NORMAL ? -22 : 22);

        setStage (changed, c.to);

        if (c.animated)
        {
            // The refresh that came with the stage keeps the bar's height; the next one shrinks
            // it a pixel at a time, and every step leaves the rows in view in place.
            auto* tile = view.FindTile (changed);
            ASSERT_NE (tile, nullptr);
            ASSERT_EQ (tile->getHeight(), SingleProductItem::tallHeight);
            tile->Refresh (true);
            // The largest offset seen while waiting is kept, so a jump that the next step puts
            // right still fails the test.
            int furthest = 0;

            EXPECT_TRUE (EventRecorder::pumpUntil ([&]
            {
                furthest = std::max (furthest, std::abs (onScreen (c.stays) - staysAt));
                return tile->getHeight() == SingleProductItem::normalHeight;
            }));

            EXPECT_EQ (furthest, 0) << "pixels the row moved at one of the steps";
        }
        else
        {
            view.UpdateItems();
        }

        EXPECT_EQ (onScreen (c.stays), staysAt);

        // A row below the changed one, with both in view, cannot stay as well, so it closes the
        // gap of 22 pixels.
        if (c.moves != nullptr)
            EXPECT_EQ (onScreen (c.moves), movesFrom - lost);

        // Every tile in the list sits on its row.
        for (auto* child : view.getChildren())
            if (auto* tile = dynamic_cast<SingleProductItem*> (child))
            {
                juce::Rectangle<int> row;
                ASSERT_TRUE (view.FindItemBounds (tile->GetProduct()->GetProductID(), row));
                EXPECT_EQ (tile->getBounds(), row);
            }

        // Taken out before the list is deleted, so the viewport does not go on holding it. The
        // next case builds its own pair.
        viewport.setViewedComponent (nullptr, false);
        list.reset();
        // The products outlive the case, and the next one expects all rows but its own to have the
        // normal height.
        setStage (changed, CP_NORMAL);
    }
}

TEST_F (ListView, RowsInViewKeepTheirPlaceWhenRowsComeIntoTheViewAboveThemOrLeaveIt)
{
    constexpr int count = 60;

    for (int i = 0; i < count; ++i)
        make ({ juce::String (1000 + i), "Product " + juce::String (1000 + i), true });

    // In the order that puts what waits to install first, a product that starts or ends waiting
    // moves between its place by name and the top of the list, as one does when an install ends.
    struct Case
    {
        const char* what;
        const char* changed;        // the product that starts or ends waiting
        bool waitsBefore;
        const char* stays;          // a row that keeps its place on the screen
        const char* closesUp;       // and one that moves up a row, into the place the changed row left
    };

    // In the last case 1042 leaves row 42 for the top and pushes 1040 from row 40 to 41, so the
    // view has to scroll one row. 1043 is still row 43 and therefore moves up on the screen, from
    // 495 to 330.
    const Case cases[] = {
        { "a product below the view comes above it", "1050", false, "1040", nullptr },
        { "a product above the view goes below it", "1005", true, "1040", nullptr },
        { "the row at the top of the view goes above it", "1040", false, "1041", nullptr },
        { "a row in view goes above it", "1042", false, "1040", "1043" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* changed = manager->FindProduct (c.changed);
        ASSERT_NE (changed, nullptr);
        // The product has its first stage before the list is built, so that the change below is
        // the one thing that moves it.
        setStage (changed, c.waitsBefore ? CP_WAITING_TO_INSTALL : CP_NORMAL);

        juce::Viewport viewport;
        viewport.setSize (600, 800);
        makeList();
        viewport.setViewedComponent (list.get(), false);
        auto& view = showList();
        manager->SetSortOrder (10);
        view.UpdateItems();

        auto onScreen = [&] (const char* id)
        {
            juce::Rectangle<int> row;
            EXPECT_TRUE (view.FindItemBounds (id, row)) << id;
            return row.getY() - viewport.getViewPositionY();
        };

        juce::Rectangle<int> top;
        ASSERT_TRUE (view.FindItemBounds ("1040", top));
        // The view starts exactly on a row, which gives 1040 the place 0 on the screen.
        viewport.setViewPosition (0, top.getY());
        const auto staysAt = onScreen (c.stays);
        const auto closesUpFrom = c.closesUp != nullptr ? onScreen (c.closesUp) : 0;

        setStage (changed, c.waitsBefore ? CP_NORMAL : CP_WAITING_TO_INSTALL);
        // The stage decides the product's new place and the sort puts it there, so the sort has to
        // come before the rows are laid out.
        manager->SortCurrentView();
        view.UpdateItems();

        EXPECT_EQ (onScreen (c.stays), staysAt);

        // The changed row left a gap of a whole row here, not just of the 22 pixels of a status
        // bar.
        if (c.closesUp != nullptr)
            EXPECT_EQ (onScreen (c.closesUp), closesUpFrom - SingleProductItem::normalHeight);

        viewport.setViewedComponent (nullptr, false);
        list.reset();
        setStage (changed, CP_NORMAL);
    }
}

TEST_F (ListView, RowsInViewStayOnTheWindowWhileTheBarAboveTheListGrowsAndShrinksAndAListAtItsTopStaysThere)
{
    for (int i = 0; i < 40; ++i)
        make ({ juce::String (1000 + i), "Product " + juce::String (1000 + i), true });

    // The bar above the list and the list below it, laid out again at every step of the bar as the
    // main window does.
    struct BarAndList : juce::Component
    {
        explicit BarAndList (ProductsManager& manager) : bar (manager)
        {
            addAndMakeVisible (bar);
            addAndMakeVisible (viewport);
            viewport.setScrollBarsShown (true, false);
            // The bar needs its height before the window gets its size, because setting the size
            // runs resized, which reads it.
            bar.setSize (600, ProductListToolbar::idleHeight);
            setSize (600, 800);
        }

        // The bar's own height is taken over as it is and the viewport gets the rest. A fixed
        // height here would undo the steps the bar makes.
        void resized() override
        {
            auto area = getLocalBounds();
            bar.setBounds (area.removeFromTop (bar.getHeight()));
            viewport.setBounds (area);
        }

        ProductListToolbar bar;
        juce::Viewport viewport;
    };

    // Mid-list a row in view keeps its place on the window; at the top the list stays at its top
    // and moves with the viewport, its first row in sight.
    for (const auto& [topRow, atTop] : { std::pair { "1020", false }, std::pair { "1000", true } })
    {
        SCOPED_TRACE (juce::String ("the view starting at ") + topRow);
        BarAndList window (*manager);
        makeList();
        window.viewport.setViewedComponent (list.get(), false);
        auto& view = showList();
        // The vertical scroll bar takes part of the width, so the list is made as wide as what is
        // left, keeping its height.
        list->setSize (window.viewport.getMaximumVisibleWidth(), list->getHeight());

        // Converts from the list to the window, so the result includes both the scroll position
        // and the place of the viewport, which moves along with the bar.
        auto onWindow = [&] (const char* id)
        {
            juce::Rectangle<int> row;
            EXPECT_TRUE (view.FindItemBounds (id, row)) << id;
            return window.getLocalArea (&view, row).getY();
        };

        juce::Rectangle<int> top;
        ASSERT_TRUE (view.FindItemBounds (topRow, top));
        window.viewport.setViewPosition (0, top.getY());
        // With 1020 at the top, 1022 is two rows further down, at 45 + 330 = 375 on the window.
        const auto at = onWindow ("1022");
        int furthest = 0;

        // How far the rows went from where they should be at this step.
        auto off = [&]
        {
            // At the top the scroll position itself has to stay 0. Further down it has to change
            // with the bar, and it is the row on the window that must not move.
            return atTop ? window.viewport.getViewPositionY() : onWindow ("1022") - at;
        };

        // Step by step, as the bar's timers drive it.
        window.bar.actionListenerCallback ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION");
        // Stopped so that no step comes from the timer itself; the loop below makes all of them
        // and measures after each one.
        window.bar.stopTimer (ProductListToolbar::growTimer);

        while (window.bar.getHeight() < ProductListToolbar::batchHeight)
        {
            window.bar.timerCallback (ProductListToolbar::growTimer);
            furthest = std::max (furthest, std::abs (off()));
        }

        ASSERT_EQ (window.viewport.getY(), ProductListToolbar::batchHeight);
        // The bar grows by 82 - 45 = 37 pixels. A list at its top moves down with it, while
        // further down the scroll position takes up the 37, from 3300 to 3337.
        EXPECT_EQ (onWindow ("1022"), at + (atTop ? ProductListToolbar::batchHeight - ProductListToolbar::idleHeight : 0));

        window.bar.actionListenerCallback ("PM_DONE_INSTALLING");
        window.bar.stopTimer (ProductListToolbar::shrinkTimer);

        // The way back runs the same checks in the other direction, again with the timer stopped.
        while (window.bar.getHeight() > ProductListToolbar::idleHeight)
        {
            window.bar.timerCallback (ProductListToolbar::shrinkTimer);
            furthest = std::max (furthest, std::abs (off()));
        }

        EXPECT_EQ (furthest, 0) << "pixels the rows were off at one of the steps";
        EXPECT_EQ (onWindow ("1022"), at);
        // The row's place alone would not show this for both cases alike, so the scroll position
        // is compared with where it began.
        EXPECT_EQ (window.viewport.getViewPositionY(), top.getY()) << "the view is back where it was";

        // The window is local to this round and the list is not, so they are parted before the
        // list is deleted and the next round makes new ones.
        window.viewport.setViewedComponent (nullptr, false);
        list.reset();
    }
}
