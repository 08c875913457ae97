/*
 * Paints tiles into images and reads single pixels, columns and rows to check the status bar,
 * price banner, badge, scanning veil and search highlight. A test brings the tile into a state
 * through its product, the manager or the tile itself, paints it, and measures from rectangles the
 * tile reports or from fixed offsets. Several tests paint twice and compare, so the first image
 * must be taken before the state changes. The view passed to showList matters: the banner is drawn
 * in view 7 but not in view 1.
 */
#include "TileFixture.h"

using namespace olvane::test;

namespace
{
const juce::Colour bar { 0xff209900 }, card { 0xff382b46 }, red { 0xffff0000 }, badgePurple { 0xff8a2be2 };

// The wide default tolerance accepts pixels blended at the edges of text and shapes. Checks on
// flat areas pass a much smaller one, so that similar dark colours stay apart.
bool isNear (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    return coloursMatch (a, b, tolerance);
}

/** The first column from `fromX` on whose rows y0..y1 hold a pixel near the colour; -1 if none. */
int firstColumnWith (const juce::Image& image, juce::Colour colour, int fromX, int toX, int y0, int y1)
{
    // Columns form the outer loop, so the leftmost match wins whatever its row. toX is left out
    // but y1 is included, so a rectangle's last row is getBottom() - 1.
    for (int x = fromX; x < toX; ++x)
        for (int y = y0; y <= y1; ++y)
            if (isNear (image.getPixelAt (x, y), colour))
                return x;

    return -1;
}

/** The longest run of pixels near the colour in one row. */
int longestRun (const juce::Image& image, juce::Colour colour, int y, int x0, int x1)
{
    int best = 0, run = 0;

    for (int x = x0; x < x1; ++x)
    {
        // A pixel that doesn't match sets the run back to 0: two matches, a gap and one match give
        // 2.
        run = isNear (image.getPixelAt (x, y), colour, 10) ? run + 1 : 0;
        best = std::max (best, run);
    }

    return best;
}

void save (const juce::Image& image, const juce::String& name)
{
    savePng (image, juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots").getChildFile (name + ".png"));
}
} // namespace

using TilePainting = TileTest;

TEST_F (TilePainting, HalfADownloadFillsHalfTheBarAndTheLabelFollowsIt)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    p->SetNewStage (CP_DOWNLOADING);
    tile.Refresh (false);
    tile.SetStatusProgress (0.5);

    auto s = tile.GetStatusRectangle();
    ASSERT_EQ (s, juce::Rectangle<int> (16, 157, 568, 14));
    auto image = paintToImage (tile);
    save (image, "tile-downloading");

    // Half of the 568-pixel bar is 284, so the fill ends at 16 + 284 = 300. Columns 301 to 303
    // must be free of the bar's colour, and the label, drawn in that same colour, must begin
    // between 304 and 306.
    auto filledEnd = s.getX() + 284;
    auto middle = s.getCentreY();
    EXPECT_TRUE (isNear (image.getPixelAt (s.getX() + 6, middle), bar));
    EXPECT_TRUE (isNear (image.getPixelAt (filledEnd - 4, middle), bar));
    EXPECT_EQ (firstColumnWith (image, bar, filledEnd + 1, filledEnd + 4, s.getY(), s.getBottom() - 1), -1);

    auto label = firstColumnWith (image, bar, filledEnd + 1, s.getRight(), s.getY(), s.getBottom() - 1);
    EXPECT_GE (label, filledEnd + 4);
    EXPECT_LE (label, filledEnd + 6);        // the first glyph's own side bearing

    // The Cancel button beside Install draws its picture: a grey disc.
    auto cancel = tile.GetCancelButton().getBounds();
    ASSERT_TRUE (tile.GetCancelButton().isVisible());
    EXPECT_TRUE (isNear (image.getPixelAt (cancel.getCentreX(), cancel.getCentreY() - 8), juce::Colour (0xff6e6e73), 12));
}

TEST_F (TilePainting, TheInstallBlockStaysWithinSixtyPixelsOfEitherEnd)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    p->SetNewStage (CP_INSTALLING);
    tile.Refresh (false);
    auto s = tile.GetStatusRectangle();
    ASSERT_EQ (s.getWidth(), 568);

    // Right of the "Installing" text only the block is in the bar's colour.
    auto textEnd = s.getX() + 100;

    for (auto progress : { 0.0, 0.25, 0.5, 1.0 })
    {
        SCOPED_TRACE (progress);
        tile.SetStatusProgress (progress);
        auto image = paintToImage (tile);
        // The block's left edge travels 348 pixels, starting 60 inside the bar: x is 76 at 0.0,
        // 163 at 0.25, 250 at 0.5 and 424 at 1.0. The pixel 150 further on must belong to the
        // block and the one 163 further on must not.
        auto left = s.getX() + 60 + (int) (348 * progress);

        EXPECT_TRUE (isNear (image.getPixelAt (left + 150, s.getCentreY()), bar));
        EXPECT_FALSE (isNear (image.getPixelAt (left + 163, s.getCentreY()), bar));

        // The search starts at the text's end or 10 pixels before the block, whichever is further
        // right. At 0.0 that is 116, already inside the block, so the left edge itself is measured
        // from 0.25 on, where the search starts at 153 and must find nothing before 162.
        auto firstRight = firstColumnWith (image, bar, std::max (textEnd, left - 10), s.getRight(), s.getY(), s.getBottom() - 1);
        EXPECT_GE (firstRight, std::max (textEnd, left - 1));
        EXPECT_GE (firstRight, s.getX() + 60 - 1);
        // At 1.0 the block starts at 424. From column 585 on, just past the bar's right end at
        // 584, no pixel may have its colour.
        EXPECT_EQ (firstColumnWith (image, bar, s.getX() + 408 + 161, s.getRight() + 4, s.getY(), s.getBottom() - 1), -1);
    }
}

