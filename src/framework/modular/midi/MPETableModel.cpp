/*
 * Fills the assignment table from the MPE manager and writes edits back to it. Each cell widget
 * carries its control's name as a property. A listener callback turns that name into a fresh copy
 * of the row with findRow, changes one field and hands the copy to SetMapping, so an edit reaches
 * the right row even after a sort or a removal. Knob and curve drags write without undo while they
 * move and leave one undo step at the end. Separately, a timer reads the controls' levels and
 * repaints the rows whose meter moved.
 */
#include "framework/modular/midi/MPETableModel.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/CellContainer.h"
#include "framework/modular/midi/MPEKnobContainer.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/midi/MyComboBox.h"
#include "framework/widgets/MyCurveControl.h"
#include "services/SharedHelpers.h"

#include <cmath>

namespace MPETableCells
{
static const juce::Identifier nameProperty ("name");
static const juce::Identifier typeProperty ("type");

/** The widget of a cell made here, when the cell holds one of that kind. */
template <typename Widget>
static Widget* contentOf (juce::Component* cell)
{
    // An empty cell (null) or one of another kind gives null, which tells the caller to build a
    // new widget.
    auto* container = dynamic_cast<CellContainer*> (cell);
    return container != nullptr ? dynamic_cast<Widget*> (container->GetContent()) : nullptr;
}

// Maps the curve widget's 0 to 1 onto a row's -1 to 1: 0.5 is linear (0) and 0.75 gives 0.5.
// curveCell does the reverse.
static float curveOfValue (double v)
{
    return (float) juce::jlimit (-1.0, 1.0, 2.0 * v - 1.0);
}
} // namespace MPETableCells

MPETableModel::MPETableModel (ZTCore& instanceCore)
    : core (instanceCore)
{
    // Ticks every 20 ms for the model's whole life; ticks without a list box only update the
    // levels.
    startTimer (20);
}

MPETableModel::~MPETableModel()
{
    stopTimer();
}

MPEMappingManager* MPETableModel::manager() const
{
    return MPEMappingManager::Of (core);
}

int MPETableModel::getNumRows()
{
    auto* mpe = manager();
    return mpe != nullptr ? mpe->GetNumRows() : 0;
}

