/*
 * Sets up the table's header and look; the rows and cell widgets come from the model. The column
 * ids are those the model switches on when it paints, fills and sorts, so both must use the same
 * constants.
 */
#include "framework/modular/midi/MPETableListBox.h"

#include "framework/modular/midi/MPETableModel.h"

MPETableListBox::MPETableListBox (ZTCore&, MPETableModel& tableModel)
    : juce::TableListBox ({}, &tableModel)
{
    struct Column { const char* title; int id, width; };
    static const Column columns[] = {
        { "Name", MPETableModel::nameColumn, 105 },
        { "Param", MPETableModel::paramColumn, 75 },
        { "Abs.", MPETableModel::absColumn, 35 },
        { "Bipolar", MPETableModel::bipolarColumn, 50 },
        { "Amt/Range", MPETableModel::rangeColumn, 71 },
        { "Curve", MPETableModel::curveColumn, 40 },
    };

    // A column can shrink to 30 pixels; -1 sets no upper limit.
    for (const auto& c : columns)
        getHeader().addColumn (c.title, c.id, c.width, 30, -1, juce::TableHeaderComponent::defaultFlags);

    getViewport()->setScrollBarsShown (true, true);
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFF24192F));
    setAutoSizeMenuOptionShown (false);
    autoSizeAllColumns();
    setRowHeight (MPETableModel::rowHeight);
    updateContent();
}
