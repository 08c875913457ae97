#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset browser's one-column list of categories. It remembers the row under the mouse,
    which the browser's mouse tracking and a right-click write and the model paints. Message
    thread only. */
class CategoryListBox : public juce::ListBox
{
public:
    explicit CategoryListBox (juce::ListBoxModel* model = nullptr);
    ~CategoryListBox() override;

    /** Repaints the old and the new hovered row; -1 for none. */
    void SetHoveredRow (int row);

    int hoveredRow = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryListBox)
};