//==============================================================================
void MPETableModel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.setColour (juce::Colour (0xFF5A5A5A));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (selected ? 0xFFA188B9 : 0xFF555555));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void MPETableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    auto* mpe = manager();
    MPEControlMapping row;

    // The other columns are filled with widgets by refreshComponentForCell.
    if (columnId != nameColumn || mpe == nullptr || ! mpe->GetRow (rowNumber, row))
        return;

    auto* control = row.control.get();

    if (control == nullptr)
        return;

    // The levels are resized by the timer, so a row added since the last tick has none yet.
    if (rowNumber < meterLevels.size())
    {
        const int m = meterLevels[rowNumber];
        g.setColour (juce::Colour (0xFF7FFFD4));

        if (row.polarity == 0)
        {
            g.fillRect (0, height - 1 - m, 2, height);
        }
        else
        {
            // A bipolar bar grows from the middle. In a cell 36 high the middle is 17, so level 8
            // fills 9 to 17 and level -8 fills 17 to 25.
            const int middle = (height - 1) / 2;

            if (m > 0)
                g.fillRect (0, middle - m, 2, m);
            else if (m < 0)
                g.fillRect (0, middle, 2, -m);
        }

        g.setColour (juce::Colour (0xFF808080));
        g.fillRect (0, height - 2, 2, 2);
    }

    if (const auto& name = control->GetDisplayName(); name.isNotEmpty())
    {
        g.setColour (juce::Colour (0xFFFFFFFF));
        g.setFont (13.0f);
        g.drawText (name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
juce::Component* MPETableModel::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    auto* mpe = manager();
    MPEControlMapping row;

    // The table may ask for rows past the last one. As the table hands over the old component,
    // each path here must either return it or delete it.
    if (mpe == nullptr || rowNumber >= mpe->GetNumRows() || ! mpe->GetRow (rowNumber, row))
    {
        delete existing;
        return nullptr;
    }

    switch (columnId)
    {
        case paramColumn:   return comboCell (row, existing);
        case absColumn:     return toggleCell (row, existing, "mode", row.relativeMode == 1);
        case bipolarColumn:
            // A row with relativeMode 1 has no polarity switch, so its cell stays empty.
            if (row.relativeMode == 1)
            {
                delete existing;
                return nullptr;
            }

            return toggleCell (row, existing, "polarity", row.polarity == 1);

        case rangeColumn:   return knobCell (row, existing);
        case curveColumn:   return curveCell (row, existing);
        default:
            delete existing;
            return nullptr;
    }
}

juce::Component* MPETableModel::comboCell (const MPEControlMapping& row, juce::Component* existing)
{
    using namespace MPETableCells;
    auto* combo = contentOf<MyComboBox> (existing);

    if (combo == nullptr)
    {
        delete existing;
        auto made = std::make_unique<MyComboBox> ("param", core.GetGuiRoot(), 1);
        made->setBounds (0, 0, 40, 16);
        made->addListener (this);

        // Item ids start at 1 because a combo box uses 0 for "nothing selected"; paramType 0 to 2
        // thus becomes id 1 to 3.
        for (int i = 0; i < 3; ++i)
            made->addItem (MPEMappingService::GetDimensionName (i, true), i + 1);

        combo = made.get();
        existing = new CellContainer (std::move (made), true, 20);
    }

    // Set on each refresh, not just on creation, because a reused cell may now show another row.
    // The listener callbacks find the row by this name.
    combo->getProperties().set (nameProperty, row.mpeControlName);
    combo->setSelectedId (row.paramType + 1, juce::dontSendNotification);
    return existing;
}

juce::Component* MPETableModel::toggleCell (const MPEControlMapping& row, juce::Component* existing, const char* type, bool on)
{
    using namespace MPETableCells;
    auto* toggle = contentOf<juce::ToggleButton> (existing);

    // Two columns hold toggles, so the kind of widget is not enough: the stored type must match
    // too, as buttonClicked uses it to choose the field.
    if (toggle == nullptr || toggle->getProperties()[typeProperty].toString() != type)
    {
        delete existing;
        auto made = std::make_unique<juce::ToggleButton>();
        made->setBounds (0, 0, 20, 16);
        made->addListener (this);
        made->getProperties().set (typeProperty, type);
        toggle = made.get();
        existing = new CellContainer (std::move (made), false, 40);
        existing->setBounds (0, 0, 40, rowHeight);
    }

    toggle->getProperties().set (nameProperty, row.mpeControlName);
    toggle->setToggleState (on, juce::dontSendNotification);
    return existing;
}

juce::Component* MPETableModel::knobCell (const MPEControlMapping& row, juce::Component* existing)
{
    using namespace MPETableCells;
    const bool absolute = row.relativeMode == 1;
    // With relativeMode 1 the row is set by two knobs, Min and Max, otherwise by a single Amount.
    // Switching the mode changes the number wanted, which makes the next refresh rebuild the cell.
    const int wanted = absolute ? 2 : 1;
    auto* knobs = dynamic_cast<MPEKnobContainer*> (existing);

    if (knobs == nullptr || knobs->GetNumKnobs() != wanted)
    {
        delete existing;
        knobs = new MPEKnobContainer (&core, this, wanted);

        for (int i = 0; i < wanted; ++i)
        {
            auto* knob = knobs->GetKnob (i);

            if (absolute)
            {
                knob->SetName (i == 0 ? "Min" : "Max");
                knob->SetRange (0.0, 1.0, 0.5, false, 0);
                knob->SetDefaultValue (0.5);
            }
            else
            {
                knob->SetName ("Amount");
                knob->SetRange (-1.0, 1.0, 0.0, true, 0);
                knob->SetDefaultValue (0.0);
            }
        }
    }

    // Shown without notification: a rebuilt cell writes nothing back.
    for (int i = 0; i < knobs->GetNumKnobs(); ++i)
    {
        auto* knob = knobs->GetKnob (i);
        // fieldOf returns a writable reference, so it gets a copy of the const row.
        auto copy = row;
        knob->setValue (fieldOf (copy, *knob), juce::dontSendNotification);
        knob->getProperties().set (nameProperty, row.mpeControlName);
    }

    return knobs;
}

juce::Component* MPETableModel::curveCell (const MPEControlMapping& row, juce::Component* existing)
{
    using namespace MPETableCells;
    auto* curve = contentOf<MyCurveControl> (existing);

    if (curve == nullptr)
    {
        delete existing;
        auto made = std::make_unique<MyCurveControl> (&core);
        made->SetLevels (0.0f, 0.5f, 1.0f);
        made->setBounds (0, 0, 41, 29);
        made->SetBackgroundColour (juce::Colour (0xFF24232F), 5);
        made->SetBorderColour (juce::Colour (0xFF373743), 5);
        made->SetCurveColour (juce::Colour (0xFFFFFFFF), 5);
        made->SetCurveColour (juce::Colour (0xFFFF0000), 0);
        made->SetGuideColour (juce::Colour (0xFFC747B2), 5);
        made->SetLineThickness (1.0f);
        made->addChangeListener (this);
        curve = made.get();
        existing = new CellContainer (std::move (made), false, 40);
        existing->setBounds (0, 0, 40, rowHeight);
    }

    curve->getProperties().set (nameProperty, row.mpeControlName);
    // Reverse of curveOfValue: a curve of 0.5 is shown as 0.75.
    curve->SetCurveAmount ((row.curve + 1.0f) * 0.5f);
    return existing;
}

//==============================================================================
ZTComponent* MPETableModel::findRow (const juce::Component& widget, MPEControlMapping& row) const
{
    // Gives the control and a copy of its row, or null when the manager, container, control or
    // assignment is gone, as can happen while a widget still exists. A result other than null also
    // means there is a manager, which is why the callers use manager() without a test.
    auto* mpe = manager();
    auto* container = core.GetContainer();

    if (mpe == nullptr || container == nullptr)
        return nullptr;

    auto* control = container->FindComponentByName (widget.getProperties()[MPETableCells::nameProperty].toString());

    if (control == nullptr || control->GetMPEAssignment() == nullptr || ! mpe->GetMappingForControl (control, row))
        return nullptr;

    return control;
}

// The reference points into `row` and lives no longer than it. The names are those knobCell gives
// the knobs, so renaming one there must be matched here, or its value lands in the amount.
double& MPETableModel::fieldOf (MPEControlMapping& row, const juce::Slider& knob)
{
    if (knob.getName() == "Min")
        return row.minimum;

    if (knob.getName() == "Max")
        return row.maximum;

    return row.amount;
}

void MPETableModel::comboBoxChanged (juce::ComboBox* box)
{
    MPEControlMapping row;
    auto* control = findRow (*box, row);

    // Choosing the current entry again would only add an undo step that changes nothing.
    if (control == nullptr || box->getSelectedId() - 1 == row.paramType)
        return;

    row.paramType = box->getSelectedId() - 1;
    manager()->SetMapping (control, row, true);
}

void MPETableModel::buttonClicked (juce::Button* button)
{
    MPEControlMapping row;
    auto* control = findRow (*button, row);

    if (control == nullptr)
        return;

    const int on = button->getToggleState() ? 1 : 0;
    (button->getProperties()[MPETableCells::typeProperty].toString() == "mode" ? row.relativeMode : row.polarity) = on;
    manager()->SetMapping (control, row, true);
}

void MPETableModel::sliderDragStarted (juce::Slider* slider)
{
    MPEControlMapping row;

    // Kept for sliderDragEnded, which needs the row as it was before the first move.
    if (findRow (*slider, row) != nullptr)
        dragStartRow = row;
}

void MPETableModel::sliderValueChanged (juce::Slider* slider)
{
    MPEControlMapping row;
    auto* control = findRow (*slider, row);

    if (control == nullptr)
        return;

    fieldOf (row, *slider) = slider->getValue();
    // Each move is heard at once but leaves no undo step; sliderDragEnded records the whole drag.
    manager()->SetMapping (control, row, false);
}

void MPETableModel::sliderDragEnded (juce::Slider* slider)
{
    MPEControlMapping row;
    auto* control = findRow (*slider, row);

    if (control == nullptr)
        return;

    fieldOf (row, *slider) = slider->getValue();

    // The drag wrote its steps without undo: one step from where it started spans all of it.
    if (! row.HasSameSettings (dragStartRow))
    {
        // For an Amount dragged from 0.2 to 0.6, the row first goes back to 0.2 silently and is
        // then set to 0.6 with undo, so one undo returns to 0.2 and not to the last position
        // passed on the way.
        manager()->SetMapping (control, dragStartRow, false);
        manager()->SetMapping (control, row, true);
    }
}

void MPETableModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* curve = dynamic_cast<MyCurveControl*> (source);
    MPEControlMapping row;
    auto* control = curve != nullptr ? findRow (*curve, row) : nullptr;

    if (control == nullptr)
        return;

    const float newCurve = MPETableCells::curveOfValue (curve->GetValue());

    // While the button is down each change is written without undo, like the steps of a knob drag.
    if (curve->GetMouseState() == ZTCurveControl::mousePressed)
    {
        // emplace keeps an existing entry, so only the first change of a drag stores the curve it
        // started from. This must come before row.curve is overwritten.
        curveDragStarts.emplace (source, row.curve);
        row.curve = newCurve;
        manager()->SetMapping (control, row, false);
        return;
    }

    // A drag ends, or the menu or a typed value changed it: one step from the curve before.
    float before = row.curve;

    if (auto started = curveDragStarts.find (source); started != curveDragStarts.end())
    {
        before = started->second;
        // Removed so that the next drag stores its own start.
        curveDragStarts.erase (started);
    }

    // Both values are compared: a drag that ends where it began may still find the row at the last
    // position written, and that has to be set back.
    if (before == newCurve && row.curve == newCurve)
        return;

    // The same two writes as in sliderDragEnded, first back to the start and then to the new curve
    // with undo.
    row.curve = before;
    manager()->SetMapping (control, row, false);
    row.curve = newCurve;
    manager()->SetMapping (control, row, true);
}

