/*
 * Parses the SVG text compiled into the program into drawables, once, in the constructor, and
 * afterwards only hands them out: ApplyTo puts a normal, hover and pressed set on a button.
 */
#include "views/ProductTileArtwork.h"

#include "TileArtwork.h"

namespace
{
std::unique_ptr<juce::Drawable> load (const char* data, int size)
{
    // createFromImageData gives null for data it can't read, and jassert does nothing in a release
    // build, so BannerWidth in the tile still tests priceBanner for null.
    auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
    jassert (drawable != nullptr);     // the SVG files are ours: a failure is a broken build
    return drawable;
}

// The ## joins the name to each state: install becomes TileArtwork::installnormal_svg with
// TileArtwork::installnormal_svgSize, then the hover and pressed pairs.
#define OLVANE_TILE_IMAGES(name) \
    ProductTileArtwork::ButtonImages { load (TileArtwork::name##normal_svg, TileArtwork::name##normal_svgSize), \
                                       load (TileArtwork::name##hover_svg, TileArtwork::name##hover_svgSize), \
                                       load (TileArtwork::name##pressed_svg, TileArtwork::name##pressed_svgSize) }
} // namespace

void ProductTileArtwork::ButtonImages::ApplyTo (juce::DrawableButton& button) const
{
    button.setImages (normal.get(), hover.get(), pressed.get());
}

ProductTileArtwork::ProductTileArtwork()
    : freeBadge (load (TileArtwork::freebadge_svg, TileArtwork::freebadge_svgSize)),
      priceBanner (load (TileArtwork::pricebanner_svg, TileArtwork::pricebanner_svgSize)),
      install (OLVANE_TILE_IMAGES (install)),
      update (OLVANE_TILE_IMAGES (update)),
      uninstall (OLVANE_TILE_IMAGES (uninstall)),
      addToCart (OLVANE_TILE_IMAGES (addtocart)),
      removeFromCart (OLVANE_TILE_IMAGES (removefromcart)),
      cancel (OLVANE_TILE_IMAGES (cancel))
{
}

#undef OLVANE_TILE_IMAGES
