#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A drawable button that also writes its button text, centred over its pictures, in a bold
    16-pixel font. Message thread only. */
class MyTextDrawableButton : public juce::DrawableButton
{
public:
    MyTextDrawableButton (const juce::String& name, ButtonStyle buttonStyle);
    ~MyTextDrawableButton() override;

    void paintOverChildren (juce::Graphics&) override;

    juce::Font font;
    juce::Colour textColour { juce::Colours::black };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyTextDrawableButton)
};
