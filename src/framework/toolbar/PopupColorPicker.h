#pragma once

#include "framework/toolbar/ColorPicker.h"

/** A colour palette as an item of a popup menu: a click in it ends the menu, after which the
    menu's owner reads the picker's choice and deletes the item. The Random strip is hidden.
    Message thread. */
class PopupColorPicker : public juce::PopupMenu::CustomComponent
{
public:
    PopupColorPicker();

    void getIdealSize (int& idealWidth, int& idealHeight) override;

    ColorPicker& GetPicker() noexcept                    { return picker; }

private:
    ColorPicker picker;
    bool showRandomButton = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupColorPicker)
};
