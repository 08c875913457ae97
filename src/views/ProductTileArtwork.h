#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The pictures every product tile shares: the free badge, the price banner and the three states
    (normal, hover, pressed) of each tile button. Made once from the SVG text compiled into the
    program; the product list view owns one, tiles only read it. Message thread only. */
class ProductTileArtwork
{
public:
    struct ButtonImages
    {
        std::unique_ptr<juce::Drawable> normal, hover, pressed;

        /** Gives a button these three pictures (the button keeps copies). */
        void ApplyTo (juce::DrawableButton& button) const;
    };

    ProductTileArtwork();

    std::unique_ptr<juce::Drawable> freeBadge, priceBanner;
    ButtonImages install, update, uninstall, addToCart, removeFromCart, cancel;

    JUCE_DECLARE_NON_COPYABLE (ProductTileArtwork)
};
