#pragma once

#include "ui/DMLookAndFeel.h"

/** The product manager's drop-down box: a juce::ComboBox that is at the same time its own look
    and feel, drawing a dark rounded field, a triangle arrow (grey, white under the mouse, purple
    while pressed) and its placeholder in light grey.

    Items, selection, the popup menu and change notification are juce::ComboBox's; its popup and
    its label draw with the box's own look. Being a complete DMLookAndFeel of its own, it leaves
    the installed look and feel alone when it goes. Message thread only.
*/
class CustomComboBox : public juce::ComboBox,
                       public DMLookAndFeel
{
public:
    CustomComboBox();
    ~CustomComboBox() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    /** Where the arrow goes in a box of that size. */
    juce::Rectangle<int> getArrowArea (int width, int height) const noexcept;

private:
    const int mArrowSize = 12;
    const int mArrowMargin = 4;
    std::unique_ptr<juce::Drawable> mArrowNormal, mArrowOver, mArrowDown, mBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomComboBox)
};
