/*
 * Shows the mappings as a table, turns edits in its cells into changed mappings, and paints the
 * learn highlights over the controls. Rows are read from tableRows, and the cell builders put the
 * name of the mapped control in a property of their widget. When the widget reports a change, its
 * callback uses that name to find the mapping again, so an edit does not depend on the row's
 * position. Edits run under the same lock as MIDI and key processing, because they share the
 * mapping list. They are recorded for undo, and TriggerUpdate then asks for the refresh.
 */
#include "framework/modular/midi/ControlMappingManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/CellContainer.h"
#include "framework/modular/midi/ControllerMappingUndo.h"
#include "framework/modular/midi/MyComboBox.h"
#include "framework/widgets/ControlKnobContainer.h"
#include "framework/widgets/MyCurveControl.h"
#include "services/SharedHelpers.h"

#include <algorithm>
#include <cmath>

namespace ControlMappingTableCells
{
static const juce::Identifier nameProperty ("name");
static const juce::Identifier controlNameProperty ("controlname");
static const juce::Identifier typeProperty ("type");
// Stored under typeProperty so that comboBoxChanged can tell the two combos of a row apart. A box
// without the property reads as 0 and matches neither.
static constexpr int typeComboKind = 2, valueComboKind = 3;
static constexpr int meterHeight = 35;

// Gives null for a missing cell, another kind of cell or other content. The cell builders take
// null as the sign to make a new widget.
template <typename Widget>
static Widget* contentOf (juce::Component* cell)
{
    auto* container = dynamic_cast<CellContainer*> (cell);
    return container != nullptr ? dynamic_cast<Widget*> (container->GetContent()) : nullptr;
}

static std::unique_ptr<MyComboBox> makeCombo (juce::Component* popupParent, int popupColumns, juce::ComboBox::Listener* listener)
{
    auto combo = std::make_unique<MyComboBox> ("type", popupParent, popupColumns);
    combo->setBounds (0, 0, 40, 16);
    // The listener is attached before a selection is made, so the cell builders select with
    // dontSendNotification; otherwise filling a cell would count as an edit.
    combo->addListener (listener);
    return combo;
}

// Builds a complete MIDI machine control message. The command sits at index 4, where storedValueId
// reads it back.
static juce::MidiMessage makeMMC (int command)
{
    const juce::uint8 bytes[] = { 0xF0, 0x7F, 0x00, 0x06, (juce::uint8) command, 0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

/** The Value combo's selected id for a mapping's stored source; 0 for none. */
static int storedValueId (const DrovixMapping& m, int kind)
{
    // Ids are the stored value plus one, because a JUCE combo box keeps id 0 for no selection:
    // note 60 has id 61. comboBoxChanged takes the one off again.
    const auto* message = m.GetMidiMessage();

    switch (kind)
    {
        case ControlMappingManager::noteKind:  return message != nullptr ? message->getNoteNumber() + 1 : 0;
        case ControlMappingManager::ccKind:    return message != nullptr ? message->getControllerNumber() + 1 : 0;
        case ControlMappingManager::mmcKind:   return message != nullptr && message->getRawDataSize() > 4 ? message->getRawData()[4] + 1 : 0;
        case ControlMappingManager::keyKind:   return m.GetKeycode() + 1;
        default:                               return 0;
    }
}

static int popupColumnsFor (int kind)
{
    return kind == ControlMappingManager::mmcKind ? 1 : kind == ControlMappingManager::noteKind ? 11 : 7;
}

// Item ids must follow the same value plus one rule as storedValueId. Clearing also drops the
// selection, so the caller has to select again afterwards.
static void fillValueItems (juce::ComboBox& box, int kind)
{
    box.clear (juce::dontSendNotification);

    if (kind == ControlMappingManager::noteKind)
    {
        for (int n = 0; n < 128; ++n)
            box.addItem (juce::MidiMessage::getMidiNoteName (n, true, true, 4), n + 1);
    }
    else if (kind == ControlMappingManager::ccKind)
    {
        for (int n = 0; n < 128; ++n)
        {
            juce::String text (n);

            // JUCE gives null for a controller number without a name; such an item shows the
            // number alone.
            if (const char* name = juce::MidiMessage::getControllerName (n))
                text << " (" << name << ")";

            box.addItem (text, n + 1);
        }
    }
    else if (kind == ControlMappingManager::mmcKind)
    {
        // Commands without a name are left out, but the others keep their own id, so command 2 has
        // id 3 whatever was skipped before it.
        for (int command = 1; command <= 9; ++command)
            if (const auto name = DrovixMapping::GetMMCCommandName (command); name.isNotEmpty())
                box.addItem (name, command + 1);
    }
    else if (kind == ControlMappingManager::keyKind)
    {
        // The key code is the character itself: 'A' is 65 and gets id 66.
        for (int key = 'A'; key <= 'Z'; ++key)
            box.addItem (juce::KeyPress (key).getTextDescription(), key + 1);

        for (int key = '0'; key <= '9'; ++key)
            box.addItem (juce::KeyPress (key).getTextDescription(), key + 1);
    }
}

// Inverse of the scaling in curveCell: an editor value of 0.75 gives curve 0.5, and 0.5 gives 0, a
// straight line. The limit keeps the result within -1 to 1.
static float curveOfEditorValue (double v)
{
    return (float) juce::jlimit (-1.0, 1.0, 2.0 * v - 1.0);
}
} // namespace ControlMappingTableCells

//==============================================================================
int ControlMappingManager::GetSourceKindIndex (const DrovixMapping& mapping)
{
    // Tested first, since a key mapping is recognised by its type and needs no MIDI message.
    if (mapping.GetType() == MappingData::keyboard)
        return keyKind;

    const auto* message = mapping.GetMidiMessage();

    // From here on the message can be used without a null test.
    if (mapping.GetType() != MappingData::midi || message == nullptr)
        return unsetKind;

    if (message->isNoteOnOrOff())
        return noteKind;

    if (message->isController())
        return ccKind;

    if (DrovixMapping::IsMachineControl (*message))
        return mmcKind;

    if (message->isChannelPressure())
        return pressureKind;

    return unsetKind;
}

juce::String ControlMappingManager::GetSourceKindName (int kind)
{
    static const char* const names[] = { "Unset", "Note", "CC", "MMC", "Pressure", "Key" };
    // Kinds count from 1, so kind 2 reads names[1], "Note". Zero, negative numbers and anything
    // above 6 fall back to "Unset".
    return juce::isPositiveAndBelow (kind - 1, 6) ? names[kind - 1] : names[0];
}

int ControlMappingManager::getNumRows()
{
    return tableRows.size();
}

void ControlMappingManager::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    // A row without a mapping is painted like a global one.
    bool global = true;

    if (auto* m = tableRows[row])
        global = m->GetData().isGlobal;

    g.setColour (juce::Colour (global ? 0xFF5A5A5Au : 0xFF7E7389u));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (selected ? 0xFFA188B9u : 0xFF555555u));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

// Paints the name column alone; the other columns are filled by the widgets from
// refreshComponentForCell.
void ControlMappingManager::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (column != nameColumn)
        return;

