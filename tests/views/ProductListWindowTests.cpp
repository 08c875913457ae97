// The product list in a real window on the demo store, through the real products manager, the
// store stand-in and its stand-in installer. Screenshots are kept in <build>/tests/views/screenshots/
// for a person to look at. Needs a display with a window manager (the "gui" tests); without one
// the test skips.
#include "InstallFixture.h"
#include "WindowManagerCheck.h"
#include "dialogs/SafeDialogManager.h"
#include "support/ComponentImage.h"
#include "ui/DMLookAndFeel.h"
#include "views/ProductListView.h"
#include "views/SingleProductItem.h"

using namespace olvane::test;
namespace platform = olvane::platform;

namespace
{
class ListWindow : public juce::DocumentWindow
{
public:
    // The window owns neither the list nor the viewport's hold on it: false in setViewedComponent
    // leaves the list with the test, which must keep it alive as long as the window.
    explicit ListWindow (ProductListView& list)
        : juce::DocumentWindow ("Products", juce::Colour (0xff78787b), 0)
    {
        viewport.setViewedComponent (&list, false);
        viewport.setScrollBarsShown (true, false);
        setUsingNativeTitleBar (false);
        setContentNonOwned (&viewport, false);
        setSize (900, 1100);
        // The viewport has a width only once setSize has laid the window out, so the list is
        // fitted to it last.
        list.setSize (viewport.getMaximumVisibleWidth(), 0);
    }

    juce::Viewport viewport;
};

struct ListWindowTest : InstallTest
{
    ListWindowTest()
    {
        SafeDialogManager::Acquire();
        ZTLookAndFeel::getInstance (&lookAndFeel);
    }

    ~ListWindowTest() override
    {
        // The window goes before the list because its viewport still points at the list. Messages
        // left behind by both are pumped while the dialog manager is still held.
        window.reset();
        list.reset();
        EventRecorder::pump (20);
        SafeDialogManager::Release();
    }

    // The manager must build and sort the view before the list reads it, or the tiles would follow
    // the previous contents. The last pump lets posted messages and repaints run before a test
    // looks at the tiles.
    void showView (int view)
    {
        manager->SetSortOrder (1);
        manager->SetView (view);
        manager->BuildCurrentView();
        manager->SortCurrentView();
        list->UpdateItems();
        EventRecorder::pump (100);
    }

    // Painted by JUCE from the component tree, not read off the screen, so other windows on top do
    // not matter. The image is returned as well, for pixel checks in window coordinates.
    juce::Image shot (const juce::String& name)
    {
        auto image = window->createComponentSnapshot (window->getLocalBounds());
        savePng (image, juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots").getChildFile (name + ".png"));
        return image;
    }

    // Looked up afresh at each call, so no test has to keep a tile pointer across a showView.
    SingleProductItem* tile (const juce::String& id)
    {
        return list->FindTile (manager->FindProduct (id));
    }

    DMLookAndFeel lookAndFeel;
    std::unique_ptr<ProductListView> list;
    std::unique_ptr<ListWindow> window;
};
} // namespace

TEST_F (ListWindowTest, TheDemoStoreInAllAndStoreViewsAndWhileWorking)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    startStore();
    chooseOptions();

    juce::Array<ProductRecord> records;
    catalog().GetProducts (records, nullptr);

    for (auto& record : records)
        if (record.productType == "bundles" && record.productID.startsWith ("5"))
            create (record);

    // Glasswing Reverb installed through its stand-in installer, Tidal Delay an older version.
    auto* glasswing = manager->FindProduct ("5001");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (installAndWait (glasswing));
    ASSERT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();

    auto* tidal = manager->FindProduct ("5002");
    ASSERT_NE (tidal, nullptr);
    auto tidalExe = platform::joinWindowsPath (root.systemRoot(), "Program Files/Vaskel Audio/Tidal Delay/Tidal Delay.exe");
    tidalExe.getParentDirectory().createDirectory();
    tidalExe.replaceWithText ("payload");
    platform::writeFileVersion (tidalExe, "1.0.0");
    // The check has to follow the writing of the version: an installed 1.0.0 is what turns Tidal
    // Delay's button into "Update" below.
    tidal->CheckInstallation();

    list = std::make_unique<ProductListView> (*manager);
    window = std::make_unique<ListWindow> (*list);
    window->setTopLeftPosition (20, 20);
    window->setVisible (true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));

    showView (1);
    ASSERT_NE (tile ("5001"), nullptr);
    ASSERT_NE (tile ("5002"), nullptr);
    ASSERT_NE (tile ("5003"), nullptr);
    // One tile for each install state: 5001 up to date, 5002 installed but older, 5003 not
    // installed.
    EXPECT_TRUE (tile ("5001")->GetInstalledVersionLabel().getText().startsWith ("Installed Version: 2.1.0"));
    EXPECT_EQ (tile ("5002")->GetInstallButton().getButtonText(), "Update");
    EXPECT_TRUE (tile ("5002")->GetInstallButton().isEnabled());
    EXPECT_EQ (tile ("5003")->GetInstalledVersionLabel().getText(), "(Not Installed)");
    shot ("list-all");

    showView (7);
    auto* aurora = tile ("5101");
    ASSERT_NE (aurora, nullptr);
    // Each position is relative to its parent, so the tile's, the list's and the viewport's are
    // added to reach window coordinates, the ones the snapshot uses.
    auto banner = aurora->GetPriceBannerBounds() + aurora->getPosition() + list->getPosition()
                  + window->getContentComponent()->getPosition();
    auto store = shot ("list-store");
    EXPECT_TRUE (coloursMatch (store.getPixelAt (banner.getX() + 3, banner.getBottom() - 12), juce::Colour (0xff1a1420), 8));

    // Tidal Delay's update downloads slowly: the bar shows part of it; Meridian EQ scans.
    server.stallDownloadsAfter (60000, 3000, 1);
    manager->AddProductToInstall (tidal, -1);
    manager->ShowFirstInstallOptionsIfNeeded();
    manager->FindProduct ("5004")->SetNewStage (CP_SCANNING);
    showView (1);
    // The tile is fetched again in each poll and tested for null first. Both conditions are
    // needed: progress shows that data has arrived, the height that the tile has grown to show it.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return tile ("5002") != nullptr && tile ("5002")->GetStatusProgress() > 0.0
                                                         && tile ("5002")->getHeight() == SingleProductItem::tallHeight; }, 15000));
    juce::Rectangle<int> row;
    ASSERT_TRUE (list->FindItemBounds ("5002", row));
    EXPECT_EQ (row.getHeight(), SingleProductItem::tallHeight);
    EXPECT_EQ (tile ("5004")->GetStage(), CP_SCANNING);
    shot ("list-working");

    // The scanning stage was set by hand, so it is taken back by hand. The real update is then run
    // to its end, so that the fixture is not torn down in the middle of an install.
    manager->FindProduct ("5004")->SetNewStage (CP_NORMAL);
    ASSERT_TRUE (waitForEnd (tidal));
}
