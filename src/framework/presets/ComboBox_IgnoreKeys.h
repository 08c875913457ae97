#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box that consumes no key press, so the browser's keys reach its parents. */
class ComboBox_IgnoreKeys : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    bool keyPressed (const juce::KeyPress&) override  { return false; }
};