    juce::String name;

    if (auto* m = tableRows[row])
        name = m->GetControlDisplayName();

    // meterLevels is resized by the timer, so it can be shorter than the row list for a while and
    // needs its own range test.
    if (juce::isPositiveAndBelow (row, meterLevels.size()))
    {
        const int level = meterLevels[row];
        g.setColour (juce::Colour (0xFFFF69B4u));
        // The bar grows up from the bottom edge: in a cell 36 high, level 20 starts at y 15 and is
        // 21 high. The grey square drawn next covers the lowest two pixels, so levels 0 and 1 show
        // no pink.
        g.fillRect (0, height - 1 - level, 2, level + 1);
        g.setColour (juce::Colour (0xFF555555u));
        g.fillRect (0, height - 2, 2, 2);
    }

    if (name.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (13.0f);
        g.drawText (name, 4, 0, width - 6, height, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
juce::Component* ControlMappingManager::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    auto* m = tableRows[row];

    if (m == nullptr)
    {
        // JUCE hands over ownership of the existing component. It must be returned or deleted on
        // every path, and the cell builders do the same when they cannot reuse it.
        delete existing;
        return nullptr;
    }

    const int kind = GetSourceKindIndex (*m);
    // Machine control and unset mappings get no range knobs, and the curve is limited to the two
    // kinds with a continuous value.
    const bool hasKnobs = kind == noteKind || kind == ccKind || kind == pressureKind || kind == keyKind;
    const bool hasCurve = kind == ccKind || kind == pressureKind;

    switch (column)
    {
        case typeColumn:    return typeCell (*m, existing);
        // The breaks lead to the shared delete below, which removes a widget left over from a kind
        // that had one. Pressure has no number to choose, so its value cell stays empty.
        case valueColumn:   if (kind != pressureKind) return valueCell (*m, existing); break;
        case presetColumn:  return presetCell (*m, existing);
        case minColumn:
        case maxColumn:     if (hasKnobs) return knobCell (*m, column, existing); break;
        case curveColumn:   if (hasCurve) return curveCell (*m, existing); break;
        default:            break;
    }

    delete existing;
    return nullptr;
}

juce::Component* ControlMappingManager::typeCell (const DrovixMapping& m, juce::Component* existing)
{
    using namespace ControlMappingTableCells;
    auto* combo = contentOf<MyComboBox> (existing);

    // The Type and Value cells both hold a MyComboBox, so the class alone does not prove that the
    // box can be reused.
    if (combo == nullptr || (int) combo->getProperties()[typeProperty] != typeComboKind)
    {
        delete existing;
        auto made = makeCombo (core.GetGuiRoot(), 1, this);
        made->getProperties().set ("transparent", "on");

        // The kind itself is the item id. Unset is not offered; such a mapping shows no selection,
        // which is id 0.
        for (int kind = noteKind; kind <= keyKind; ++kind)
            made->addItem (GetSourceKindName (kind), kind);

        combo = made.get();
        existing = new CellContainer (std::move (made), true, 20);
    }

    // Written on every refresh, as a reused box may now stand for another mapping.
    combo->getProperties().set (nameProperty, m.GetData().target.controlName);
    combo->getProperties().set (typeProperty, typeComboKind);

    if (const int kind = GetSourceKindIndex (m); combo->getSelectedId() != kind)
        combo->setSelectedId (kind == unsetKind ? 0 : kind, juce::dontSendNotification);

    return existing;
}

juce::Component* ControlMappingManager::valueCell (const DrovixMapping& m, juce::Component* existing)
{
    using namespace ControlMappingTableCells;
    const int kind = GetSourceKindIndex (m);
    auto* combo = contentOf<MyComboBox> (existing);

    // The popup's column count is fixed when the box is made, so a box of another kind is remade.
    if (combo == nullptr || (int) combo->getProperties()[typeProperty] != valueComboKind
        || (int) combo->getProperties()["kind"] != kind)
    {
        delete existing;
        auto made = makeCombo (core.GetGuiRoot(), popupColumnsFor (kind), this);
        made->getProperties().set ("kind", kind);
        combo = made.get();
        existing = new CellContainer (std::move (made), true, 20);
    }

    combo->getProperties().set (nameProperty, m.GetData().target.controlName);
    combo->getProperties().set (typeProperty, valueComboKind);
    // Refilling clears the selection, so the stored value is selected after it.
    fillValueItems (*combo, kind);

    if (const int selected = storedValueId (m, kind); combo->getSelectedId() != selected)
        combo->setSelectedId (selected, juce::dontSendNotification);

    return existing;
}

juce::Component* ControlMappingManager::presetCell (const DrovixMapping& m, juce::Component* existing)
{
    using namespace ControlMappingTableCells;
    auto* toggle = contentOf<juce::ToggleButton> (existing);

    if (toggle == nullptr)
    {
        delete existing;
        auto made = std::make_unique<juce::ToggleButton>();
        made->getProperties().set ("style", "custom_checkbox_slider");
        made->setBounds (0, 0, 31, 17);
        made->addListener (this);
        toggle = made.get();
        existing = new CellContainer (std::move (made), false, 40);
        existing->setSize (40, 36);
    }

    toggle->getProperties().set (nameProperty, m.GetData().target.controlName);
    // The box shows the opposite of isGlobal: ticked means the mapping is not global.
    // buttonClicked turns it round again.
    toggle->setToggleState (! m.GetData().isGlobal, juce::dontSendNotification);
    return existing;
}

juce::Component* ControlMappingManager::knobCell (const DrovixMapping& m, int column, juce::Component* existing)
{
    using namespace ControlMappingTableCells;
    auto* cell = dynamic_cast<ControlKnobContainer*> (existing);

    if (cell == nullptr)
    {
        delete existing;
        cell = new ControlKnobContainer (&core);
        // Added when the cell is made, not on reuse, so the listener is attached once.
        cell->GetKnob().addListener (this);
    }

    auto& knob = cell->GetKnob();
    const bool isMax = column == maxColumn;
    // The slider callbacks read this name to decide which end of the range to change, so it has to
    // be set again when a cell is reused.
    knob.setName (isMax ? "max" : "min");
    knob.setVisible (true);
    knob.getProperties().set (controlNameProperty, m.GetData().target.controlName);
    // Silent, or showing the stored value would come back through sliderValueChanged as an edit.
    knob.setValue (isMax ? m.GetData().target.controller_max : m.GetData().target.controller_min, juce::dontSendNotification);
    return cell;
}

juce::Component* ControlMappingManager::curveCell (const DrovixMapping& m, juce::Component* existing)
{
    using namespace ControlMappingTableCells;
    auto* curve = contentOf<MyCurveControl> (existing);

    if (curve == nullptr)
    {
        delete existing;
        auto made = std::make_unique<MyCurveControl> (&core);
        made->SetLevels (0.0f, 0.5f, 1.0f);
        made->setBounds (0, 0, 41, 29);
        made->SetLineThickness (1.0f);
        made->SetBackgroundColour (juce::Colour (0xFF24232Fu), 5);
        made->SetBorderColour (juce::Colour (0xFF373743u), 5);
        made->SetCurveColour (juce::Colour (0xFFFF0000u), 0);
        made->SetCurveColour (juce::Colours::white, 1);
        made->SetCurveColour (juce::Colours::white, 2);
        made->SetCurveColour (juce::Colours::white, 3);
        made->SetGuideColour (juce::Colour (0xFFC747B2u), 5);
        made->addChangeListener (this);
        curve = made.get();
        existing = new CellContainer (std::move (made), false, 40);
        existing->setSize (40, 36);
    }

    curve->getProperties().set (nameProperty, m.GetData().target.controlName);
    // Maps the curve's -1..1 to the editor's 0..1: curve 0 sits at 0.5 and curve 0.5 at 0.75.
    // curveOfEditorValue reverses this.
    curve->SetCurveAmount (((float) m.GetData().target.curve + 1.0f) * 0.5f);
    return existing;
}

//==============================================================================
ZTComponent* ControlMappingManager::findEdited (const juce::Component& widget, const juce::Identifier& property, int& index)
{
    // Goes from the widget's stored name to the control, and from the control's id to the mapping.
    // If any step fails, index is -1 and the result is null. The caller must hold the lock for as
    // long as it uses index, since another thread can change the list.
    auto* container = core.GetContainer();
    auto* control = container != nullptr ? container->FindComponentByName (widget.getProperties()[property].toString()) : nullptr;
    index = control != nullptr ? FindMappingIndexByControlId (control->GetId()) : -1;
    return index >= 0 ? control : nullptr;
}

void ControlMappingManager::beginTransaction (const juce::String& name)
{
    // Without a GUI manager the undo manager is not touched and no transaction is opened.
    if (core.GetGuiManager() != nullptr)
        core.GetUndoManager()->beginNewTransaction (name);
}

// Swaps in an edited copy and takes ownership of it. The undo record has to be made before the
// set, which deletes the old mapping; pointers to that mapping are invalid afterwards.
void ControlMappingManager::replaceMapping (int index, std::unique_ptr<DrovixMapping> copy, ZTComponent& control)
{
    // Forgets the last controller value, so the first one of 64 or more counts as a crossing and
    // flips a toggle.
    copy->lastCCValue = -1;
    recordUndo (new ControllerMappingUndo (&core, mappings.getUnchecked (index)->GetData(), copy->GetData()));
    mappings.set (index, copy.release(), true);
    control.RepaintThreadSafe ({}, false);
}

void ControlMappingManager::comboBoxChanged (juce::ComboBox* box)
{
    using namespace ControlMappingTableCells;
    const int comboKind = box->getProperties()[typeProperty];
    const int selected = box->getSelectedId();

    const juce::ScopedLock sl (lock);
    int index = -1;
    auto* control = findEdited (*box, nameProperty, index);

    if (control == nullptr)
        return;

    auto* mapping = mappings.getUnchecked (index);
    // The edit is made on a copy, so the listed mapping keeps its old data until replaceMapping
    // has recorded it.
    auto copy = std::make_unique<DrovixMapping> (*mapping);

    if (comboKind == typeComboKind)
    {
        // Choosing the present type again must not reset the source to its default or add an undo
        // step.
        if (selected == GetSourceKindIndex (*mapping))
            return;

        // Drops the old source first, so a mapping that becomes a key mapping keeps no MIDI
        // message.
        copy->SetMidiMessage (nullptr);
        copy->SetType (MappingData::midi);

        switch (selected)
        {
            // A new type starts from a default source: note 48, controller 48, command 2 or the
            // key A. The Value combo then picks the exact one.
            case noteKind:      copy->GetData().midiMessage = juce::MidiMessage (0x90, 0x30, 0x64); break;
            case ccKind:        copy->GetData().midiMessage = juce::MidiMessage (0xB0, 0x30, 0x64); break;
            case mmcKind:       copy->GetData().midiMessage = makeMMC (2); break;
            case pressureKind:  copy->GetData().midiMessage = juce::MidiMessage (0xD0, 0x64); break;
            case keyKind:       copy->SetType (MappingData::keyboard); copy->SetKeycode ('A'); break;
            default:            copy->SetType (MappingData::none); break;
        }

        beginTransaction (TRANS ("Mapped MIDI Control Type Changed"));
        replaceMapping (index, std::move (copy), *control);
        TriggerUpdate();
        return;
    }

    if (comboKind != valueComboKind)
        return;

    // Takes off the one that fillValueItems added: id 61 is note 60.
    const int v = selected - 1;

    switch (GetSourceKindIndex (*mapping))
    {
        // The mask keeps the number within the seven bits of a MIDI data byte.
        case noteKind:      copy->GetData().midiMessage = juce::MidiMessage (0x90, v & 0x7F, 0x64); break;
        case ccKind:        copy->GetData().midiMessage = juce::MidiMessage (0xB0, v & 0x7F, 0x64); break;
        case mmcKind:       copy->GetData().midiMessage = makeMMC (v & 0x7F); break;
        case pressureKind:  copy->GetData().midiMessage = juce::MidiMessage (0xD0, 0x64); break;
        case keyKind:       copy->SetKeycode (v); break;
        default:            return;
    }

    beginTransaction (TRANS ("Mapped MIDI Control Changed"));
    replaceMapping (index, std::move (copy), *control);
    TriggerUpdate();

    if (! ZTComponent::IsStandalone())
        SaveControllersFile (false);
}

void ControlMappingManager::sliderValueChanged (juce::Slider* slider)
{
    // Knob moves are ignored while learning is on.
    if (IsLearning())
        return;

    const juce::ScopedLock sl (lock);
    int index = -1;

    if (findEdited (*slider, ControlMappingTableCells::controlNameProperty, index) == nullptr)
        return;

    // Written straight to the mapping, so the next message already uses the new range during a
    // drag. No undo step is made here; sliderDragEnded records the whole drag as one.
    auto& target = mappings.getUnchecked (index)->GetData().target;
    (slider->getName() == "max" ? target.controller_max : target.controller_min) = slider->getValue();
}

void ControlMappingManager::sliderDragEnded (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);

    if (knob == nullptr || IsLearning())
        return;

    const juce::ScopedLock sl (lock);
    int index = -1;
    auto* control = findEdited (*slider, ControlMappingTableCells::controlNameProperty, index);

    if (control == nullptr)
        return;

    const bool isMax = slider->getName() == "max";
    // The mapping already holds the dragged value by now, so the old record is rebuilt from the
    // drag's start. Dragging the maximum from 1.0 to 0.6 gives an old record with 1.0 and a new
    // one with 0.6.
    auto oldRecord = mappings.getUnchecked (index)->GetData();
    auto newRecord = oldRecord;
    (isMax ? oldRecord.target.controller_max : oldRecord.target.controller_min) = knob->GetValueAtDragStart();
    (isMax ? newRecord.target.controller_max : newRecord.target.controller_min) = knob->getValue();

    // A press without a move, or a drag back to the start, leaves no undo step.
    if (oldRecord == newRecord)
        return;

    beginTransaction (TRANS ("Mapped MIDI Control Changed"));
    recordUndo (new ControllerMappingUndo (&core, oldRecord, newRecord));
    TriggerUpdate();
}

void ControlMappingManager::buttonClicked (juce::Button* button)
{
    {
        const juce::ScopedLock sl (lock);
        int index = -1;
        auto* control = findEdited (*button, ControlMappingTableCells::nameProperty, index);

        if (control == nullptr)
            return;

        auto& data = mappings.getUnchecked (index)->GetData();
        // A copy, because data is a reference and changes on the next line.
        const auto oldRecord = data;
        data.isGlobal = ! button->getToggleState();

        beginTransaction (TRANS ("Mapped MIDI Control Changed"));
        recordUndo (new ControllerMappingUndo (&core, oldRecord, data));
        control->RepaintThreadSafe ({}, false);
    }

    // Called after the lock has been released.
    TriggerUpdate();
}

void ControlMappingManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    using namespace ControlMappingTableCells;
    auto* curve = dynamic_cast<MyCurveControl*> (source);

