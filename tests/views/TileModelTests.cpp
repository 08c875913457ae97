/*
 * Follows a tile through its product's stages and checks its height, status bar, progress, record
 * snapshot and reaction to the mouse. A stage reaches the tile in two ways: SetNewStage followed
 * by Refresh (false) takes effect at once, while setStage pumps messages so that the tile hears of
 * the change itself and animates. The list must be filled before tileOf is called, which throws if
 * the product has no tile. Tests that wait for an animation pump the message loop, since the tile
 * can't move without it.
 */
#include "TileFixture.h"
#include "dialogs/product/ProductCloseUpDlg.h"
#include "support/StalledPaths.h"

using namespace olvane::test;

namespace
{
// Builds a single click without a drag: the press position and time equal the current ones, and
// the component is both target and origin. The tests hand it straight to the tile's mouse methods,
// so no real pointer has to move.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position.toFloat(), now, 1, false);
}

// Pumps messages until the height is reached, and returns false when the time limit runs out
// first, so callers assert the result.
bool waitForHeight (SingleProductItem& tile, int height)
{
    return EventRecorder::pumpUntil ([&] { return tile.getHeight() == height; }, 3000);
}
} // namespace

using TileModel = TileTest;

TEST_F (TileModel, ARefreshWithoutAnimationMakesADownloadingTileTallAtOnce)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    EXPECT_EQ (tile.getHeight(), SingleProductItem::normalHeight);

    // No messages are pumped between the stage change and the checks, so the full height has to be
    // set inside Refresh itself.
    p->SetNewStage (CP_DOWNLOADING);
    tile.Refresh (false);
    EXPECT_EQ (tile.getHeight(), SingleProductItem::tallHeight);
    EXPECT_TRUE (tile.IsStatusBarShowing());
}

TEST_F (TileModel, ADownloadThenInstallGrowsOnceAndShrinksAfterTheBarHasGone)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);

    // setStage pumps for just 20, enough for the tile to hear of the stage and show its bar but
    // too short for it to finish growing.
    setStage (p, CP_DOWNLOADING);
    EXPECT_TRUE (tile.IsStatusBarShowing());
    EXPECT_LT (tile.getHeight(), SingleProductItem::tallHeight);       // growing, 1 pixel a tick
    ASSERT_TRUE (waitForHeight (tile, SingleProductItem::tallHeight));
    // The list holds this one tile, so its height must equal the tile's. That shows the list
    // follows the animation.
    EXPECT_EQ (list->getHeight(), SingleProductItem::tallHeight);

    // Between download and install the bar stops but the tile keeps its height.
    setStage (p, CP_WAITING_TO_INSTALL);
    EXPECT_FALSE (tile.IsStatusBarShowing());
    EXPECT_EQ (tile.getHeight(), SingleProductItem::tallHeight);

    setStage (p, CP_INSTALLING);
    EXPECT_TRUE (tile.IsStatusBarShowing());
    // Gives a wrongly restarted animation time to change the height before it is checked.
    EventRecorder::pump (100);
    EXPECT_EQ (tile.getHeight(), SingleProductItem::tallHeight);

    // The refresh that ends the install keeps 187; the next one shrinks the tile.
    setStage (p, CP_NORMAL);
    EXPECT_FALSE (tile.IsStatusBarShowing());
    EXPECT_EQ (tile.getHeight(), SingleProductItem::tallHeight);
    // The shrinking is animated, so right after this call the tile must still be taller than
    // normal.
    tile.Refresh (true);
    EXPECT_GT (tile.getHeight(), SingleProductItem::normalHeight);
    ASSERT_TRUE (waitForHeight (tile, SingleProductItem::normalHeight));
    EXPECT_EQ (list->getHeight(), SingleProductItem::normalHeight);
}

TEST_F (TileModel, TheInstallAnimationSweepsBackAndForth)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    p->SetNewStage (CP_INSTALLING);
    tile.Refresh (false);

    double highest = 0.0;
    bool cameBack = false;
    // The condition is sampled while messages are pumped. The fall counts only after 1.0 has been
    // seen: readings of 0.95, 1.0, 0.95 and 0.88 set cameBack at the last one. The later check for
    // exactly 1.0 also fails if the progress overshoots.
    EventRecorder::pumpUntil ([&]
    {
        highest = std::max (highest, tile.GetStatusProgress());
        cameBack = cameBack || (highest >= 1.0 && tile.GetStatusProgress() < 0.9);
        return cameBack;
    }, 4000);

    EXPECT_DOUBLE_EQ (highest, 1.0);
    EXPECT_TRUE (cameBack);
}

TEST_F (TileModel, ARefreshWhileInstallingKeepsTheSnapshotTakenBefore)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    EXPECT_EQ (tile.GetProductRecord().name, "Glasswing");

    setStage (p, CP_INSTALLING);
    // The changed record is a copy given back to the product, so the product has the new name
    // while the tile still holds the old one. Refreshing during the install must not take it over;
    // the return to CP_NORMAL does, without an explicit Refresh.
    auto renamed = p->GetProductRecord();
    renamed.name = "Glasswing II";
    p->SetLibraryRecord (renamed);
    tile.Refresh (false);
    EXPECT_EQ (tile.GetProductRecord().name, "Glasswing");

    setStage (p, CP_NORMAL);
    EXPECT_EQ (tile.GetProductRecord().name, "Glasswing II");
}