//==============================================================================
void MPETableModel::cellClicked (int rowNumber, int, const juce::MouseEvent& e)
{
    auto* mpe = manager();
    MPEControlMapping row;

    if (mpe == nullptr || ! mpe->GetRow (rowNumber, row))
        return;

    if (IsPopupMenuClick (e))
    {
        ShowRowMenu (e.getScreenPosition(), rowNumber);
        return;
    }

    // The control blinks, so the user sees which one the row drives.
    if (auto* control = row.control.get())
    {
        if (auto* owner = control->GetOwner())
        {
            // The alpha has to drop first, because fadeIn does nothing to a component that is
            // already fully visible.
            owner->setAlpha (0.0f);
            juce::Desktop::getInstance().getAnimator().fadeIn (owner, 250);
        }
    }
}

void MPETableModel::ShowRowMenu (juce::Point<int> screenPoint, int rowNumber)
{
    auto* mpe = manager();
    MPEControlMapping row;

    if (mpe == nullptr || ! mpe->GetRow (rowNumber, row))
        return;

    juce::PopupMenu menu;
    menu.addItem (removeItem, TRANS ("Remove"));
    menu.addSeparator();
    menu.addItem (removeAllItem, TRANS ("Remove All"));

    auto* gui = core.GetGuiManager();
    // Both corners are the clicked point, so the menu opens from an empty rectangle there.
    const juce::Rectangle<int> at (screenPoint, screenPoint);
    ModalMenuRunner ownRunner;
    // The cast gives both branches the type MenuRunner&. Without a GUI manager the local runner
    // shows the menu, and it lives until Show returns.
    const int chosen = (gui != nullptr ? gui->GetMenuRunner() : static_cast<MenuRunner&> (ownRunner)).Show (menu, at);

    if (chosen == removeItem)
    {
        // A row whose control was deleted cannot be found through it, so it is removed by its
        // index and without an undo step.
        if (auto* control = row.control.get())
            mpe->RemoveMapping (control, true);
        else
            mpe->RemoveRow (rowNumber, false);
    }
    else if (chosen == removeAllItem)
    {
        mpe->ClearAll (true);
    }
}

