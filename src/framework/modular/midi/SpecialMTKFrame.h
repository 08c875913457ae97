#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTKeyboard;

/** The component the performance keyboard's view scrolls over: black, with a grey strip above the
    keys that names every C ("C-1" to "C9") and marks in purple the span of the computer-mapped
    keys. The keyboard is its child, below the strip. Message thread. */
class SpecialMTKFrame : public juce::Component
{
public:
    SpecialMTKFrame() = default;

    void paint (juce::Graphics&) override;

    ZTKeyboard* keyboard = nullptr;
    juce::Font font;

    static constexpr juce::uint32 stripColour = 0xFFA7A4A4;
    static constexpr juce::uint32 mappedColour = 0xFF896AA8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpecialMTKFrame)
};
