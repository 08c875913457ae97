/*
 * Drives the MPE table through its own cells and menus and checks what reaches the mapping rows,
 * the undo history and the module. An edit in a cell changes the stored mapping, the change calls
 * the shell's tab refresh, and that makes the list update its cells. Tests then read the stored
 * row, ask for cells again, or undo to see how edits were grouped.
 */
#include "MPEFixture.h"

#include "framework/modular/midi/CellContainer.h"
#include "framework/modular/midi/MPEKnobContainer.h"
#include "framework/modular/midi/MPETableListBox.h"
#include "framework/modular/midi/MPETableModel.h"
#include "framework/modular/midi/MyComboBox.h"
#include "framework/widgets/ControlRecorder.h"
#include "framework/widgets/MyCurveControl.h"
#include "support/EventRecorder.h"
#include "support/ScriptedMenuRunner.h"

using namespace olvane::test;

namespace
{
/** An MPE instance with its table, refreshed on every MPE change as the MPE tab does, and a menu
    runner that answers as the test says. */
struct MPETableInstance : MPEInstance
{
    MPETableInstance()
    {
        auto scripted = std::make_unique<ScriptedMenuRunner>();
        menu = scripted.get();
        core->GetGuiManager()->SetMenuRunner (std::move (scripted));

        model = std::make_unique<MPETableModel> (*core);
        list = std::make_unique<MPETableListBox> (*core, *model);
        model->SetListBox (list.get());
        list->setBounds (0, 0, 430, 300);
        list->setVisible (true);
        shell.onTabRefresh = [this] { list->updateContent(); };
    }

    ~MPETableInstance()
    {
        // The refresh hook captures this and uses list, so it goes first; the list then goes
        // before the model it was built on.
        shell.onTabRefresh = nullptr;
        list.reset();
        model.reset();
    }

    // Gives null both when the cell has no CellContainer and when its content is another type, so
    // tests use null to show that a row offers no such widget.
    template <typename Widget>
    Widget* cellWidget (int column, int row)
    {
        auto* cell = dynamic_cast<CellContainer*> (list->getCellComponent (column, row));
        return cell != nullptr ? dynamic_cast<Widget*> (cell->GetContent()) : nullptr;
    }

    MPEKnobContainer* knobs (int row)
    {
        return dynamic_cast<MPEKnobContainer*> (list->getCellComponent (MPETableModel::rangeColumn, row));
    }

    // Returns a copy taken at this moment, so call it again after each edit. For a control without
    // a mapping it fails the test and still returns a row.
    MPEControlMapping rowOf (MPEControl& c)
    {
        MPEControlMapping row;
        EXPECT_TRUE (mpe().GetMappingForControl (c.widget.get(), row));
        return row;
    }

    ScriptedMenuRunner* menu = nullptr;
    std::unique_ptr<MPETableModel> model;
    std::unique_ptr<MPETableListBox> list;
};

using MPETable = MPETest;
} // namespace