    if (curve == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        int index = -1;

        if (findEdited (*curve, nameProperty, index) == nullptr)
            return;

        auto& data = mappings.getUnchecked (index)->GetData();
        // Read under the lock but applied below in two ways: live while the mouse is down, and
        // with an undo step otherwise.
        const float newCurve = curveOfEditorValue (curve->GetValue());

        if (curve->GetMouseState() == ZTCurveControl::mousePressed)
        {
            // The first change of a press remembers where it started; its release records one step.
            curvePresses.emplace (source, (float) data.target.curve);
            data.target.curve = newCurve;
            return;
        }

        // Serves when no press was remembered: the stored curve is then still the one before this
        // change.
        float before = (float) data.target.curve;

        if (auto pressed = curvePresses.find (source); pressed != curvePresses.end())
        {
            before = pressed->second;
            curvePresses.erase (pressed);
        }

        data.target.curve = newCurve;
        // Both records come from the same data and differ in the curve alone. A press at 0 that
        // passes 0.3 and is released at 0.5 becomes one step from 0 to 0.5.
        auto oldRecord = data;
        oldRecord.target.curve = before;

        beginTransaction (TRANS ("Mapped MIDI Control Changed"));
        recordUndo (new ControllerMappingUndo (&core, oldRecord, data));
    }

