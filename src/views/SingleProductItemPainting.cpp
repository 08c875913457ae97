// How a tile draws itself: card, image frame, texts, price banner, status bar and caption under
// its controls; the scanning veil and the free badge over them.

#include "views/SingleProductItem.h"

#include "products/ProductsManager.h"
#include "ui/ZTLookAndFeel.h"
#include "views/ProductItemTexts.h"
#include "views/ProductListView.h"

namespace
{
// Looks the colour up by key at each call, so a changed colour table shows at the next repaint.
// Without the look-and-feel singleton the result is transparent black, which draws nothing
// visible.
juce::Colour colourOf (const juce::String& key)
{
    auto* lookAndFeel = ZTLookAndFeel::getInstanceWithoutCreating();
    return lookAndFeel != nullptr ? lookAndFeel->GetColour (key) : juce::Colours::transparentBlack;
}

// Rounds up to whole pixels (41.2 gives 42), so the search highlight and the strike-through aren't
// narrower than the measured text.
int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

// An empty rectangle is the signal for "no status layout": paint then gives the card its full
// height, and PaintStatus draws no bar.
juce::Rectangle<int> SingleProductItem::GetStatusRectangle() const
{
    if (! IsStatusBarShowing() || getHeight() < tallHeight)
        return {};

    auto w = juce::jmax (0, getWidth() - 2 * margin);
    auto h = juce::jmax (0, getHeight() - 2 * margin);
    // The bar sits 4 pixels inside the card area on the left, right and bottom: with h = 100 it
    // starts at margin + 82 and ends at margin + 96.
    return { margin + 4, margin + h - 18, juce::jmax (0, w - 8), 14 };
}

// The tile's own stage decides first; the manager's queues are asked only for the stages that the
// switch leaves open.
juce::String SingleProductItem::GetCaption() const
{
    switch (stage)
    {
        case CP_WAITING_TO_DOWNLOAD:    return "Queued To Download";
        case CP_SCANNING:               return "Scanning";
        // No caption for these two, because PaintStatus writes their text into the status bar
        // itself.
        case CP_DOWNLOADING:
        case CP_INSTALLING:             return {};
        case CP_WAITING_TO_UNINSTALL:   return "Queued To Uninstall";
        default:                        break;
    }

    if (owner == nullptr)
        return {};

    auto& manager = owner->GetProductsManager();
    auto& id = productRecord.productID;

    // The uninstall queue counts only while an uninstall is running, and it is asked before the
    // install queue, so a product in both reads as queued to uninstall.
    if (manager.GetCurrentUninstall() != nullptr && manager.IsQueuedForUninstall (id))
        return "Queued To Uninstall";

    if (stage == CP_WAITING_TO_INSTALL
        || ((manager.GetCurrentInstall() != nullptr || manager.GetCurrentDownload() != nullptr) && manager.IsQueuedForInstall (id)))
        return "Queued To Install";

    return {};
}

// Paints from back to front, so the order of the calls matters. The image and label bounds are
// read here, so the layout must be set before the frame, tick and texts can land in the right
// place.
void SingleProductItem::paint (juce::Graphics& g)
{
    if (ZTLookAndFeel::getInstanceWithoutCreating() == nullptr)
        return;

    auto W = getWidth(), H = getHeight();
    juce::Rectangle<int> inner (margin, margin, juce::jmax (0, W - 2 * margin), juce::jmax (0, H - 2 * margin));
    auto image = imageComponent->getBounds();
    auto statusLayout = ! GetStatusRectangle().isEmpty();

    g.fillAll (colourOf ("vaskel-product-list-background"));

    // Must come before PaintCard: the card covers this fill, apart from the strip left free at the
    // bottom in the status layout.
    if (IsStatusBarShowing())
    {
        g.setColour (colourOf ("vaskel-product-statusbar-install-background"));
        g.fillRoundedRectangle (inner.toFloat(), cornerSize);
    }

    PaintCard (g, inner, statusLayout);

    g.setColour (colourOf (isHovering ? "vaskel-product-background-hover" : "vaskel-product-background-normal"));
    // The one-pixel frame lies just outside the image: bounds of 10, 10, 80 x 80 give a frame of
    // 9, 9, 82 x 82. An image that fills its bounds therefore doesn't hide it.
    g.drawRect (image.getX() - 1, image.getY() - 1, juce::jmax (0, image.getWidth() + 2), juce::jmax (0, image.getHeight() + 2), 1);

    if (! hasUpdate && isInstalled && productRecord.bOwnedByUser)
    {
        auto label = installedVersionLabel->getBounds();
        auto r = (float) label.getRight(), y = (float) label.getY();
        g.setColour (juce::Colour (0xff008000));
        // Two strokes form a tick that ends 20 pixels left of the label's right edge. With r = 100
        // and y = 20 they run from (65, 30) to (70, 35), then from (69, 36) up to (80, 20).
        g.drawLine (r - 35, y + 10, r - 30, y + 15, 4.0f);
        g.drawLine (r - 31, y + 16, r - 20, y, 4.0f);
    }

    PaintTexts (g, image, inner.getWidth());
    PaintPriceBanner (g);
    PaintStatus (g, image);
}

void SingleProductItem::PaintCard (juce::Graphics& g, juce::Rectangle<int> inner, bool statusLayout)
{
    g.setColour (colourOf ("vaskel-product-background"));

    if (statusLayout)
    {
        // The card's rounded lower corners fall outside the clip: it ends in a straight edge and
        // the status background shows below it as a strip with rounded lower corners.
        auto cardHeight = juce::jmax (0, normalHeight - 2 * margin);
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (margin, margin, inner.getWidth(), cardHeight);
        // The 10 extra pixels push the lower corners below the clip, which works for a cornerSize
        // of up to 10. A larger radius would let the curve show above the straight edge.
        g.fillRoundedRectangle ((float) margin, (float) margin, (float) inner.getWidth(), (float) (cardHeight + 10), cornerSize);
    }
    else
    {
        g.fillRoundedRectangle (inner.toFloat(), cornerSize);
    }
}

void SingleProductItem::PaintTexts (juce::Graphics& g, juce::Rectangle<int> image, int innerWidth)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (colourOf ("vaskel-product-text"));

