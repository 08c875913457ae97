/*
 * Lays one list model out as side by side columns that scroll horizontally and act as a single
 * list. RebuildColumns works out how many rows fit the height, gives each column a
 * LimitedListModel over its slice, and leaves the list boxes to makeColumn, which builds them at
 * once or, in lazy mode, as they scroll into view. selectedRow and hoveredRow count across the
 * whole model; subtracting a slice's first row gives the row inside its column. A rebuild destroys
 * the list boxes, so pointers from GetColumn do not outlive it.
 */
#include "framework/presets/MultiColumnListBox.h"

MultiColumnListBox::MultiColumnListBox (juce::ListBoxModel& listModel)
    : model (listModel)
{
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, true, false, false);
    viewport.setSingleStepSizes (columnWidth, 1);
    content.addComponentListener (this);
    addAndMakeVisible (viewport);
}

MultiColumnListBox::~MultiColumnListBox()
{
    // Global listening must end before the object goes, and the list boxes go before the models
    // they refer to.
    setGlobalMouseListening (false);
    content.removeComponentListener (this);
    lastHoveredList = nullptr;
    columns.clear();
    columnModels.clear();
}

//==============================================================================
void MultiColumnListBox::RebuildColumns()
{
    // The list boxes are destroyed below, so the hover pointer must not survive them.
    lastHoveredList = nullptr;
    const int total = model.getNumRows();

    int avail = getHeight() - 2 * margin;

    if (avail < 0)
        avail = 1;

    // Rounds up, with at least one column: 25 rows at 10 each give 2 + 1 = 3, 20 give 2, and an
    // empty model gives 1.
    const auto columnsFor = [total] (int rows)
    {
        const int quotient = total / rows;
        return quotient + ((total % rows != 0 || quotient == 0) ? 1 : 0);
    };

    int rows = juce::jmax (1, avail / rowHeight);
    int cols = columnsFor (rows);
    const bool scrollBarShows = cols * columnWidth > getWidth();

    // The horizontal bar takes its height from every column, which may need another column.
    if (scrollBarShows)
    {
        const int barWidth = getLookAndFeel().getDefaultScrollbarWidth();
        rows = juce::jmax (1, (avail - barWidth) / rowHeight);
        cols = columnsFor (rows);
    }

    rowsPerColumn = rows;
    columns.clear();
    columnModels.clear();

    for (int c = 0; c < cols; ++c)
    {
        // For 25 rows at 10 each, the third column covers 20 to 24, cut from 29. The null slot
        // keeps both arrays in step until makeColumn fills it.
        columnModels.add (new LimitedListModel (model, *this, c * rows, juce::jmin ((c + 1) * rows - 1, total - 1)));
        columns.add (nullptr);
    }

    viewport.setBounds (margin, margin, juce::jmax (getWidth() - 2 * margin, 0), juce::jmax (getHeight() - 2 * margin, 0));

    const bool barNeeded = cols * columnWidth > viewport.getWidth();
    // Resizing content calls componentMovedOrResized, which may already make columns, so the
    // models and slots have to exist by now.
    content.setSize (cols * columnWidth, avail - (barNeeded ? viewport.getScrollBarThickness() : 0));

    if (lazyColumns)
        makeColumnsInView();
    else
        for (int c = 0; c < cols; ++c)
            makeColumn (c);
}

juce::ListBox* MultiColumnListBox::makeColumn (int column)
{
    if (! juce::isPositiveAndBelow (column, columns.size()))
        return nullptr;

    if (auto* existing = columns[column])
        return existing;

    auto* list = new juce::ListBox ("list box " + juce::String (column), columnModels[column]);
    columns.set (column, list);
    list->addMouseListener (this, false);
    list->setRowHeight (juce::jmax (rowHeight, 1));
    content.addAndMakeVisible (list);

    const int avail = juce::jmax (getHeight() - 2 * margin, 1);
    list->setBounds (column * columnWidth, 0, columnWidth + 1, avail);

    // selectedRow outlives a rebuild, so a new list box takes the selection over here, without
    // scrolling. With no selection columnOfRow gives -1, which matches no column.
    if (column == columnOfRow (selectedRow))
        list->selectRow (selectedRow - columnModels[column]->GetFirstRow(), true, true);

    return list;
}