    TriggerUpdate();

    if (! ZTComponent::IsStandalone())
        SaveControllersFile (false);
}

//==============================================================================
void ControlMappingManager::cellClicked (int row, int, const juce::MouseEvent& e)
{
    ZTComponent* control = nullptr;

    // The row may have no mapping, or its mapping no control; either way the click does nothing.
    if (auto* m = tableRows[row])
        control = m->GetControl();

    if (control == nullptr)
        return;

    if (IsPopupMenuClick (e))
    {
        control->ShowControlMenu (e.getScreenPosition(), false);
        return;
    }

    // The mapped control blinks, so the user sees which one the row drives.
    if (auto* owner = control->GetOwner(); owner != nullptr && owner->isVisible())
    {
        // Hidden at once and then faded back in over 250 ms. An owner that is not visible is left
        // alone, as the fade would show it.
        owner->setAlpha (0.0f);
        juce::Desktop::getInstance().getAnimator().fadeIn (owner, 250);
    }
}

// Gives the text that CompareMappings sorts by. Columns without text give an empty string.
juce::String ControlMappingManager::GetCellText (const DrovixMapping& mapping, int column)
{
    switch (column)
    {
        case nameColumn:   return mapping.GetControlDisplayName();
        case typeColumn:   return mapping.GetSourceName();
        case valueColumn:  return mapping.GetSourceDetail (false);
        default:           return {};
    }
}

