/*
 * Fits a palette into a popup menu at the picker's own width, 100 pixels high, or 125 with
 * showRandomButton set.
 */
#include "framework/toolbar/PopupColorPicker.h"

PopupColorPicker::PopupColorPicker()
    : juce::PopupMenu::CustomComponent (true)
{
    addAndMakeVisible (picker);
    picker.UseCompactSize();
}

void PopupColorPicker::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = picker.getWidth();
    idealHeight = showRandomButton ? 125 : 100;
}