TEST_F (TileModel, ATileMadeWhileItsProductInstallsShowsTheProduct)
{
    // Rows get their tiles as they scroll into view, so a tile is often made mid-install.
    auto* p = make ({ "1", "Glasswing", true, "1.0.0", "2.0.0" });
    // The stage is set before the list makes the tile, so there is no earlier snapshot to keep.
    // The tile must take its first one even though the product is installing, and it must be tall
    // without growing first.
    p->SetNewStage (CP_INSTALLING);
    showList();
    auto& tile = tileOf (p);

    EXPECT_EQ (tile.GetProductRecord().name, "Glasswing");
    EXPECT_EQ (tile.GetInstalledVersionLabel().getText(), "Installed Version: 1.0.0 Build -");
    EXPECT_EQ (tile.getHeight(), SingleProductItem::tallHeight);
    EXPECT_TRUE (tile.GetCancelButton().isVisible());
    EXPECT_FALSE (tile.GetCancelButton().isEnabled());
}

TEST_F (TileModel, ATileMadeBeforeItsProductsDetectionAnswersShowsWhatTheLastRunFound)
{
    // The last run found Glasswing installed and kept that in its database.
    make ({ "1", "Glasswing", true, "1.0.0", "2.0.0" });
    ASSERT_TRUE (manager->SaveProducts());
    // The old manager has to be gone before the new one loads what it saved. The list is made
    // after that, in showList, because it is built on the manager that exists at the time. The
    // product is looked up again for the same reason.
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // The next start, with the installed files held as a hung share holds them.
    StalledPaths stall (root.systemRoot());
    manager = std::make_unique<ProductsManager> (*client);
    manager->addActionListener (&managerEvents);
    ASSERT_TRUE (manager->LoadProducts());
    ASSERT_TRUE (stall.waitForHeldCall());
    showList();
    auto* p = manager->FindProduct ("1");
    ASSERT_NE (p, nullptr);
    auto& tile = tileOf (p);

    EXPECT_EQ (tile.GetStage(), CP_SCANNING);
    EXPECT_EQ (tile.GetInstalledVersionLabel().getText(), "Installed Version: 1.0.0 Build -") << "a guess detection will overturn";
    EXPECT_FALSE (tile.GetInstallButton().isEnabled());
    EXPECT_FALSE (tile.GetUninstallButton().isEnabled());
    EXPECT_GT (stall.heldNow(), 0) << "the held detection ended before the tile was seen";

    // Once it answers, the tile shows the same.
    stall.release();
    ASSERT_TRUE (stall.waitUntilNoneHeld());
    ASSERT_TRUE (waitForDetections (*manager));
    // Finished detections aren't enough: the tile learns of the new stage through messages, so
    // they are pumped until it shows CP_NORMAL.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return tile.GetStage() == CP_NORMAL; }, 300000));
    EXPECT_EQ (tile.GetInstalledVersionLabel().getText(), "Installed Version: 1.0.0 Build -");
    EXPECT_TRUE (tile.GetUninstallButton().isEnabled());
    manager->SkipSavingAtExit();
}

TEST_F (TileModel, HoverIsOnlyOverTheImageAndAClickThereOpensTheCloseUp)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    host.addAndMakeVisible (*list);
    auto image = tile.GetImageComponent().getBounds();

    struct Case { juce::Point<int> at; bool hovering; };
    const Case cases[] = {
        { image.getTopLeft(), true },
        { image.getCentre(), true },
        { { image.getRight() - 1, image.getBottom() - 1 }, true },
        { { image.getRight(), image.getY() }, false },         // right and bottom edges are outside
        { { image.getX(), image.getBottom() }, false },
        { { 400, 40 }, false },
    };

    for (auto& c : cases)
    {
        tile.mouseMove (mouseAt (tile, c.at));
        EXPECT_EQ (tile.IsHovering(), c.hovering) << c.at.toString();
    }

    // The last case left the pointer off the image, so this click finds no hover and opens
    // nothing. Below, the move comes before the click so that the hover is set when the button
    // goes up.
    tile.mouseUp (mouseAt (tile, { 400, 40 }));
    EXPECT_EQ (list->GetCloseUpDialog(), nullptr);

    tile.mouseMove (mouseAt (tile, image.getCentre()));
    tile.mouseUp (mouseAt (tile, image.getCentre()));
    ASSERT_NE (list->GetCloseUpDialog(), nullptr);
    ASSERT_NE (list->GetCloseUpDialog()->GetHostingDialog(), nullptr);
    EXPECT_EQ (list->GetCloseUpDialog()->GetHostingDialog()->GetDialogId(), "product_close_up");

    tile.mouseExit (mouseAt (tile, { 0, 0 }));
    EXPECT_FALSE (tile.IsHovering());
}
