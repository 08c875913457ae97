#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The pictures of one control by visual state, parsed from SVG text compiled into the program:
    the look and feel's drop-down arrow, radio marks and slide switch.

    It draws the way the framework's state image sets do for a picture drawn with an explicit area
    and no owner: the picture is stretched from its view box onto the area, a state without a
    picture of its own draws the "normal" one, and "disabled" without a picture of its own is
    veiled in translucent black. Owner-dependent work (quality choice, pre-rendered bitmaps,
    textures, skins) has no use for these pictures and is left to the full image set.

    Message thread only.
*/
class BuiltInPictureSet
{
public:
    /** The visual states, in the order skins and image sets name them. */
    enum State { normal = 0, hover, pushed, disabled, hitTest, numStates };

    BuiltInPictureSet() = default;

    /** Parses SVG text as the picture of one state, replacing what that state had. Returns false,
        leaving the state empty, when the text is not a drawing or the state is out of range. The
        view box of the last picture set becomes the set's reference bounds. */
    bool SetStateFromMemory (const void* data, int size, int state);

    /** Draws the picture of a state stretched over an area; see the class comment for the
        states without a picture. Draws nothing when the set is empty. */
    void Draw (juce::Graphics&, int state, juce::Rectangle<int> area) const;

    /** The view box of the pictures, rounded: what Draw maps onto its area. */
    juce::Rectangle<int> GetBounds() const noexcept    { return bounds; }

    bool HasPicture (int state) const noexcept;

    void Clear();

    /** The alpha of the veil over a disabled control without a disabled picture. */
    static constexpr juce::uint8 disabledOverlayAlpha = 76;

private:
    std::array<std::unique_ptr<juce::Drawable>, numStates> pictures;
    juce::Rectangle<int> bounds;

    JUCE_DECLARE_NON_COPYABLE (BuiltInPictureSet)
};