    auto nameFont = juce::Font (20.0f).boldened();
    auto left = image.getRight() + textGap;
    // The width is chosen so that the name ends textGap before the tile's right edge. With a tile
    // width of 400, an image ending at 100 and a gap of 10, the area starts at 110, is 280 wide
    // and ends at 390.
    juce::Rectangle<int> nameArea (left, image.getY(), getWidth() - 2 * textGap - image.getX() - image.getWidth(), 20);
    g.setFont (nameFont);
    g.drawText (productRecord.name, nameArea, juce::Justification::centredLeft, true);

    if (owner != nullptr)
    {
        auto query = owner->GetProductsManager().GetSearchText();
        auto at = query.isNotEmpty() ? productRecord.name.indexOfIgnoreCase (query) : -1;

        if (at >= 0)
        {
            // Measures the text before the match for the offset, then the match as spelled in the
            // name, since the query may differ in case. For "Synth One" and the query "one", at is
            // 6: a is the width of "Synth " and b that of "One". Only the first match is marked,
            // with a translucent fill over the drawn text.
            auto a = widthOf (nameFont, productRecord.name.substring (0, at));
            auto b = widthOf (nameFont, productRecord.name.substring (at, at + query.length()));
            g.setColour (juce::Colour (0xffffff00).withAlpha (0.3f));
            g.fillRect (left + a, image.getY(), b, 20);
        }
    }

    if (! isOwned && productRecord.shortDescription.isNotEmpty())
    {
        g.setColour (colourOf ("vaskel-product-description"));
        g.setFont (juce::Font (14.0f));
        // Starts 3 pixels below the 20-pixel name row and wraps to at most two lines; the scale of
        // 1.0 keeps the letters from being squeezed to fit.
        g.drawFittedText (productRecord.shortDescription, left, image.getY() + 23, innerWidth - textGap, 40,
                          juce::Justification::topLeft, 2, 1.0f);
    }
}

// Works down the banner row by row: origin of the offer, base price, then the reduced price if
// there is one. Free items leave here, so the banner and the free badge don't appear on the same
// tile.
void SingleProductItem::PaintPriceBanner (juce::Graphics& g)
{
    if (owner == nullptr || isFree || purchaseRecord.not_sold_individually || purchaseRecord.bOwnedByUser)
        return;

    auto view = owner->GetProductsManager().GetView();

    if (view != 7 && view != 8)
        return;

    juce::Graphics::ScopedSaveState state (g);
    auto banner = GetPriceBannerBounds();
    // The prices are compared as they stand, not as amounts: "20" against "20.00" counts as
    // reduced even without a sale.
    auto reduced = purchaseRecord.bIsOnSale || purchaseRecord.price != purchaseRecord.basePrice;

    if (reduced && owner->GetArtwork().priceBanner != nullptr)
        owner->GetArtwork().priceBanner->drawWithin (g, banner.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    auto textColour = colourOf ("vaskel-product-text");
    g.setColour (textColour);
    // Rows are cut from a copy, because the strike-through at the end still needs the full banner
    // to find its centre.
    auto remaining = banner;

    if (productRecord.productID != purchaseRecord.productID)
    {
        juce::Font font;
        g.setFont (font);
        g.drawText ("Included in " + purchaseRecord.name, remaining.removeFromTop ((int) font.getHeight() + 9),
                    juce::Justification::centred, true);
    }
    else
    {
        remaining.removeFromTop (textGap);
    }

    auto baseFont = reduced ? juce::Font (24.0f).italicised() : juce::Font (24.0f);
    auto baseLine = remaining.removeFromTop (24);
    g.setFont (baseFont);

    // A reduced base price has to be centred, as the strike-through is placed on that assumption.
    // An unreduced one goes to the right, 8 pixels in and 10 lower.
    if (reduced)
        g.drawText (purchaseRecord.basePrice, baseLine, juce::Justification::centred, false);
    else
        g.drawText (purchaseRecord.basePrice, baseLine.getX(), baseLine.getY() + 10, baseLine.getWidth() - 8, baseLine.getHeight() - 10,
                    juce::Justification::centredRight, false);

    if (! reduced)
        return;

    if (purchaseRecord.bIsOnSale)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText ("Sale: " + purchaseRecord.price, remaining.removeFromTop (24), juce::Justification::centred, false);

        g.setColour (textColour);
        g.setFont (juce::Font (14.4f));
        // The time is taken at each paint, so the text is only as current as the last repaint.
        g.drawText (ProductItemTexts::SaleEnd (purchaseRecord.saleEndDate, juce::Time::getCurrentTime()),
                    remaining.removeFromTop (24), juce::Justification::centred, false);
    }
    else
    {
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText ("Your Price: " + purchaseRecord.price, remaining.removeFromTop (24), juce::Justification::centred, false);
    }

    auto strikeWidth = widthOf (baseFont, purchaseRecord.basePrice);
    // Centres the line on the price: a banner at 100 that is 200 wide, with a price 60 wide, gives
    // a line from 170 to 230, halfway down the 24-pixel row.
    auto x = banner.getX() + banner.getWidth() / 2 - strikeWidth / 2;
    g.setColour (textColour);
    g.drawLine ((float) x, (float) (baseLine.getY() + 12), (float) (x + strikeWidth), (float) (baseLine.getY() + 12), 2.0f);
}

