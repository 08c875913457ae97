// The bars, columns and strips around the product list together in a real window, as the main
// window lays them out, kept as screenshots in <build>/tests/views/screenshots/ for a person to
// look at. Needs a display with a window manager (the "gui" tests); without one the test skips.
#include "WindowManagerCheck.h"

#include "ViewsFixture.h"
#include "views/BannerAd.h"
#include "views/ControlToolbar.h"
#include "views/EightiesAnimation.h"
#include "views/ProductListToolbar.h"
#include "views/SideNav.h"
#include "views/WebStatusNoticeWindow.h"

using namespace olvane::test;

namespace
{
/** The main window's layout with a dark area where the list would be. */
class Chrome : public juce::Component
{
public:
    // The strip is added hidden, unlike the bars. setSize comes last because it calls resized(),
    // which places the children.
    Chrome (ProductsManager& manager, ZTInternet& client)
        : controlBar (1300, &manager), sideNav (manager), listBar (manager), strip (this, client)
    {
        addAndMakeVisible (controlBar);
        addAndMakeVisible (sideNav);
        addAndMakeVisible (listBar);
        addChildComponent (strip);
        setSize (1300, 800);
    }

    ~Chrome() override
    {
        // The toolbar was handed a pointer to the manager, so it is detached while both still
        // exist, before the members are destroyed.
        controlBar.DetachProductsManager();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202020));
    }

    // The list toolbar keeps the height it has at the moment, and the list area starts at its
    // bottom, so a second call after the bar has grown moves the area down. At 1300 x 800 the bar
    // is 1300 - 80 - 310 = 910 wide, the side column runs from y 80 to 784 and the strip takes the
    // last 16 pixels.
    void resized() override
    {
        controlBar.setBounds (5, 5, getWidth() - 10, 70);
        sideNav.setBounds (0, 80, 80, getHeight() - 96);
        listBar.setBounds (80, 80, getWidth() - 80 - 310, listBar.getHeight());
        listArea = { 80, listBar.getBottom(), listBar.getWidth(), getHeight() - 16 - listBar.getBottom() };

        // The banner and the scene are made later by the test. They are skipped while null, and
        // resized() must be called by hand once either exists.
        if (banner != nullptr)
            banner->setBounds (listBar.getRight(), 80, 310, getHeight() - 96);

        if (scene != nullptr)
            scene->setBounds (listArea);

        strip.setBounds (0, getHeight() - 16, getWidth(), 16);
    }

    ControlToolbar controlBar;
    SideNav sideNav;
    ProductListToolbar listBar;
    WebStatusNoticeWindow strip;
    std::unique_ptr<BannerAd> banner;
    std::unique_ptr<EightiesAnimation> scene;
    juce::Rectangle<int> listArea;
};

class ChromeWindow : public juce::DocumentWindow
{
public:
    ChromeWindow (ProductsManager& manager, ZTInternet& client)
        : juce::DocumentWindow ("Olvane", juce::Colours::black, 0), chrome (manager, client)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        // The chrome is a member, so the window must not delete it; true makes the window take its
        // size from the chrome's 1300 x 800.
        setContentNonOwned (&chrome, true);
    }

    Chrome chrome;
};

struct ChromeScreenshots : ViewsTest
{
    ChromeScreenshots()
    {
        manager->SetInstallDriver ({});
    }

    /** The newer own build, its installer complete on disk: the update is ready at once. */
    void selfUpdateReady()
    {
        ProductRecord installer;
        auto record = makeRecord ("6649", "software", "Olvane Installer (Windows)");
        record.release_build = "1.0.25";
        // The record is added twice. The catalog must know the product before it can name the
        // download file, and the size is known only once that file is written; the second add
        // makes the record agree with the file on disk.
        add (record);
        catalog().FindProduct ("6649", installer);
        auto file = catalog().GetUnfinishedDownloadFile (installer, true);
        file.replaceWithText ("#!/bin/sh\nexit 0\n");
        record.download_size = file.getSize();
        add (record);

        auto own = makeRecord ("6647", "software", "Olvane", { "6649" });
        own.bOwnedByUser = true;
        own.help_url = "https://vaskel.audio/help/6647";
        add (own);
        // Asked last, when the installer's record, its file and the product that refers to 6649
        // are all in place.
        manager->CheckForOlvaneUpdate (own);
    }

    // The area is in window coordinates, like the snapshot. A failed write is reported with its
    // path, and the remaining pictures are still saved.
    void save (const juce::Image& shot, juce::Rectangle<int> area, const juce::String& name)
    {
        const auto file = juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/" + name + ".png");
        EXPECT_TRUE (savePng (shot.getClippedImage (area), file)) << file.getFullPathName();
    }
};
} // namespace