TEST_F (TilePainting, TheSalePriceBannerShowsOnlyInTheStoreViews)
{
    // The sale end lies 12 hours back while onSale is set, and the banner must still show the sale
    // price.
    auto ended = juce::Time::getCurrentTime() - juce::RelativeTime::hours (12);
    auto* p = make ({ "1", "Glasswing", false, {}, "2.0.0", "19.00", "29.00", true, ended });
    showList (7);
    auto& tile = tileOf (p);
    auto banner = tile.GetPriceBannerBounds();
    ASSERT_EQ (banner, juce::Rectangle<int> (379, 7, 199, 85));

    auto store = paintToImage (tile);
    save (store, "tile-store-sale");

    // Lines from the top of the banner: 10 pixels empty, base price, "Sale: " price, sale end.
    auto saleLine = juce::Rectangle<int> (banner.getX(), banner.getY() + 34, banner.getWidth(), 24);
    EXPECT_GE (firstColumnWith (store, red, saleLine.getX(), saleLine.getRight(), saleLine.getY(), saleLine.getBottom()), banner.getX());
    EXPECT_TRUE (isNear (store.getPixelAt (banner.getX() + 3, banner.getBottom() - 12), juce::Colour (0xff1a1420), 8));

    // The strike line runs through the middle of the base price, as wide as its text.
    auto strikeY = banner.getY() + 10 + 12;
    auto strikeWidth = (int) std::ceil (juce::Font (24.0f).italicised().getStringWidthFloat ("29.00"));
    // The middle of the line may fall on either of two pixel rows, so both are measured and the
    // longer run counts. The lower limit shows that the strike covers the text, the upper one that
    // it doesn't run on across the banner.
    auto run = std::max (longestRun (store, juce::Colours::white, strikeY, banner.getX(), banner.getRight()),
                         longestRun (store, juce::Colours::white, strikeY - 1, banner.getX(), banner.getRight()));
    EXPECT_GE (run, strikeWidth - 1);
    EXPECT_LE (run, strikeWidth + 2);

    // The same product in the All view shows no banner and no red.
    manager->SetView (1);
    auto all = paintToImage (tile);
    EXPECT_EQ (firstColumnWith (all, red, banner.getX(), banner.getRight(), banner.getY(), banner.getBottom()), -1);
    EXPECT_TRUE (isNear (all.getPixelAt (banner.getX() + 3, banner.getBottom() - 12), card, 8));
}

TEST_F (TilePainting, AnUnreducedPriceShowsWithoutBannerOrStrike)
{
    auto* p = make ({ "1", "Glasswing", false, {}, "2.0.0", "29.00", "29.00" });
    showList (7);
    auto& tile = tileOf (p);
    auto banner = tile.GetPriceBannerBounds();
    auto image = paintToImage (tile);

    EXPECT_TRUE (isNear (image.getPixelAt (banner.getX() + 3, banner.getBottom() - 12), card, 8));
    // This is the row where a strike would run. Strokes of the digits can give short white runs
    // there, but a strike would be as wide as the price.
    EXPECT_LT (longestRun (image, juce::Colours::white, banner.getY() + 22, banner.getX(), banner.getRight()), 20);

    // The base price is right-aligned, 8 pixels inside the banner.
    int rightmost = -1;

    // Scans from the right and stops at the first column with white in it. The banner ends at 578,
    // so the last digit must end between 566 and 569: 8 pixels of margin and up to 4 of slack.
    for (int x = banner.getRight() - 1; x > banner.getX() && rightmost < 0; --x)
        for (int y = banner.getY() + 10; y < banner.getY() + 40; ++y)
            if (isNear (image.getPixelAt (x, y), juce::Colours::white, 60))
                rightmost = x;

    EXPECT_GE (rightmost, banner.getRight() - 8 - 4);
    EXPECT_LT (rightmost, banner.getRight() - 8);
}

