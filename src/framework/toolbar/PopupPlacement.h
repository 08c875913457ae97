#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the toolbar's transient panels (the colour palette, the popup slider) open: not in a
    window of their own but as a child of the plugin window, so they move, scale and close with
    it. They watch every click of the application as desktop mouse listeners while open, which
    is how a click anywhere else closes them. Message thread. */
namespace PopupPlacement
{
    /** The plugin window's GUI manager above `target` (or `target` itself when it is one), else
        the top-level component `target` lives in. */
    juce::Component& FindHost (juce::Component& target);

    /** Puts `popup` on top of the host of `target`, its top-left corner at `point` (in the
        target's coordinates) as far as the host has room, at its own size, and has it hear
        every click. */
    void Open (juce::Component& popup, juce::Component& target, juce::Point<int> point);

    /** Takes `popup` out of its host and stops it hearing clicks; nothing when it is closed. */
    void Close (juce::Component& popup);

    /** Whether a mouse event, wherever it happened, lies inside `popup`. */
    bool Contains (juce::Component& popup, const juce::MouseEvent& e);
}
