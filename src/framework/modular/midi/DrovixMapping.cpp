/*
 * Wraps one MappingData record and gives it behaviour: matching incoming MIDI, naming and drawing
 * its source, and saving and loading. The constructors fill the record from a saved tree, a
 * learned message or key, another record or a copy, and the other methods work from it. The target
 * control is found by name through the core and its container on each request, so no component
 * pointer is stored. Loading needs that control to exist, because the rest of the tree is read
 * only once it is found.
 */
#include "framework/modular/midi/DrovixMapping.h"

#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"

#include <cmath>

namespace drovix_mapping
{
enum class Kind { other, note, controller, machineControl, pressure };

// Sorts a message for display and guarantees the bytes its callers then read: a note or controller
// has byte 1, machine control has byte 4.
Kind kindOf (const juce::MidiMessage& m) noexcept
{
    const auto size = m.getRawDataSize();
    const auto* bytes = m.getRawData();

    if (size < 1)
        return Kind::other;

    // Tested ahead of the switch because a machine control message starts with 0xF0, which the
    // switch would file under other.
    if (DrovixMapping::IsMachineControl (m))
        return Kind::machineControl;

    // The mask drops the channel, so 0x93, a note-on for channel 4, is handled as 0x90.
    switch (bytes[0] & 0xF0)
    {
        case 0x80:
        case 0x90: return size >= 2 ? Kind::note : Kind::other;
        case 0xB0: return size >= 2 ? Kind::controller : Kind::other;
        case 0xD0: return Kind::pressure;
        default:   return Kind::other;
    }
}

/** A stored range bound: finite values as stored (the caller clamps), anything else the default. */
double readBound (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    // A missing property gives the fallback too. NaN has to be caught here because the caller's ">
    // 1.0" tests are false for it and would let it through.
    const double v = tree.getProperty (key, fallback);
    return std::isfinite (v) ? v : fallback;
}
} // namespace drovix_mapping

//==============================================================================
DrovixMapping::DrovixMapping (ZTCore* mappingOwner, const juce::ValueTree& tree)
    : owner (mappingOwner)
{
    makeTypeNames();
    LoadFromValueTree (tree);
}

// The learn constructors set type, source and target only; isGlobal keeps the record's default.
DrovixMapping::DrovixMapping (ZTCore* mappingOwner, const juce::MidiMessage& message, const MappingTarget& learnTarget)
    : owner (mappingOwner)
{
    makeTypeNames();
    data.type = MappingData::midi;
    data.midiMessage = message;
    data.target = learnTarget;
}

DrovixMapping::DrovixMapping (ZTCore* mappingOwner, int keyCode, const MappingTarget& learnTarget)
    : owner (mappingOwner)
{
    makeTypeNames();
    data.type = MappingData::keyboard;
    data.keycode = keyCode;
    data.target = learnTarget;
}

DrovixMapping::DrovixMapping (ZTCore* mappingOwner, const MappingData& record)
    : owner (mappingOwner), data (record)
{
    makeTypeNames();
}

DrovixMapping::DrovixMapping (const DrovixMapping& other)
    : owner (other.owner), data (other.data)
{
    makeTypeNames();
}

void DrovixMapping::makeTypeNames()
{
    // GetSourceName() indexes this list with data.type, so the order has to follow the type
    // numbers.
    typeNames = { juce::String(), TRANS ("MIDI"), TRANS ("Keyboard"), TRANS ("Perform"), TRANS ("Param") };
}

//==============================================================================
bool DrovixMapping::IsMachineControl (const juce::MidiMessage& m) noexcept
{
    // The length is tested first so that the bytes up to the command at index 4 exist. Byte 2, the
    // device id, is not looked at: F0 7F 7F 06 02 F7 and the same message for device 10 both
    // count, with command 2.
    const auto* b = m.getRawData();
    return m.getRawDataSize() >= 6 && b[0] == 0xF0 && b[1] == 0x7F && b[3] == 0x06;
}

bool DrovixMapping::Matches (const juce::MidiMessage& m) const noexcept
{
    if (data.type != MappingData::midi || ! data.midiMessage.has_value())
        return false;

    // Runs for every mapping on each event of the audio thread: a few byte comparisons.
    const auto& s = *data.midiMessage;
    const auto* a = m.getRawData();
    const auto* b = s.getRawData();
    const int sizeA = m.getRawDataSize(), sizeB = s.getRawDataSize();

    if (sizeA < 1 || sizeB < 1)
        return false;

    // Only the upper half of the status byte is compared, so a mapping learned on one channel
    // answers on all of them.
    const int highA = a[0] & 0xF0, highB = b[0] & 0xF0;

    // Note-on and note-off count as one source, so a release reaches the mapping its press did. A
    // stored 90 3C 64 matches an incoming 85 3C 00: channel and velocity differ, the note number
    // is the same.
    if (highA == 0x80 || highA == 0x90)
        return (highB == 0x80 || highB == 0x90) && sizeA >= 2 && sizeB >= 2 && a[1] == b[1];

    // The controller number decides; the value byte is left out, since it changes as the
    // controller moves.
    if (highA == 0xB0)
        return highB == 0xB0 && sizeA >= 2 && sizeB >= 2 && a[1] == b[1];

    // Channel pressure carries no number to compare, so one pressure message matches any other.
    if (highA == 0xD0)
        return highB == 0xD0;

    // Everything else, pitch bend for instance, matches only if both sides are machine control
    // with the same command.
    return IsMachineControl (m) && IsMachineControl (s) && a[4] == b[4];
}