void MultiColumnListBox::makeColumnsInView()
{
    const int left = viewport.getViewPositionX();
    const int first = juce::jmax (0, left / columnWidth);
    // A column partly in view counts: with columns 100 wide, a view 300 wide at 150 makes columns
    // 1 to 4.
    const int last = (left + viewport.getWidth()) / columnWidth;

    for (int c = first; c <= last && c < columns.size(); ++c)
        makeColumn (c);
}

void MultiColumnListBox::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The content moves as the view scrolls: lazy columns appear before they are painted.
    if (lazyColumns)
        makeColumnsInView();
}

void MultiColumnListBox::SetLazyColumns (bool lazy)
{
    lazyColumns = lazy;
    RebuildColumns();
}

juce::ListBox* MultiColumnListBox::GetColumn (int column)
{
    return makeColumn (column);
}

// Gives the bounds in this component's coordinates, making the column if it does not exist yet; a
// row outside the slices gives an empty rectangle.
juce::Rectangle<int> MultiColumnListBox::GetRowBounds (int row)
{
    const int c = columnOfRow (row);

    if (! juce::isPositiveAndBelow (c, columnModels.size()) || row > columnModels[c]->GetLastRow())
        return {};

    auto* list = makeColumn (c);
    const auto local = list->getRowPosition (row - columnModels[c]->GetFirstRow(), true);
    return getLocalArea (list, local);
}

int MultiColumnListBox::columnOfRow (int row) const noexcept
{
    if (row < 0 || rowsPerColumn <= 0)
        return row < 0 ? -1 : 0;

    return row / rowsPerColumn;
}

//==============================================================================
void MultiColumnListBox::SelectRow (int row, bool keepPosition)
{
    DeselectAll();

    if (row < 0)
        return;

    const int c = juce::jmax (0, rowsPerColumn > 0 ? row / rowsPerColumn : 0);

    if (c >= columnModels.size())
        return;

    // Set before the column is made, so a lazily made column selects the row itself.
    selectedRow = row;

    if (auto* list = makeColumn (c))
        list->selectRow (row - columnModels[c]->GetFirstRow());

    if (! keepPosition)
    {
        // The left edge is rounded to the nearest column: with columns 100 wide, 140 gives 1 and
        // 150 gives 2.
        const int half = columnWidth / 2;
        const int first = juce::jmax ((viewport.getViewPositionX() + half) / columnWidth, 0);
        const bool visible = first * rowsPerColumn <= row
                          && row <= ((viewport.getWidth() - half) / columnWidth + 1 + first) * rowsPerColumn;

        if (! visible)
            viewport.setViewPosition (c * columnWidth, 0);
    }

    selectedRow = row;
}

// Without a rebuild the slices stay as they were, so a change in the model's row count needs
// rebuild set to true.
void MultiColumnListBox::UpdateColumns (bool rebuild)
{
    if (rebuild)
        RebuildColumns();

    for (auto* list : columns)
        if (list != nullptr)
            list->updateContent();
}

void MultiColumnListBox::DeselectAll()
{
    for (auto* list : columns)
        if (list != nullptr)
            list->deselectAllRows();

    selectedRow = -1;
}

void MultiColumnListBox::ClearOtherSelections (int row)
{
    for (int c = 0; c < columns.size(); ++c)
    {
        auto* list = columns[c];

        if (list == nullptr)
            continue;

        const int selected = list->getSelectedRow (0);

        if (selected < 0)
            continue;

        // Selections are compared as model rows: row 3 of a column starting at 20 is 23.
        const int global = selected + columnModels[c]->GetFirstRow();

        if (global != row)
        {
            list->deselectAllRows();

            if (global == selectedRow)
                selectedRow = -1;
        }
    }
}

//==============================================================================
void MultiColumnListBox::repaintRow (juce::ListBox* list, int globalRow)
{
    const int c = columns.indexOf (list);

    if (c >= 0 && globalRow >= 0)
        list->repaintRow (globalRow - columnModels[c]->GetFirstRow());
}

