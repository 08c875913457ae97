#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component filled with one colour, optionally outlined: the panels of the performance keyboard
    window. Message thread. */
class ColorComponent : public juce::Component
{
public:
    ColorComponent() = default;

    void SetColor (juce::uint32 argb);
    juce::uint32 GetColor() const noexcept   { return colour; }

    void paint (juce::Graphics&) override;

    juce::uint32 outlineColour = 0;
    bool drawOutline = false;
    int outlineThickness = 1;

private:
    juce::uint32 colour = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ColorComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorComponent)
};
