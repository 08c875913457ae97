#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One picture of one state of a StateImageSet, in one quality.

    A slot holds either a raster image or a drawable. The drawable normally belongs to the
    DrawableCache (`sharedDrawable`, one use of which the slot gives back when cleared); a private
    drawable is one the slot owns (`ownsContent` with `drawable` other than `sharedDrawable`).
    The slot only holds things: StateImageSet::ClearSlot gives them back, since that needs the
    set's GL manager and the registries.
*/
struct StateImageSlot
{
    StateImageSlot() = default;
    StateImageSlot (const StateImageSlot&) = delete;
    StateImageSlot& operator= (const StateImageSlot&) = delete;

    bool isSet = false;
    bool isRaster = false;

    /** The raster picture. Its own image object (the GL manager keeps its address), sharing the
        pixels with the image store (services/ImageStore.h) and with copies. */
    std::unique_ptr<juce::Image> image;

    /** The picture pre-rendered at the physical pixel size of the owner, or null. */
    std::unique_ptr<juce::Image> scaledImage;

    bool ownsContent = false;
    juce::Drawable* drawable = nullptr;
    juce::Drawable* sharedDrawable = nullptr;
    float opacity = 1.0f;

    /** The registry resource the picture came from; the null id for none. */
    juce::Uuid resourceId = juce::Uuid::null();
};
