#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The translucent veil that covers a window while a modal dialog is open.

    It swallows the clicks meant for the user interface behind it (also when fully transparent)
    and follows its parent's size, so a window resized under a modal dialog stays covered.
*/
class SafeBackground : public juce::Component
{
public:
    SafeBackground();

    /** Stores the opacity of the veil and repaints. */
    void SetAlpha (float newAlpha);
    float GetAlpha() const noexcept { return alpha; }

    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;

private:
    float alpha = 0.6f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeBackground)
};
