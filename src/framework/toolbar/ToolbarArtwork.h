#pragma once

#include "ui/StateImageSet.h"

/** The toolbar's pictures, drawn by this project as SVG text (and one PNG) in resources/.

    The button pictures are templates: each state fills in its own background, symbol and edge
    colours from one palette, so an item's three states always match. The filled-in texts are
    made once and live as long as the process, because drawings are cached by the address of
    their text.

    Any thread may read the texts (they are made once, under the language's guarded
    initialisation); loading them into a StateImageSet is message-thread work like every
    drawing. */
class ToolbarArtwork
{
public:
    /** Which of an item's picture sets: the preset display's plain or alternate look, the
        cable toggle's off or on pictures. Other items have only the first. */
    enum Look
    {
        firstLook = 0,
        plainLook = 0,
        alternateLook = 1,
        offLook = 0,
        onLook = 1
    };

    /** The text of one state of an item's picture, null when the item has none for it. */
    static const juce::MemoryBlock* GetPicture (int itemId, int state, int look = firstLook);

    /** Fills normal, hover and pushed (as far as the item has them) of `images`; false when the
        id has no pictures. */
    static bool LoadItemImages (StateImageSet& images, int itemId, int look = firstLook);

    /** The width of an item's pictures, 0 for an id without pictures. */
    static int GetImageWidth (int itemId);

    static constexpr int imageHeight = 37;

    /** The quality item's normal picture: grey disc while the quality is normal, yellow above. */
    static const juce::MemoryBlock& GetQualityPicture (bool highlighted);

    /** The 15 x 15 stars of the preset display's favourite button. */
    enum Star { outlinedStar, yellowStar, paleStar };
    static const juce::MemoryBlock& GetStarPicture (Star star);

    /** The 27 x 7 bars of the MIDI activity light. */
    static const juce::MemoryBlock& GetMidiLightPicture (bool on);

    /** The one raster picture the rarely used ids share, 39 x 37. */
    static const juce::MemoryBlock& GetPlainItemPicture();
};
