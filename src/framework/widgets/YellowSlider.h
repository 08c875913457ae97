#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A flat slider drawn as a purple bar in a black bed: from the left edge, or, when bipolar, from
    the centre towards the value's side. Message thread. */
class YellowSlider : public juce::Slider
{
public:
    YellowSlider (const juce::String& sliderName, bool bipolar);

    bool IsBipolar() const noexcept     { return bipolar; }

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 barColour = 0xFF896AA8;
    static constexpr juce::uint32 outlineColour = 0xFF282828;

private:
    bool bipolar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YellowSlider)
};
