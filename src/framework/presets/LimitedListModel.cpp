/*
 * Maps a window of a larger list model onto a list of its own by adding firstRow to each row it
 * passes on; the row count comes from the stored range alone.
 */
#include "framework/presets/LimitedListModel.h"

#include "framework/presets/MultiColumnListBox.h"

LimitedListModel::LimitedListModel (juce::ListBoxModel& wrapped, MultiColumnListBox& list, int first, int last)
    : model (wrapped), owner (list), firstRow (first), lastRow (last)
{
}

int LimitedListModel::SetRange (int first, int last)
{
    firstRow = first;
    // With 25 wrapped rows, SetRange (20, 29) stores 24; with none, SetRange (0, 9) stores -1 and
    // the window is empty.
    lastRow = last < model.getNumRows() ? last : model.getNumRows() - 1;
    return lastRow;
}

int LimitedListModel::getNumRows()
{
    return lastRow < firstRow ? 0 : lastRow - firstRow + 1;
}

void LimitedListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    model.paintListBoxItem (row + firstRow, g, width, height, selected);
}

void LimitedListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Clearing comes first, so a selection the wrapped model makes while handling the click is not
    // wiped.
    owner.ClearOtherSelections (row + firstRow);
    model.listBoxItemClicked (row + firstRow, e);
}

void LimitedListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    model.listBoxItemDoubleClicked (row + firstRow, e);
}

void LimitedListModel::deleteKeyPressed (int lastRowSelected)
{
    model.deleteKeyPressed (lastRowSelected + firstRow);
}

void LimitedListModel::returnKeyPressed (int lastRowSelected)
{
    model.returnKeyPressed (lastRowSelected + firstRow);
}

juce::String LimitedListModel::getTooltipForRow (int row)
{
    return model.getTooltipForRow (row + firstRow);
}