void MultiColumnListBox::mouseMove (const juce::MouseEvent& e)
{
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    auto* list = dynamic_cast<juce::ListBox*> (e.eventComponent);

    if (list == nullptr && e.eventComponent != nullptr)
        list = e.eventComponent->findParentComponentOfClass<juce::ListBox>();

    const int column = columns.indexOf (list);
    const int previous = hoveredRow;

    // The null test matters in lazy mode, where indexOf (nullptr) can find an empty slot.
    if (list == nullptr || column < 0)
    {
        list = nullptr;
        hoveredRow = -1;
    }
    else
    {
        const auto position = e.getEventRelativeTo (list).getPosition();
        const int row = position.x < list->getWidth() ? list->getRowContainingPosition (position.x, position.y) : -1;
        hoveredRow = (row >= 0 && row < list->getModel()->getNumRows()) ? row + columnModels[column]->GetFirstRow() : -1;
    }

    if ((hoveredRow != previous || list != lastHoveredList) && list != nullptr)
        repaintRow (list, hoveredRow);

    // The previous row belongs to the list left behind, so that list repaints it; lastHoveredList
    // may only change afterwards.
    if (lastHoveredList != nullptr && previous >= 0)
        repaintRow (lastHoveredList, previous);

    lastHoveredList = list;
}

void MultiColumnListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // One wheel step arrives twice: up through the parents and to the desktop's listeners.
    if (e.eventTime == lastWheelTime)
        return;

    // As a global listener this hears wheel events over other components too; those are dropped
    // before the time is stored.
    if (e.originalComponent != this && ! isParentOf (e.originalComponent))
        return;

    if (wheel.deltaY == 0.0f)
        return;

    lastWheelTime = e.eventTime;
    const int step = wheel.deltaY > 0.0f ? -columnWidth : columnWidth;
    const int x = viewport.getViewPositionX() + step;
    // Lands on a column edge: with columns 100 wide, a step right from 130 gives 230, which rounds
    // to 200.
    const int snapped = juce::roundToInt ((double) x / columnWidth) * columnWidth;
    viewport.setViewPosition (snapped, 0);
}

void MultiColumnListBox::setGlobalMouseListening (bool listen)
{
    if (listen == listeningGlobally)
        return;

    listeningGlobally = listen;

    if (listen)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void MultiColumnListBox::parentHierarchyChanged()
{
    // Asked again at each change of parents, so a component taken out of its window stops
    // listening globally.
    setGlobalMouseListening (isShowing());
}

void MultiColumnListBox::paint (juce::Graphics& g)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    g.setColour (lf.findColour (juce::ListBox::backgroundColourId));
    g.fillRect (g.getClipBounds());

    if (margin > 0)
    {
        g.setColour (lf.findColour (juce::ListBox::outlineColourId));
        g.drawRect (getLocalBounds(), margin);
    }
}

bool MultiColumnListBox::keyPressed (const juce::KeyPress& key)
{
    if (! keysEnabled || rowsPerColumn <= 0)
        return false;

    // With 25 rows at 10 each, right from 17 aims at 27 and stops at 24, and left goes to 7; up
    // from 0 wraps to 24 and down from 24 to 0.
    int cur = selectedRow;
    const int c = cur / rowsPerColumn;
    const int r = cur % rowsPerColumn;
    const int n = model.getNumRows();

    if (key == juce::KeyPress::leftKey)
    {
        if (c - 1 >= 0)
            cur = (c - 1) * rowsPerColumn + r;
    }
    else if (key == juce::KeyPress::rightKey)
    {
        if (c + 1 < columnModels.size())
            cur = juce::jmin ((c + 1) * rowsPerColumn + r, n - 1);
    }
    else if (key == juce::KeyPress::upKey)
    {
        cur = cur > 0 ? cur - 1 : n - 1;
    }
    else if (key == juce::KeyPress::downKey)
    {
        cur = cur < n - 1 ? cur + 1 : 0;
    }

    // Keys that move nothing are left to the parents.
    if (cur == selectedRow)
        return false;

    // The wrapped model takes a model row directly, so no offset is added.
    model.returnKeyPressed (cur);
    SelectRow (cur, false);
    UpdateColumns (false);
    return true;
}

void MultiColumnListBox::resized()
{
    // The height decides the rows per column, so a new size needs new slices.
    UpdateColumns (true);
}
