#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a module's scroll bar: a flat background and a rounded thumb that lightens by a
    fifth toward white while the mouse is over the bar. Thumb at least 8 pixels long.

    Message thread only. */
class ZTScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZTScrollbarLookAndFeel();

    void SetThumbCornerSize (float size)                     { thumbCornerSize = juce::jmax (size, 0.0f); }
    float GetThumbCornerSize() const noexcept                { return thumbCornerSize; }

    /** A colour lightened 20 % toward white, channel by channel, alpha kept. */
    static juce::Colour Lightened (juce::Colour colour);

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return 8; }

private:
    float thumbCornerSize = 4.0f;
};
