#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The combo box of the mapping and MPE table cells: flat, with its frame and arrow drawn only
    while the mouse is over it, its own fonts and popup colours, and a popup list at least as wide
    as its longest item. It is its own look and feel.

    Message thread only, like every component. */
class MyComboBox : public juce::ComboBox,
                   public juce::LookAndFeel_V4
{
public:
    MyComboBox (const juce::String& name, juce::Component* popupParent, int popupColumns);
    ~MyComboBox() override;

    bool IsHovered() const noexcept                          { return hovered; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getPopupMenuFont() override;

    static constexpr int arrowWidth = 7;

private:
    bool hovered = false;
    juce::Font comboFont, popupFont;
    juce::Component::SafePointer<juce::Component> popupParent;
    int popupColumns = 1;

    JUCE_DECLARE_NON_COPYABLE (MyComboBox)
};
