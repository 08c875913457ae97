#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The head of the preset browser: the type filter buttons ("All Button", "FX Button",
    "Inst Button"), the "Text Search" editor and the "Preset Browser Pin" button. The browser
    places the children; a product without type filters hides them with HideTypeButtons. */
class PresetSearchHeader : public juce::Component
{
public:
    PresetSearchHeader();

    /** Hides the three type buttons, lifts the search editor and the pin to the buttons' row and
        shrinks the header to fit; then lays the header out again. */
    void HideTypeButtons();

    void resized() override;

    juce::TextButton allButton { "All Button" };
    juce::TextButton fxButton { "FX Button" };
    juce::TextButton instButton { "Inst Button" };
    juce::TextEditor textSearch { "Text Search" };
    juce::TextButton pinButton { "Preset Browser Pin" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchHeader)
};
