#pragma once

#include "framework/presets/LimitedListModel.h"
#include "framework/presets/NoKeyViewPort.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A list that fills its height with rows and continues in further columns to the right,
    scrolled sideways: one juce::ListBox per column, each over a LimitedListModel window of the
    one model. A global row is an index into that model.

    The columns are rebuilt by every RebuildColumns (each resize and refresh), so no pointer to a
    column outlives the next rebuild. With lazy columns, only the list boxes of the columns in view
    exist; the others are made as the view scrolls to them, with the same picture.

    While it shows, it is a global mouse listener of the desktop (for the row under the mouse).
    Message thread only. */
class MultiColumnListBox : public juce::Component,
                           private juce::ComponentListener
{
public:
    explicit MultiColumnListBox (juce::ListBoxModel& model);
    ~MultiColumnListBox() override;

    /** Lays the rows out in columns for the current size and the model's row count. */
    void RebuildColumns();

    /** Selects a global row (none below 0); unless keepPosition, scrolls its column into view
        when the row is out of sight. */
    void SelectRow (int row, bool keepPosition);

    /** Updates every column's content, after a RebuildColumns when asked. */
    void UpdateColumns (bool rebuild);

    void DeselectAll();

    /** Deselects every column whose selected row is not `row`, as a click on `row` does. */
    void ClearOtherSelections (int row);

    /** Only the columns in view get list boxes (made as the view scrolls); off by default. */
    void SetLazyColumns (bool lazy);

    int GetNumColumns() const noexcept                           { return columnModels.size(); }
    int GetRowsPerColumn() const noexcept                        { return rowsPerColumn; }
    int GetColumnWidth() const noexcept                          { return columnWidth; }
    int GetRowHeight() const noexcept                            { return rowHeight; }
    int GetSelectedRow() const noexcept                          { return selectedRow; }

    /** The column's window model; null past the last column. */
    LimitedListModel* GetColumnModel (int column) const noexcept { return columnModels[column]; }

    /** The column's list box, made first when the columns are lazy; null past the last column. */
    juce::ListBox* GetColumn (int column);

    NoKeyViewPort& GetViewport() noexcept                        { return viewport; }
    juce::Component& GetContent() noexcept                       { return content; }

    /** The list box a global row is drawn in and the row's bounds relative to this component;
        empty when the row is not in any column. */
    juce::Rectangle<int> GetRowBounds (int row);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** The global row under the mouse (-1 for none); models read it while painting. */
    int hoveredRow = -1;
    /** Border width in pixels. */
    int margin = 0;
    /** Whether the arrow keys move the selection. */
    bool keysEnabled = false;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    juce::ListBox* makeColumn (int column);
    void makeColumnsInView();
    void repaintRow (juce::ListBox* list, int globalRow);
    int columnOfRow (int row) const noexcept;
    void setGlobalMouseListening (bool listen);

    NoKeyViewPort viewport { false, "Preset Columns" };
    juce::Component content;
    juce::ListBoxModel& model;
    // Declared after their models, the list boxes go first: one may call its model as it goes.
    juce::OwnedArray<LimitedListModel> columnModels;
    juce::OwnedArray<juce::ListBox> columns;
    int columnWidth = 225;
    int rowHeight = 24;
    int rowsPerColumn = 0;
    int selectedRow = -1;
    juce::ListBox* lastHoveredList = nullptr;
    bool lazyColumns = false;
    bool listeningGlobally = false;
    juce::Time lastWheelTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiColumnListBox)
};