TEST_F (TilePainting, AFreeProductNotOwnedWearsTheBadgeUntilInstalled)
{
    auto* p = make ({ "1", "Glasswing", false, {}, "2.0.0", "0.00", "0.00" });
    showList (7);
    auto& tile = tileOf (p);
    auto image = paintToImage (tile);
    save (image, "tile-free");

    // The badge's corner is at (24, 24), and a point lies inside while its two offsets add up to
    // less than 65. 6 + 45 = 51 is inside, 40 + 40 = 80 is past the diagonal.
    EXPECT_TRUE (isNear (image.getPixelAt (24 + 6, 24 + 45), badgePurple, 12));      // inside the 65 x 65 triangle
    EXPECT_TRUE (isNear (image.getPixelAt (24 + 45, 24 + 6), badgePurple, 12));
    EXPECT_FALSE (isNear (image.getPixelAt (24 + 40, 24 + 40), badgePurple, 12));    // beyond its diagonal
    EXPECT_FALSE (isNear (image.getPixelAt (24 + 6, 24 + 70), badgePurple, 12));     // below the square

    // This product also costs 0.00 but is owned and installed, so the price alone must not bring
    // up the badge.
    auto* owned = make ({ "2", "Tidal", true, "2.0.0", "2.0.0", "0.00", "0.00" });
    showList (1);
    auto installed = paintToImage (tileOf (owned));
    EXPECT_FALSE (isNear (installed.getPixelAt (24 + 6, 24 + 45), badgePurple, 12));
}

TEST_F (TilePainting, AScanningTileLiesUnderTheVeil)
{
    auto* p = make ({ "1", "Glasswing", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    auto before = paintToImage (tile);

    p->SetNewStage (CP_SCANNING);
    tile.Refresh (false);
    auto scanning = paintToImage (tile);
    save (scanning, "tile-scanning");

    // The expected colour is orange at alpha 0x99, which is 60 percent, laid over the card. For
    // red that gives 0.4 * 56 + 0.6 * 255, about 175. The check on the earlier image proves that
    // the sampled point is bare card.
    auto veiled = card.overlaidWith (juce::Colour (0x99ffa500));
    EXPECT_TRUE (isNear (before.getPixelAt (300, 150), card, 3));
    EXPECT_TRUE (isNear (scanning.getPixelAt (300, 150), veiled, 6));

    // Over a control too: the uninstall button's pixels change.
    auto button = tile.GetUninstallButton().getBounds().getCentre();
    EXPECT_FALSE (isNear (before.getPixelAt (button.x, button.y), scanning.getPixelAt (button.x, button.y), 10));
}

TEST_F (TilePainting, TheSearchHighlightsOnlyTheFirstMatch)
{
    // The name holds the word twice, so a highlight on the second match would move changedTo
    // further right. Searching for "pack" in lower case also shows that case is ignored.
    auto* p = make ({ "1", "Pack Pack", true, "2.0.0" });
    showList();
    auto& tile = tileOf (p);
    auto plain = paintToImage (tile);

    manager->SetSearchText ("pack");
    auto found = paintToImage (tile);

    auto font = juce::Font (20.0f).boldened();
    auto nameX = tile.GetImageComponent().getRight() + 10;
    auto matchWidth = (int) std::ceil (font.getStringWidthFloat ("Pack"));
    int changedFrom = -1, changedTo = -1;

    // Compares the two images over the whole tile, so a change outside the name's rows, 24 to 43,
    // fails as well. Columns run left to right, which makes changedTo the last one that differs.
    for (int x = 0; x < tile.getWidth(); ++x)
        for (int y = 0; y < tile.getHeight(); ++y)
            if (plain.getPixelAt (x, y) != found.getPixelAt (x, y))
            {
                changedFrom = changedFrom < 0 ? x : changedFrom;
                changedTo = x;
                EXPECT_TRUE (y >= 24 && y < 44) << x << "," << y;
            }

    EXPECT_EQ (changedFrom, nameX);
    EXPECT_EQ (changedTo, nameX + matchWidth - 1);
}

TEST_F (TilePainting, AProductSoldInsideAnotherItemNamesItAboveThePrice)
{
    auto* p = make ({ "1", "Glasswing", false, {}, "2.0.0", "29.00", "29.00" });
    showList (7);
    auto& tile = tileOf (p);
    auto banner = tile.GetPriceBannerBounds();
    // Looks for white in the top rows of the banner, which stay empty above an ordinary price.
    auto firstLineHasText = [&] (const juce::Image& image)
    {
        return firstColumnWith (image, juce::Colours::white, banner.getX(), banner.getRight(), banner.getY(), banner.getY() + 8) >= 0;
    };

    EXPECT_FALSE (firstLineHasText (paintToImage (tile)));

    // The purchase record gets another id and name while the product itself stays "1". That
    // difference makes the tile name the item it is sold in, once Refresh has taken the record up.
    auto bundle = p->GetPurchaseRecord();
    bundle.productID = "4001";
    bundle.name = "Studio Effects Bundle";
    p->SetPurchaseRecord (bundle);
    tile.Refresh (false);
    EXPECT_TRUE (firstLineHasText (paintToImage (tile)));
}