// Negative puts a first. With sortForwards, text, minimum and maximum run from high to low,
// because b is compared with a: minimums 0.2 and 0.8 give 1, so 0.8 comes first. Curves run from
// low to high, and mappings that are not global come before global ones.
int ControlMappingManager::CompareMappings (const DrovixMapping& a, const DrovixMapping& b) const
{
    const auto& ta = a.GetData().target;
    const auto& tb = b.GetData().target;
    const auto order = [] (auto first, auto second) { return first < second ? -1 : (second < first ? 1 : 0); };
    int result = 0;

    switch (sortColumn)
    {
        case minColumn:     result = order (tb.controller_min, ta.controller_min); break;
        case maxColumn:     result = order (tb.controller_max, ta.controller_max); break;
        case curveColumn:   result = order (ta.curve, tb.curve); break;
        case presetColumn:  result = order (! a.GetData().isGlobal ? 0 : 1, ! b.GetData().isGlobal ? 0 : 1); break;
        default:            result = GetCellText (b, sortColumn).compareIgnoreCase (GetCellText (a, sortColumn)); break;
    }

    return sortForwards ? result : -result;
}

void ControlMappingManager::sortOrderChanged (int column, bool forwards)
{
    {
        const juce::ScopedLock sl (lock);
        sortColumn = column;
        sortForwards = forwards;
        // Moves the pointers in the list, not the mappings they point to. Equal rows keep their
        // order. The lock is needed because MIDI and key processing walk the same list.
        std::stable_sort (mappings.begin(), mappings.end(), [this] (const DrovixMapping* a, const DrovixMapping* b)
        {
            return CompareMappings (*a, *b) < 0;
        });
    }

    RefreshTable();
}