ZTComponent* DrovixMapping::GetControl() const
{
    // Gives null when the core, the container or a control of that name is absent, so callers have
    // to test the result.
    auto* container = owner != nullptr ? owner->GetContainer() : nullptr;
    return container != nullptr ? container->FindComponentByName (data.target.controlName) : nullptr;
}

juce::String DrovixMapping::GetControlDisplayName() const
{
    auto* control = GetControl();
    return control != nullptr ? control->GetDisplayName() : juce::String();
}

void DrovixMapping::UpdateControlId()
{
    // If the control cannot be found, the id from the last successful lookup stays.
    if (auto* control = GetControl())
        data.target.controlId = control->GetId();
}

bool DrovixMapping::IsPerformMapping (const juce::String& controllerName) const
{
    return data.type == MappingData::perform && data.perfControllerName == controllerName;
}

bool DrovixMapping::IsKeyMapping (int keyCode) const noexcept
{
    return data.type == MappingData::keyboard && data.keycode == keyCode;
}

bool DrovixMapping::IsForControl (const juce::String& controlName) const
{
    return data.target.controlName == controlName;
}

void DrovixMapping::SetMidiMessage (const juce::MidiMessage* message)
{
    // The message is copied, so the caller keeps its own. Null clears the source but leaves the
    // type, and a MIDI mapping in that state matches nothing.
    if (message != nullptr)
        data.midiMessage = *message;
    else
        data.midiMessage.reset();
}

//==============================================================================
juce::String DrovixMapping::GetSourceName() const
{
    using drovix_mapping::Kind;

    // The type can come unchecked from a saved tree, so it is clamped to the list: with five
    // names, 9 becomes 4 and -1 becomes 0, the blank name.
    const auto typeName = typeNames[juce::jlimit (0, typeNames.size() - 1, data.type)];

    if (data.type != MappingData::midi || ! data.midiMessage.has_value())
        return typeName;

    switch (drovix_mapping::kindOf (*data.midiMessage))
    {
        case Kind::note:           return typeName + " " + TRANS ("Note");
        case Kind::controller:     return typeName + " " + TRANS ("CC");
        case Kind::machineControl: return typeName + " " + TRANS ("MMC");
        case Kind::pressure:       return typeName + " " + TRANS ("Pressure");
        case Kind::other:          break;
    }

    return typeName;
}

juce::String DrovixMapping::GetSourceDetail (bool shortForm) const
{
    using drovix_mapping::Kind;

    switch (data.type)
    {
        case MappingData::midi:
        {
            if (! data.midiMessage.has_value())
                return {};

            const auto& m = *data.midiMessage;

            switch (drovix_mapping::kindOf (m))
            {
                case Kind::note:
                    // Sharps, octave shown, middle C as octave 4: note 60 reads "C4" and 61 reads
                    // "C#4".
                    return juce::MidiMessage::getMidiNoteName (m.getRawData()[1], true, true, 4);

                case Kind::controller:
                {
                    const int number = m.getRawData()[1];
                    // JUCE returns null for a controller without a name, in which case the long
                    // form is the bare number as well.
                    const auto* name = juce::MidiMessage::getControllerName (number);

                    if (! shortForm && name != nullptr && *name != 0)
                        return juce::String (number) + " (" + juce::String (name) + ")";

                    return juce::String (number);
                }

                case Kind::pressure:       return "Pressure";
                case Kind::machineControl: return GetMMCCommandName (m.getRawData()[4]);
                case Kind::other:          return m.getDescription();
            }

            return {};
        }

        case MappingData::keyboard:
            // Only the key code is stored, so the text never includes a modifier key.
            return juce::KeyPress (data.keycode, juce::ModifierKeys(), 0).getTextDescription();

        case MappingData::perform:
            return data.perfControllerName;

        default:
            return {};
    }
}

juce::String DrovixMapping::GetDescription() const
{
    // A MIDI mapping whose stored bytes were refused has no source to describe beyond its type.
    if (data.type == MappingData::midi && ! data.midiMessage.has_value())
        return GetSourceName();

    // The detail for pressure is the word "Pressure" again, which would double it. Reading the
    // message relies on the check above having returned when there is none.
    if (data.type == MappingData::midi && drovix_mapping::kindOf (*data.midiMessage) == drovix_mapping::Kind::pressure)
        return GetSourceName();

    // Note 60 gives "MIDI Note C4" and controller 7 gives "MIDI CC 7" with untranslated names.
    return GetSourceName() + " " + GetSourceDetail (true);
}