//==============================================================================
TEST_F (MPETable, SwitchingARowToAbsoluteSwapsItsCells)
{
    MPETableInstance table;
    auto& control = table.add ("cutoff");
    control.widget->mappable = true;
    control.widget->parameterIndex = 0;

    // The control menu's "Absolute" on a fresh control shows as ticked in "Abs.".
    table.menu->ChooseText ("Absolute");
    control.widget->ShowControlMenu ({ 5, 5 }, false);

    auto* abs = table.cellWidget<juce::ToggleButton> (MPETableModel::absColumn, 0);
    ASSERT_NE (abs, nullptr);
    EXPECT_TRUE (abs->getToggleState());
    EXPECT_EQ (table.cellWidget<juce::ToggleButton> (MPETableModel::bipolarColumn, 0), nullptr);
    ASSERT_EQ (table.knobs (0)->GetNumKnobs(), 2);
    EXPECT_EQ (table.knobs (0)->GetKnob (0)->getName(), "Min");
    EXPECT_EQ (table.knobs (0)->GetKnob (1)->getName(), "Max");
    EXPECT_EQ (table.knobs (0)->GetKnob (1)->getValue(), 1.0);

    // Clearing the tick stores relativeMode 0, so 1 is absolute. The row then trades its Min and
    // Max knobs for one Amount knob and gains a bipolar cell.
    abs->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (table.rowOf (control).relativeMode, 0);
    EXPECT_EQ (table.undo().getUndoDescription(), "Change MPE");
    EXPECT_NE (table.cellWidget<juce::ToggleButton> (MPETableModel::bipolarColumn, 0), nullptr);
    ASSERT_EQ (table.knobs (0)->GetNumKnobs(), 1);
    EXPECT_EQ (table.knobs (0)->GetKnob (0)->getName(), "Amount");
    EXPECT_EQ (table.knobs (0)->GetKnob (0)->getValue(), 1.0);

    table.cellWidget<juce::ToggleButton> (MPETableModel::bipolarColumn, 0)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (table.rowOf (control).polarity, 1);

    // The first undo takes back the polarity, the second the switch to relative, which brings back
    // both range knobs.
    ASSERT_TRUE (table.undo().undo());
    ASSERT_TRUE (table.undo().undo());
    EXPECT_EQ (table.rowOf (control).relativeMode, 1);
    EXPECT_EQ (table.cellWidget<juce::ToggleButton> (MPETableModel::bipolarColumn, 0), nullptr);
    EXPECT_EQ (table.knobs (0)->GetNumKnobs(), 2);
}

TEST_F (MPETable, BuildingCellsWritesNothingAndAResetAfterARebuildIsStillWritten)
{
    MPETableInstance table;
    auto& control = table.add ("cutoff");
    MPEControlMapping row;
    row.amount = 0.4;
    row.paramType = 1;
    table.mpe().SetMapping (control.widget.get(), row, false);
    const auto heard = table.module.events.size();

    for (int i = 0; i < 2; ++i)
        table.list->updateContent();

    EXPECT_FALSE (table.undo().canUndo());
    EXPECT_EQ (table.module.events.size(), heard);
    auto* knob = table.knobs (0)->GetKnob (0);
    EXPECT_EQ (knob->getValue(), 0.4);
    // Combo ids are one above the stored paramType, here 1 + 1 = 2, because JUCE uses id 0 for no
    // selection.
    EXPECT_EQ (table.cellWidget<MyComboBox> (MPETableModel::paramColumn, 0)->getSelectedId(), 2);

    // Rebuilt with its unchanged value, the knob still takes the next edit: a double-click reset.
    table.list->updateContent();
    // The option is turned off so that the double-click resets the knob. It is reached through a
    // static call, so it is switched back on for tests that follow.
    ZTPrefs::GetInterfaceOptions()->doubleClickToEdit = false;
    knob->mouseDoubleClick (mouseAt (*knob, { 10, 10 }, leftButton));
    ZTPrefs::GetInterfaceOptions()->doubleClickToEdit = true;

    EXPECT_EQ (table.rowOf (control).amount, 0.0);
    EXPECT_EQ (table.undo().getUndoDescription(), "Change MPE");
    ASSERT_TRUE (table.undo().undo());
    EXPECT_EQ (table.rowOf (control).amount, 0.4);
}

TEST_F (MPETable, AKnobDragIsOneUndoStep)
{
    MPETableInstance table;
    auto& control = table.add ("cutoff");
    table.set (control, 0, 0, 1);
    auto* max = table.knobs (0)->GetKnob (1);

    {
        // Sends the drag start here and the drag end when the block closes, so the undo step is
        // checked after the block.
        juce::Slider::ScopedDragNotification drag (*max);

        for (double v : { 0.9, 0.75, 0.6 })
            max->setValue (v, juce::sendNotificationSync);

        EXPECT_EQ (table.rowOf (control).maximum, 0.6) << "written while dragging";
        EXPECT_EQ (control.descriptor.mpeMaximum, 0.6);
    }

    EXPECT_EQ (table.rowOf (control).maximum, 0.6);
    ASSERT_TRUE (table.undo().undo());
    EXPECT_EQ (table.rowOf (control).maximum, 1.0);
    EXPECT_FALSE (table.undo().canUndo());
    EXPECT_EQ (max->getValue(), 1.0);
}

