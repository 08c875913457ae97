#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MultiColumnListBox;

/** One column of a MultiColumnListBox: shows the rows firstRow to lastRow of the wrapped model as
    its own rows 0 to n - 1, and forwards every call with the row moved back to the wrapped model.
    A click in one column first clears the selection of every other column, so the columns read as
    one list. Message thread only. */
class LimitedListModel : public juce::ListBoxModel
{
public:
    LimitedListModel (juce::ListBoxModel& model, MultiColumnListBox& owner, int firstRow, int lastRow);

    /** Sets the window; the last row is kept below the wrapped model's row count. Returns it. */
    int SetRange (int first, int last);

    int GetFirstRow() const noexcept                             { return firstRow; }
    int GetLastRow() const noexcept                              { return lastRow; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

private:
    juce::ListBoxModel& model;
    MultiColumnListBox& owner;
    int firstRow = 0;
    int lastRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitedListModel)
};
