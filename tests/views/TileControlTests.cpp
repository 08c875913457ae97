/*
 * Checks which controls a product tile shows, how they are labelled and where they sit, by
 * building tiles on products with chosen ownership, versions and stage. The rule tables are run
 * row by row: make the product, put a tile on it, set the stage, refresh, then compare one line of
 * text covering eight controls. The other tests read label texts, positions and the button font
 * straight from a tile. The list has to exist before a tile is built, because the tile takes a
 * pointer to it. Signing in changes the shared client, so the signed-out rows run first.
 */
#include "TileFixture.h"

using namespace olvane::test;

namespace
{
/** "+" shown and enabled, "~" shown but disabled, "-" hidden. */
juce::String stateOf (const juce::Component& c)
{
    // Visibility is asked first, so a hidden control reads "-" even when it is also disabled.
    return ! c.isVisible() ? "-" : c.isEnabled() ? "+" : "~";
}

/** The tile's controls in one line, e.g. "install+ Install | uninstall~ | cancel- | cart- |
    installed+ | latest- | guide- | run-". */
juce::String describe (SingleProductItem& t)
{
    // The Install caption is written even while that button is hidden, which gives "install-
    // Install". The cart caption is added only when the cart is visible, so a hidden cart is a
    // bare "cart-".
    juce::StringArray parts {
        "install" + stateOf (t.GetInstallButton()) + " " + t.GetInstallButton().getButtonText(),
        "uninstall" + stateOf (t.GetUninstallButton()),
        "cancel" + stateOf (t.GetCancelButton()),
        "cart" + stateOf (t.GetCartButton()) + (t.GetCartButton().isVisible() ? " " + t.GetCartButton().getButtonText() : juce::String()),
        "installed" + stateOf (t.GetInstalledVersionLabel()),
        "latest" + stateOf (t.GetLatestVersionLabel()),
        "guide" + stateOf (t.GetUserGuideButton()),
        "run" + stateOf (t.GetRunStandaloneButton()),
    };
    return parts.joinIntoString (" | ");
}

// One row of a table: what to make, the stage to put it in and the exact text describe() must
// return. The whole line is compared, so a change to the order or separators in describe() means
// changing the rows too.
struct RuleCase
{
    const char* name;
    TileProduct product;
    int stage;
    const char* controls;
};
} // namespace

using TileControls = TileTest;