void SingleProductItem::PaintStatus (juce::Graphics& g, juce::Rectangle<int> image)
{
    auto status = GetStatusRectangle();

    if ((stage == CP_DOWNLOADING || stage == CP_INSTALLING) && ! status.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setFont (g.getCurrentFont().boldened());
        g.setColour (colourOf ("vaskel-product-statusbar-install-bar"));

        if (stage == CP_DOWNLOADING)
        {
            g.reduceClipRegion (status);
            // A width of 200 at progress 0.25 fills 50 pixels, and the text begins 4 pixels after
            // them. It shares the bar's colour, so it has to stay off the filled part; the clip
            // cuts whatever runs past the bar.
            auto filled = juce::jmax (0, (int) (status.getWidth() * statusProgress));
            g.fillRoundedRectangle ((float) status.getX(), (float) status.getY(), (float) filled, (float) status.getHeight(), 5.0f);
            g.drawText (statusProgress != 0.0 ? "Downloading" : "Queued To Download",
                        status.getX() + filled + 4, status.getY(), juce::jmax (0, status.getWidth() - filled), status.getHeight(),
                        juce::Justification::centredLeft, false);
        }
        else
        {
            // A block 160 wide slides right, leaving 60 pixels for the word "Installing". In a bar
            // 400 wide it starts at offset 60, stands at 150 at half progress and at 240 when
            // complete, flush with the right end. The bar must be wider than 220 for it to move
            // this way.
            auto x = (int) ((status.getWidth() - 220) * statusProgress + status.getX() + 60);
            g.fillRoundedRectangle ((float) x, (float) status.getY(), 160.0f, (float) status.getHeight(), 5.0f);
            g.drawText ("Installing", status, juce::Justification::centredLeft, true);
        }
    }

    auto caption = GetCaption();

    if (caption.isNotEmpty())
    {
        g.setColour (colourOf ("progress-text"));
        // The saved state above has ended, so the bar's bold font doesn't carry over into the
        // caption.
        g.setFont (g.getCurrentFont().withHeight (12.0f));
        g.drawText (caption, image.getX(), image.getBottom() + 6, image.getWidth(), 20, juce::Justification::centred, true);
    }
}

// JUCE calls this after the children are painted, so the veil and the badge cover the image and
// the controls, which paint cannot do.
void SingleProductItem::paintOverChildren (juce::Graphics& g)
{
    if (ZTLookAndFeel::getInstanceWithoutCreating() == nullptr)
        return;

    if (stage == CP_SCANNING)
    {
        juce::Rectangle<int> inner (margin, margin, juce::jmax (0, getWidth() - 2 * margin), juce::jmax (0, getHeight() - 2 * margin));
        g.setColour (colourOf ("vaskel-product-not-scanned-color"));
        g.fillRoundedRectangle (inner.toFloat(), cornerSize);
    }

    if (! purchaseRecord.not_sold_individually && ! purchaseRecord.bOwnedByUser && isFree && ! isInstalled && ! isOwned
        && owner != nullptr && owner->GetArtwork().freeBadge != nullptr)
    {
        auto image = imageComponent->getBounds();
        // The badge is a square of 70 percent of the image height, rounded down, in the image's
        // top left corner: a height of 64 gives 44. Artwork that isn't square is stretched to it.
        auto side = juce::jmax (0, (int) (image.getHeight() * 0.7));
        owner->GetArtwork().freeBadge->drawWithin (g, juce::Rectangle<int> (image.getX(), image.getY(), side, side).toFloat(),
                                                   juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}
