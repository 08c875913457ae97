/*
 * Keeps the hovered row and repaints the row the mouse leaves and the one it enters.
 */
#include "framework/presets/CategoryListBox.h"

CategoryListBox::CategoryListBox (juce::ListBoxModel* listModel)
    : juce::ListBox ("Category List Box", listModel)
{
    setOutlineThickness (1);
}

CategoryListBox::~CategoryListBox() = default;

void CategoryListBox::SetHoveredRow (int row)
{
    if (hoveredRow >= 0)
        repaintRow (hoveredRow);

    // An unchanged row was already repainted above.
    if (row >= 0 && row != hoveredRow)
        repaintRow (row);

    hoveredRow = row;
}