void MPETableModel::sortOrderChanged (int columnId, bool forwards)
{
    if (auto* mpe = manager())
        mpe->SortRows (columnId, forwards);
}

//==============================================================================
void MPETableModel::timerCallback()
{
    auto* mpe = manager();
    const int count = mpe != nullptr ? mpe->GetNumRows() : 0;
    // Levels belong to row positions, not to controls. After a sort they may be those of other
    // rows until the loop below has read them again.
    meterLevels.resize (count);

    for (int i = 0; i < count; ++i)
    {
        MPEControlMapping row;

        // The count was taken before the loop, so a row that is no longer there ends it.
        if (! mpe->GetRow (i, row))
            break;

        double v = 0.0;

        // A row without a live control, descriptor or callbacks counts as level 0, so its old bar
        // disappears.
        if (auto* control = row.control.get())
            if (auto* d = control->GetDescriptor(); d != nullptr && d->callbacks != nullptr)
                v = d->callbacks->GetMPELevel (*d);

        // The level comes from the module: what is no number shows no bar, and a bar stays in its cell.
        v = std::isfinite (v) ? juce::jlimit (-1.0, 1.0, v) : 0.0;
        // Levels are whole pixels, cut towards zero: 0.5 gives 17 of 35 for a unipolar row and 8
        // of 17 for a bipolar one, which has only half the cell on each side.
        const int level = (int) (v * (row.polarity == 1 ? 17.0 : 35.0));

        // Repainting only on a change of at least one pixel keeps 50 ticks a second cheap while
        // the levels rest.
        if (level != meterLevels[i])
        {
            meterLevels.set (i, level);

            if (listBox != nullptr)
                listBox->repaint (listBox->getRowPosition (i, true));
        }
    }
}