// A command outside the list gives an empty string, which leaves the painted label without text.
juce::String DrovixMapping::GetMMCCommandName (int command)
{
    switch (command)
    {
        case 1: return "Stop";
        case 2: return "Play";
        case 3: return "Deferred Play";
        case 4: return "Fast Forward";
        case 5: return "Rewind";
        case 6: return "Record Start";
        case 7: return "Record Stop";
        case 9: return "Pause";
        default: return {};
    }
}

//==============================================================================
juce::Rectangle<int> DrovixMapping::GetLabelArea (juce::Rectangle<int> area) noexcept
{
    const int w = juce::jmax (0, area.getWidth());
    const int h = juce::jmax (0, area.getHeight());

    // A tall area is cut to a centred square: 20 by 36 gives d = 8, so the label starts 8 lower
    // and is 20 high. An odd difference leaves it one pixel taller than wide.
    if (h > w)
    {
        const int d = (h - w) / 2;
        return { area.getX(), area.getY() + d, w, juce::jmax (0, h - 2 * d) };
    }

    // A wide area keeps its height and is narrowed to 25 or 26 around its centre: width 49 gives d
    // = 12 and 25, width 40 gives d = 7 and 26.
    if (w > 25)
    {
        const int d = (w - 25) / 2;
        return { area.getX() + d, area.getY(), juce::jmax (0, w - 2 * d), h };
    }

    return { area.getX(), area.getY(), w, h };
}

void DrovixMapping::PaintLabel (juce::Graphics& g, juce::Rectangle<int> area, bool highlighted) const
{
    const auto r = GetLabelArea (area);

    g.setColour (juce::Colour (highlighted ? 0xFFFFFF00u : 0xFFFFFFE0u));
    g.fillRect (r);
    g.setColour (juce::Colour (0xFF000000u));
    g.drawRect (r.toFloat(), 1.0f);
    g.drawFittedText (GetSourceDetail (true), r, juce::Justification::centred, 3, 0.0f);
}

//==============================================================================
void DrovixMapping::SaveToValueTree (juce::ValueTree& tree) const
{
    SaveRecordToValueTree (data, tree);
}

// Static, so a bare record can be written without building a mapping. The control id is not saved;
// loading takes it from the control found by name.
void DrovixMapping::SaveRecordToValueTree (const MappingData& data, juce::ValueTree& tree)
{
    tree.setProperty ("controlName", data.target.controlName, nullptr);
    tree.setProperty ("controller_min", data.target.controller_min, nullptr);
    tree.setProperty ("controller_max", data.target.controller_max, nullptr);
    tree.setProperty ("controlType", data.type, nullptr);
    tree.setProperty ("curve", data.target.curve, nullptr);
    tree.setProperty ("isGlobal", data.isGlobal, nullptr);

    // Only the source field that belongs to the type is written. A MIDI record without a message
    // gets no "data", and so loads without one.
    if (data.type == MappingData::midi && data.midiMessage.has_value())
        tree.setProperty ("data", juce::var (juce::MemoryBlock (data.midiMessage->getRawData(),
                                                                (size_t) data.midiMessage->getRawDataSize())), nullptr);
    else if (data.type == MappingData::keyboard)
        tree.setProperty ("keycode", data.keycode, nullptr);
    else if (data.type == MappingData::perform)
        tree.setProperty ("perfControllerName", data.perfControllerName, nullptr);
}

void DrovixMapping::LoadFromValueTree (const juce::ValueTree& tree)
{
    // The name has to be set first, as GetControl() searches by it.
    data.target.controlName = tree.getProperty ("controlName", juce::String()).toString();

    auto* control = GetControl();

    // An unknown control leaves a mapping that holds just the name, with the other fields at their
    // defaults.
    if (control == nullptr)
        return;

    data.target.controlId = control->GetId();

    // A minimum above 1 falls to 0 and a maximum above 1 to 1, so a stored pair of 1.5 and 1.5
    // opens to the full range of 0 to 1.
    data.target.controller_min = drovix_mapping::readBound (tree, "controller_min", 0.0);
    if (data.target.controller_min > 1.0)
        data.target.controller_min = 0.0;

    data.target.controller_max = drovix_mapping::readBound (tree, "controller_max", 1.0);
    if (data.target.controller_max > 1.0)
        data.target.controller_max = 1.0;

    data.target.curve = drovix_mapping::readBound (tree, "curve", data.target.curve);
    data.type = (int) tree.getProperty ("controlType", 0);

    if (data.type == MappingData::midi)
    {
        // Bytes that are not binary data or not a complete message are refused, as the later byte
        // reads depend on a well-formed one. The mapping then stays of MIDI type with no message.
        if (const auto* block = tree.getProperty ("data").getBinaryData();
            block != nullptr && MappingData::IsCompleteMessage (block->getData(), block->getSize()))
            data.midiMessage = juce::MidiMessage (block->getData(), (int) block->getSize(), 0.0);
    }
    else if (data.type == MappingData::keyboard)
    {
        data.keycode = tree.getProperty ("keycode", 0);
    }
    else if (data.type == MappingData::perform)
    {
        data.perfControllerName = tree.getProperty ("perfControllerName", juce::String()).toString();
    }

    // A tree without this property loads as a global mapping.
    data.isGlobal = tree.getProperty ("isGlobal", true);
}