TEST_F (ChromeScreenshots, EveryBarAndColumnInARealWindow)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    installable ("7001", "Quarry Chorus", "Effects");
    updatable ("7003", "Basalt Organ", "Instruments");
    logIn();
    // The replies that follow the login are awaited before the cart is changed, so the next wait
    // looks at a cart that has already been loaded.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return events.count ("notifications_received") > 0 && events.count ("cart_contents") > 0; }, 10000));
    client->CartRequest (&parent, 2, { "1101", "1104" });
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->GetCartProductIDs().size() == 3; }));
    selfUpdateReady();
    manager->SetView (7);

    ChromeWindow window (*manager, *client);
    auto& chrome = window.chrome;
    chrome.banner = std::make_unique<BannerAd> (true);
    chrome.addAndMakeVisible (*chrome.banner);
    // The banner came after the first layout, so this call gives it its place: x 990, 310 wide and
    // 704 high.
    chrome.resized();
    chrome.banner->ShowNotification (0);
    chrome.sideNav.UpdateSalesButton();
    chrome.listBar.UpdateControls();
    chrome.controlBar.UpdateAccountControls();
    // Messages are handed straight to the listeners, so the bars react here and in this order,
    // whatever the message loop is doing.
    chrome.controlBar.actionListenerCallback ("got_user_info");
    chrome.strip.actionListenerCallback ("user_getProducts");

    window.setTopLeftPosition (20, 20);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    EventRecorder::pump (300);

    auto shot = window.createComponentSnapshot (window.getLocalBounds());
    const auto origin = window.getContentComponent()->getBoundsInParent().getPosition();
    // Children report bounds relative to the chrome, while the snapshot starts at the window's
    // corner; the content's offset joins the two.
    const auto areaOf = [&] (juce::Component& c) { return c.getBoundsInParent() + origin; };

    EXPECT_TRUE (chrome.controlBar.GetUpdateButton().isVisible());
    EXPECT_TRUE (chrome.sideNav.GetButtonForView (7)->getToggleState());
    const auto cart = chrome.controlBar.GetCartButton().getBoundsInParent() + areaOf (chrome.controlBar).getPosition();
    // The sample lies 7 pixels beyond the button's right edge: with the edge at 200 it is 200 - 10
    // + 17 = 207. The badge therefore has to reach outside the button.
    EXPECT_EQ (shot.getPixelAt (cart.getRight() - 10 + 17, cart.getY() + 10), juce::Colour (0xffffff00)) << "the cart badge";
    // Near the bottom left corner of the column, where its own black must show and not the
    // chrome's dark grey 202020.
    EXPECT_EQ (shot.getPixelAt (areaOf (chrome.sideNav).getX() + 2, areaOf (chrome.sideNav).getBottom() - 5), juce::Colour (0xff000000));

    save (shot, areaOf (chrome.controlBar), "control-toolbar");
    save (shot, areaOf (chrome.sideNav), "side-navigation-store");
    save (shot, areaOf (chrome.listBar), "list-toolbar-idle");
    save (shot, areaOf (*chrome.banner), "banner");
    save (shot, areaOf (chrome.strip), "status-strip");

    // A batch: the bar grown to full height with its progress.
    optionsChosen();
    manager->SetView (1);
    manager->AddOwnedProductsToInstall();
    manager->ShowFirstInstallOptionsIfNeeded();
    // A fixed figure, so the picture does not depend on how far the batch has come.
    chrome.listBar.SetProgressSource ([] { return 42.7; });
    chrome.listBar.actionListenerCallback ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION");
    // The grow timer is stopped and its callback called by hand, which makes the final height
    // independent of how quickly timer messages arrive. The 37 steps below must be enough to reach
    // batchHeight.
    chrome.listBar.stopTimer (ProductListToolbar::growTimer);
    chrome.listBar.timerCallback (ProductListToolbar::progressTimer);

    for (int step = 0; step < 37; ++step)
        chrome.listBar.timerCallback (ProductListToolbar::growTimer);

    EXPECT_EQ (chrome.listBar.getHeight(), ProductListToolbar::batchHeight);

    // The start-up scene over the list.
    chrome.scene = std::make_unique<EightiesAnimation>();
    chrome.addAndMakeVisible (*chrome.scene);
    // Works out the list area again below the grown bar and gives it to the scene.
    chrome.resized();
    chrome.scene->SetAnimating (true);

    for (int tick = 0; tick < 3; ++tick)
        chrome.scene->timerCallback (chrome.scene->animationTimerID);

    EventRecorder::pump (300);
    // A new snapshot is needed, as the earlier one still shows the idle bar; areaOf reads the
    // bounds afresh and so follows the new height.
    shot = window.createComponentSnapshot (window.getLocalBounds());
    save (shot, areaOf (chrome.listBar), "list-toolbar-batch");
    save (shot, areaOf (*chrome.scene), "animation-frame");
    save (shot, window.getLocalBounds(), "main-window");

    chrome.scene->SetAnimating (false);
    // The batch was started only for the picture, so it is stopped before the window and the
    // fixture go away.
    manager->StopAllActions();
}