//==============================================================================
void ControlMappingManager::timerCallback()
{
    juce::Array<int> changedRows;
    // New rows start at level 0.
    meterLevels.resize (tableRows.size());

    for (int i = 0; i < tableRows.size(); ++i)
    {
        auto* control = tableRows.getUnchecked (i)->GetControl();

        // A row whose control is gone keeps its last level.
        if (control == nullptr)
            continue;

        // A module may report anything: the bar stays inside its cell.
        const double v = control->GetNormalisedValue();
        // The finite test comes first because a NaN or infinite value cannot be turned into an
        // int. A value of 0.5 gives 17.5, cut to 17.
        const int level = std::isfinite (v) ? (int) (juce::jlimit (0.0, 1.0, v) * ControlMappingTableCells::meterHeight) : 0;

        // Rows whose bar height has not changed are not repainted.
        if (level != meterLevels.getUnchecked (i))
        {
            meterLevels.set (i, level);
            changedRows.add (i);
        }
    }

    if (table != nullptr)
        for (int row : changedRows)
            table->repaint (table->getRowPosition (row, true));
}

//==============================================================================
void ControlMappingManager::PaintLearnHighlight (juce::Graphics& g, juce::Component& component)
{
    auto* control = dynamic_cast<ZTComponent*> (&component);

    if (control == nullptr)
        return;

    const bool isTarget = control->GetName() == GetLearnTarget().controlName;

    // A one-shot learn marks its target alone; otherwise other controls with a parameter are
    // marked too, in purple instead of blue.
    if ((! isTarget && learnOnce.load()) || control->parameterIndex < 0)
        return;

    juce::Rectangle<int> bounds;
    juce::Path outline;
    // A result of 1 means the outline describes the control; any other result means the rectangle
    // does.
    const bool isPath = control->GetShape (&bounds, &outline) == 1;

    g.setColour (juce::Colour (isTarget ? 0xFF0000FFu : 0xFF800080u).withAlpha (0.3f));

    if (isPath)
    {
        if (! outline.isEmpty())
            g.fillPath (outline);
    }
    else
    {
        g.fillRect (bounds);
    }

    if (isTarget)
    {
        g.setColour (juce::Colours::white);

        if (isPath)
            g.strokePath (outline, juce::PathStrokeType (1.0f));
        else
            g.drawRect (bounds, 1);
    }

    // Takes back the fill's 0.3 opacity, so the label is not painted faint.
    g.setOpacity (1.0f);

    auto labelArea = bounds.reduced (1);

    if (isPath)
    {
        const auto centre = outline.getBounds().getCentre().toInt();
        // A box of 50 by 25 around the middle of the outline: a centre at 100, 60 gives x 75 and y
        // 48.
        labelArea = { centre.x - 25, centre.y - 12, 50, 25 };
    }

    // The label paints from a copy: a paint must never wait for the audio thread's lock.
    std::unique_ptr<DrovixMapping> labelled;

    {
        const juce::ScopedLock sl (lock);

        for (auto* m : mappings)
        {
            // The first mapping with the control's name supplies the label.
            if (m->GetData().target.controlName == control->GetName())
            {
                labelled = std::make_unique<DrovixMapping> (*m);
                break;
            }
        }
    }

    // Painted after the lock is released. A control without a mapping gets the highlight but no
    // label.
    if (labelled != nullptr)
        labelled->PaintLabel (g, labelArea, isTarget);
}