TEST_F (TileControls, ControlsFollowOwnershipInstallUpdateLoginAndStage)
{
    const juce::String guide = "https://vaskel.audio/help/1";

    // Fields left out at the end of a row take the TileProduct defaults: "Bravo" gets server
    // version 2.0.0, price 29.00 and an empty help address, which is why its guide reads "~" where
    // Alpha's reads "+". The ids differ from row to row because the products share one catalog,
    // and make() derives more ids from them: "1" also adds installer 100001 and plug-in 200001.
    const RuleCase signedOut[] = {
        { "installed, up to date", { "1", "Alpha", true, "2.0.0", "2.0.0", "29.00", "29.00", false, {}, false, guide }, CP_NORMAL,
          "install~ Install | uninstall+ | cancel- | cart- | installed+ | latest+ | guide+ | run+" },
        { "installed, no help address", { "2", "Bravo", true, "2.0.0" }, CP_NORMAL,
          "install~ Install | uninstall+ | cancel- | cart- | installed+ | latest+ | guide~ | run+" },
        { "installed, update, signed out", { "3", "Charlie", true, "1.0.0", "2.0.0" }, CP_NORMAL,
          "install~ Update | uninstall+ | cancel- | cart- | installed+ | latest+ | guide~ | run+" },
        { "owned, not installed", { "4", "Delta", true }, CP_NORMAL,
          "install+ Install | uninstall~ | cancel- | cart- | installed+ | latest- | guide- | run-" },
        { "for sale, signed out", { "5", "Echo", false }, CP_NORMAL,
          "install- Install | uninstall~ | cancel- | cart- | installed- | latest- | guide- | run-" },
        { "free, not owned", { "6", "Foxtrot", false, {}, "2.0.0", "0.00", "0.00" }, CP_NORMAL,
          "install+ Install | uninstall~ | cancel- | cart- | installed- | latest- | guide- | run-" },
        { "downloading", { "7", "Golf", true, "1.0.0", "2.0.0" }, CP_DOWNLOADING,
          "install~ Update | uninstall~ | cancel+ | cart- | installed+ | latest+ | guide~ | run~" },
        { "installing", { "8", "Hotel", true, "1.0.0", "2.0.0" }, CP_INSTALLING,
          "install~ Update | uninstall~ | cancel~ | cart- | installed+ | latest+ | guide~ | run~" },
        { "waiting to uninstall", { "9", "India", true, "2.0.0" }, CP_WAITING_TO_UNINSTALL,
          "install~ Install | uninstall~ | cancel+ | cart- | installed+ | latest+ | guide~ | run~" },
        { "uninstalling", { "10", "Juliet", true, "2.0.0" }, CP_UNINSTALLING,
          "install~ Install | uninstall~ | cancel~ | cart- | installed+ | latest+ | guide~ | run~" },
        { "scanning", { "11", "Kilo", true, "2.0.0" }, CP_SCANNING,
          "install~ Install | uninstall~ | cancel- | cart- | installed+ | latest+ | guide~ | run~" },
    };

    // Lima has the same versions as Charlie above, 1.0.0 with 2.0.0 on the server, but signing in
    // turns "install~ Update" into "install+ Update". Mike against Echo shows the same for the
    // cart, from hidden to "cart+ Add to Cart".
    const RuleCase signedIn[] = {
        { "installed, update, signed in", { "21", "Lima", true, "1.0.0", "2.0.0" }, CP_NORMAL,
          "install+ Update | uninstall+ | cancel- | cart- | installed+ | latest+ | guide~ | run+" },
        { "for sale, signed in", { "22", "Mike", false }, CP_NORMAL,
          "install- Install | uninstall~ | cancel- | cart+ Add to Cart | installed- | latest- | guide- | run-" },
        { "sold only in a bundle", { "23", "November", false, {}, "2.0.0", "29.00", "29.00", false, {}, true }, CP_NORMAL,
          "install- Install | uninstall~ | cancel- | cart- | installed- | latest- | guide- | run-" },
        { "free, signed in", { "24", "Oscar", false, {}, "2.0.0", "0.00", "0.00" }, CP_NORMAL,
          "install+ Install | uninstall~ | cancel- | cart- | installed- | latest- | guide- | run-" },
    };

    makeList();

    // A failed ASSERT inside the lambda leaves just the lambda, so a product that can't be made
    // ends its own row and the loop goes on. The trace puts the row's name into the failure
    // message.
    auto check = [this] (const RuleCase& c)
    {
        SCOPED_TRACE (c.name);
        auto* p = make (c.product);
        ASSERT_NE (p, nullptr);
        SingleProductItem tile (p, list.get(), 600);
        // The stage is set after the tile is built and Refresh is called directly, so the
        // comparison doesn't wait for the message loop.
        p->SetNewStage (c.stage);
        tile.Refresh (false);
        EXPECT_EQ (describe (tile), c.controls);
    };

    for (auto& c : signedOut)
        check (c);

    // Nothing signs out again, so rows added below this point run signed in. The assertion stops
    // the test here if the login failed, instead of letting the rows below fail one after another.
    logIn();
    ASSERT_TRUE (client->IsLoggedIn());

    for (auto& c : signedIn)
        check (c);
}

TEST_F (TileControls, VersionTextsComeFromTheProduct)
{
    makeList();
    auto* installed = make ({ "1", "Alpha", true, "2.0.0", "2.1.0" });
    // The fourth value is the installed version, so Bravo's files are on disk although it isn't
    // owned. The label must still say it is not owned: ownership outranks what was found
    // installed.
    auto* forSale = make ({ "2", "Bravo", false, "2.0.0" });
    auto* notInstalled = make ({ "3", "Charlie", true });

    SingleProductItem a (installed, list.get(), 600), b (forSale, list.get(), 600), c (notInstalled, list.get(), 600);

    EXPECT_EQ (a.GetInstalledVersionLabel().getText(), "Installed Version: 2.0.0 Build -");
    EXPECT_EQ (a.GetLatestVersionLabel().getText(), "Latest Version: 2.1.0 Build -");
    EXPECT_EQ (b.GetInstalledVersionLabel().getText(), "*Not Owned By This Account*");
    EXPECT_EQ (b.GetLatestVersionLabel().getText(), "");
    EXPECT_EQ (c.GetInstalledVersionLabel().getText(), "(Not Installed)");
}