TEST_F (MPETable, CurveDragsAndEntriesAreOneUndoStepEach)
{
    MPETableInstance table;
    auto& control = table.add ("cutoff");
    table.set (control, 0, 0, 0, 0.5f);
    auto* curve = table.cellWidget<MyCurveControl> (MPETableModel::curveColumn, 0);
    ASSERT_NE (curve, nullptr);
    // The control shows the stored curve moved from -1..1 to 0..1: (0.5 + 1) / 2 = 0.75. The drag
    // then takes it to 0.85, stored as 2 * 0.85 - 1 = 0.7.
    EXPECT_EQ (curve->GetValue(), 0.75);

    // Dragged up by 20 pixels: 0.1 more, heard while the mouse is down and once more at release.
    curve->mouseDown (mouseAt (*curve, { 20, 14 }, leftButton));
    curve->mouseDrag (mouseAt (*curve, { 20, -6 }, leftButton, { 20, 14 }, true));
    // The control's change notice is still pending, so it must be delivered before the row is
    // read.
    curve->dispatchPendingMessages();
    EXPECT_NEAR (table.rowOf (control).curve, 0.7f, 1e-5);
    EXPECT_FALSE (table.undo().canUndo());

    // The write above refreshed the table, so the cell's control is fetched again rather than
    // assumed to be the same one.
    curve = table.cellWidget<MyCurveControl> (MPETableModel::curveColumn, 0);
    curve->mouseUp (mouseAt (*curve, { 20, -6 }, leftButton, { 20, 14 }, true));
    curve->dispatchPendingMessages();
    EXPECT_NEAR (table.rowOf (control).curve, 0.7f, 1e-5);

    curve->SetValueFromText (30, "log");
    curve->dispatchPendingMessages();
    EXPECT_NEAR (table.rowOf (control).curve, 0.3f, 1e-5);

    // Undo walks back from 0.3 to 0.7 to 0.5: the writes during the drag and at release count as
    // one step, the entered value as another.
    ASSERT_TRUE (table.undo().undo());
    EXPECT_NEAR (table.rowOf (control).curve, 0.7f, 1e-5);
    ASSERT_TRUE (table.undo().undo());
    EXPECT_EQ (table.rowOf (control).curve, 0.5f);
    EXPECT_FALSE (table.undo().canUndo());
}

TEST_F (MPETable, TheParamComboChangesTheDimension)
{
    MPETableInstance table;
    auto& control = table.add ("cutoff");
    table.set (control, 0, 0, 0);

    auto* combo = table.cellWidget<MyComboBox> (MPETableModel::paramColumn, 0);
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getItemText (2), "Z (Pressure)");
    // The item text is looked up by index from 0 but the choice is made by id from 1, so index 2
    // and id 3 are the same entry, stored as paramType 2.
    combo->setSelectedId (3, juce::sendNotificationSync);

    EXPECT_EQ (table.rowOf (control).paramType, 2);
    EXPECT_EQ (table.undo().getUndoDescription(), "Change MPE");
}

