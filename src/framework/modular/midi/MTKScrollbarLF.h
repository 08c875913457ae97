#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The flat look of the performance keyboard's scroll bar: a dark bed and a purple thumb, no
    arrow buttons. Every other look is the base's. Message thread. */
class MTKScrollbarLF : public juce::LookAndFeel_V2
{
public:
    MTKScrollbarLF() = default;

    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getScrollbarButtonSize (juce::ScrollBar&) override   { return 2; }

    static constexpr juce::uint32 frameColour = 0xFF282828;
    static constexpr juce::uint32 trackColour = 0xFF060606;
    static constexpr juce::uint32 thumbColour = 0xFF896AA8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTKScrollbarLF)
};