TEST_F (TileControls, AProductNotBoundKeepsOnlyImageNameAndCart)
{
    makeList();
    // The one related id, 99999, is not added to the catalog, so the product has nothing to bind
    // to. Its uninstall button is then hidden, while a bound product for sale shows it disabled.
    auto loose = makeRecord ("9", "bundles", "Loose", { "99999" });
    auto* p = create (loose);
    ASSERT_NE (p, nullptr);
    ASSERT_FALSE (p->IsBound (false));

    SingleProductItem tile (p, list.get(), 600);
    EXPECT_EQ (describe (tile), "install- Install | uninstall- | cancel- | cart- | installed- | latest- | guide- | run-");
    EXPECT_TRUE (tile.GetImageComponent().isVisible());
}

TEST_F (TileControls, CancelFollowsTheButtonOfTheRunningAction)
{
    makeList();
    auto* p = make ({ "1", "Alpha", true, "1.0.0", "2.0.0" });
    SingleProductItem tile (p, list.get(), 600);
    auto x = [] (juce::Component& c) { return c.getX(); };

    // Cancel sits 123 pixels right of the button whose action runs: 214 + 123 = 337 beside
    // Install, 344 + 123 = 467 beside Uninstall. While it stands beside Install, Uninstall is
    // moved 20 pixels right, from 344 to 364.
    p->SetNewStage (CP_DOWNLOADING);
    tile.Refresh (false);
    EXPECT_EQ (x (tile.GetInstallButton()), 214);
    EXPECT_EQ (x (tile.GetCancelButton()), 337);
    EXPECT_EQ (x (tile.GetUninstallButton()), 364);

    p->SetNewStage (CP_UNINSTALLING);
    tile.Refresh (false);
    EXPECT_EQ (x (tile.GetInstallButton()), 214);
    EXPECT_EQ (x (tile.GetUninstallButton()), 344);
    EXPECT_EQ (x (tile.GetCancelButton()), 467);

    // The right-hand column sits under the 199-pixel price banner: L = 576 - 10 - 199 + 12.
    auto bannerLeft = tile.GetPriceBannerBounds().getX();
    EXPECT_EQ (bannerLeft, 379);
    // With the banner from 379 to 578, the guide button starts at 388, the run button ends at 574
    // and the cart at 573.
    EXPECT_EQ (x (tile.GetUserGuideButton()), bannerLeft + 9);
    EXPECT_EQ (tile.GetRunStandaloneButton().getRight(), bannerLeft + 199 - 4);
    EXPECT_EQ (tile.GetCartButton().getRight(), bannerLeft + 199 - 5);
}

TEST_F (TileControls, TextSizedForArialFitsWhereArialIsMissing)
{
    auto* product = make ({ "1", "Alpha", true, "2.0.0", "2.0.0", "29.00", "29.00", false, {}, false, "https://vaskel.audio/help/1" });
    showList();
    auto& guide = tileOf (product).GetUserGuideButton();
    ASSERT_TRUE (guide.isVisible());

    // The face the tile draws with is Arial or one made to its metrics, never a wider stand-in.
    auto font = guide.getLookAndFeel().getTextButtonFont (guide, guide.getHeight());
    // The typeface's own name is read because the font's name would be the one asked for, even
    // when another face was substituted.
    auto face = font.getTypefacePtr()->getName();
    EXPECT_TRUE (juce::StringArray ({ "Arial", "Liberation Sans", "Arimo", "Nimbus Sans", "Nimbus Sans L" }).contains (face)) << face;
    EXPECT_LE (font.getStringWidthFloat (guide.getButtonText()), (float) guide.getWidth()) << face;
}