TEST_F (MPETable, RowMenuRemovesOneRowOrAllAsOneStep)
{
    MPETableInstance table;

    for (auto name : { "a", "b", "c" })
        table.set (table.add (name), 0, 0, 0);

    table.menu->ChooseId (MPETableModel::removeItem);
    table.model->cellClicked (1, MPETableModel::nameColumn, mouseAt (*table.list, { 20, 50 }, rightButton));
    EXPECT_EQ (table.menu->lastMenu, "Remove#1, ---, Remove All#3");
    EXPECT_EQ (table.rowNames(), (juce::StringArray { "a", "c" }));
    EXPECT_EQ (table.undo().getUndoDescription(), "Remove MPE");

    table.menu->ChooseId (MPETableModel::removeAllItem);
    table.model->ShowRowMenu ({ 10, 10 }, 0);
    EXPECT_EQ (table.mpe().GetNumRows(), 0);
    EXPECT_EQ (table.cellWidget<MyComboBox> (MPETableModel::paramColumn, 0), nullptr);
    EXPECT_EQ (table.undo().getUndoDescription(), "Clear MPE");

    // One undo restores a and c together; b stays out, since its removal was an earlier step of
    // its own.
    ASSERT_TRUE (table.undo().undo());
    EXPECT_EQ (table.rowNames(), (juce::StringArray { "a", "c" }));
}

TEST_F (MPETable, ALeftClickMakesTheControlBlink)
{
    MPETableInstance table;
    auto& control = table.add ("cutoff");
    table.set (control, 0, 0, 0);

    table.model->cellClicked (0, MPETableModel::nameColumn, mouseAt (*table.list, { 20, 10 }, leftButton));

    EXPECT_LT (control.widget->getAlpha(), 1.0f);
    EXPECT_EQ (table.menu->shows, 0);
}

TEST_F (MPETable, ActivityBarsFollowTheControlsLevel)
{
    struct Case { int polarity; double level; int top, bottom; };   // bottom exclusive
    // Polarity 1 grows from the middle: 0.6 fills rows 7 to 16 and -0.6 rows 17 to 26, ten rows
    // each way. Polarity 0 grows from the bottom, so 0.5 starts at row 18 of 36.
    const Case cases[] = { { 1, 0.6, 7, 17 }, { 1, -0.6, 17, 27 }, { 0, 1.0, 0, 36 }, { 0, 0.5, 18, 36 } };

    for (const auto& c : cases)
    {
        MPETableInstance table;
        auto& control = table.add ("cutoff");
        table.set (control, 0, c.polarity, 0);
        control.callbacks.level = c.level;

        // Called directly so the model picks up the level now, without waiting for its timer; the
        // painting below depends on it.
        table.model->timerCallback();

        juce::Image image (juce::Image::ARGB, 105, 36, true);
        {
            juce::Graphics g (image);
            table.model->paintCell (g, 0, MPETableModel::nameColumn, 105, 36, false);
        }

        const juce::Colour bar (0xFF7FFFD4);
        // The scan stops at row 33, so a bottom of 36 means that the bar runs through the last row
        // checked.
        for (int y = 0; y < 34; ++y)
            EXPECT_EQ (image.getPixelAt (0, y) == bar, y >= c.top && y < c.bottom) << "level " << c.level << " y " << y;

        EXPECT_EQ (image.getPixelAt (1, 35), juce::Colour (0xFF808080));
    }
}

TEST_F (MPETable, SortingFromTheHeaderReordersTheCells)
{
    MPETableInstance table;
    table.set (table.add ("Alpha"), 0, 0, 0);
    table.set (table.add ("beta"), 2, 0, 0);

    // The header tells the table of a new order from the message loop.
    table.list->getHeader().setSortColumnId (MPETableModel::nameColumn, true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return table.rowNames()[0] == "beta"; }));

    auto* combo = table.cellWidget<MyComboBox> (MPETableModel::paramColumn, 0);
    ASSERT_NE (combo, nullptr);
    // Shows that the cells moved along with the row names: the combo at row 0 now belongs to beta,
    // and its id 3 is paramType 2 plus 1.
    EXPECT_EQ (combo->getProperties()["name"].toString(), "beta");
    EXPECT_EQ (combo->getSelectedId(), 3);
}
