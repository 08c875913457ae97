// ControlMappingManager: MIDI and key processing, MIDI and key learn, the learn switches.
#include "framework/modular/midi/ControlMappingManager.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControllerMappingUndo.h"
#include "framework/widgets/ZTToggle.h"

#include <cmath>

namespace control_mapping_processing
{
// Compares the high half of the status byte, so the channel does not matter: 0x93 & 0xF0 gives
// 0x90 and passes, while 0xE0 is refused.
bool isAcceptedKind (const juce::MidiMessage& m) noexcept
{
    const auto size = m.getRawDataSize();

    // Must come before the status byte is read, as an empty message has no byte 0.
    if (size < 1)
        return false;

    const auto status = m.getRawData()[0];

    switch (status & 0xF0)
    {
        case 0x80:
        case 0x90:
        case 0xB0:
        case 0xD0:
            return true;
        default:
            break;
    }

    // These statuses have no channel, so the whole byte is compared. The size test keeps
    // IsMachineControl to messages of six bytes or more.
    return status == 0xFA || status == 0xFB || status == 0xFC
        || (size > 5 && DrovixMapping::IsMachineControl (m));
}

// The length test is what lets isPressed read byte 2, so call this first. The message itself must
// hold at least one byte.
bool isNote (const juce::MidiMessage& m) noexcept
{
    const auto high = m.getRawData()[0] & 0xF0;
    return (high == 0x80 || high == 0x90) && m.getRawDataSize() >= 3;
}

/** A note-on with a velocity above 0 (a note-on of velocity 0 is a note-off). */
bool isPressed (const juce::MidiMessage& m) noexcept
{
    return (m.getRawData()[0] & 0xF0) == 0x90 && m.getRawData()[2] > 0;
}

// Bends a value in 0..1 and leaves 0 and 1 where they are. A positive curve lifts the middle:
// curve 1 gives exponent 0.5, so 0.25 becomes 0.5. A negative one lowers it: curve -1 gives
// exponent 2, so 0.5 becomes 0.25.
double applyCurve (double value, double curve) noexcept
{
    if (curve == 0.0 || value == 0.0)
        return value;

    const double exponent = curve > 0.0 ? 1.0 / (curve + 1.0) : 1.0 - curve;
    return std::pow (value, exponent);
}
} // namespace control_mapping_processing

//==============================================================================
bool ControlMappingManager::isSwitchLike (ZTComponent& control)
{
    auto* toggle = dynamic_cast<ZTToggle*> (&control);
    // A toggle in a radio group is not flipped; it takes the incoming value like a knob does.
    return toggle != nullptr && toggle->getRadioGroupId() == 0;
}

bool ControlMappingManager::isToggleOn (ZTComponent& control)
{
    // The toggle's value is atomic and follows thread-safe sets at once, so a second crossing in
    // the same block sees the first one's result.
    return control.GetValue() >= 0.5;
}

// The MIDI path passes true for throughHostParameter and the key path passes false. The host
// parameter, if the control has one, is written before the control itself.
void ControlMappingManager::applyToControl (ZTComponent& control, double value, bool throughHostParameter)
{
    if (throughHostParameter)
    {
        if (auto* parameter = control.GetHostParameter())
        {
            parameter->setValue ((float) value);
            parameter->StoreValue ((float) value);
        }
    }

    control.SetNormalisedValueThreadSafe (value, true, true, true);
}

ZTComponent* ControlMappingManager::findControl (ZTContainer& container, DrovixMapping& mapping)
{
    // The cached id finds the control by a binary search; it counts only while the control it finds
    // still has the mapping's name, else the name decides and the cache follows it.
    auto& target = mapping.GetData().target;

    // Id 0 means that no lookup has succeeded yet.
    if (target.controlId != 0)
        if (auto* cached = container.FindComponent (target.controlId).get(); cached != nullptr && cached->GetName() == target.controlName)
            return cached;

    auto* control = container.FindComponentByName (target.controlName);

    // A miss leaves the old id in place; the name test above still rejects it if it leads to a
    // control of another name.
    if (control != nullptr)
        target.controlId = control->GetId();

    return control;
}

//==============================================================================
bool ControlMappingManager::ProcessMidiMessage (const juce::MidiMessage& message)
{
    // Runs before the lock is taken, so messages that no mapping can use do not wait for it.
    if (! control_mapping_processing::isAcceptedKind (message))
        return false;

    bool result = false;

    {
        const juce::ScopedLock sl (lock);
        // The lock stays held through the whole call. Learning may call SetLearning, which takes
        // it again on the same thread; a JUCE critical section allows that.
        result = learning.load() ? learnFromMessage (message) : driveFromMessage (message);
    }

    return result;
}

// Moves the control of every mapping that matches. The caller holds the lock. A true result means
// that a note matched, even if its control was not found; a matching controller or pressure
// message still returns false.
bool ControlMappingManager::driveFromMessage (const juce::MidiMessage& message)
{
    namespace cmp = control_mapping_processing;

    bool result = false;
    auto* container = core.GetContainer();
    const auto* bytes = message.getRawData();
    const int high = bytes[0] & 0xF0;

    for (auto* mapping : mappings)
    {
        if (! mapping->Matches (message))
            continue;

        if (cmp::isNote (message))
            result = true;

        if (container == nullptr)
            continue;

        // Held while the control is used: the message thread unregisters a widget under this
        // lock before deleting it.
        const juce::ScopedLock registry (container->GetRegistryLock());
        auto* control = findControl (*container, *mapping);

        if (control == nullptr)
            continue;

        double value = 0.0;
        bool apply = true;

        if (high == 0xB0)
        {
            // A controller message without its value byte counts as 0.
            const int v = message.getRawDataSize() >= 3 ? bytes[2] : 0;

            if (isSwitchLike (*control))
            {
                // Flips on the way up through 64 and ignores the rest: the values 10, 70, 100, 20,
                // 90 flip the toggle at 70 and at 90.
                if (v >= 64 && mapping->lastCCValue < 64)
                    value = isToggleOn (*control) ? 0.0 : 1.0;
                else
                    apply = false;
            }
            else
            {
                value = v / 127.0;
            }

            // Stored even when nothing was applied, because a drop below 64 is what arms the next
            // flip.
            mapping->lastCCValue = v;
        }
        else if (high == 0x80 || high == 0x90)
        {
            // isNote goes first because it checks the length that isPressed relies on. A note
            // message that is too short counts as a release.
            const bool pressed = cmp::isNote (message) && cmp::isPressed (message);

            if (isSwitchLike (*control))
            {
                if (pressed)
                    value = isToggleOn (*control) ? 0.0 : 1.0;
                else
                    apply = false;
            }
            else
            {
                value = pressed ? 1.0 : 0.0;
            }
        }
        else if (high == 0xD0)
        {
            // Channel pressure carries its amount in byte 1, not in byte 2.
            value = message.getRawDataSize() >= 2 ? bytes[1] / 127.0 : 0.0;
        }

        const auto& target = mapping->GetData().target;
        value = cmp::applyCurve (value, target.curve);
        // The curve comes first, then the range. With 0.25, curve 1 and a range of 0.2 to 0.8, the
        // curve gives 0.5 and the control gets 0.2 + 0.6 * 0.5 = 0.5. A minimum above the maximum
        // reverses the direction.
        const double out = target.controller_min + (target.controller_max - target.controller_min) * value;

        if (apply)
            applyToControl (*control, out, true);
    }

    return result;
}

// Gives the learn target the source of this message, replacing its old mapping if that does not
// match. The caller holds the lock. Undo steps are queued in learnedSteps, unlike in learnFromKey,
// which records them on the spot.
bool ControlMappingManager::learnFromMessage (const juce::MidiMessage& message)
{
    bool result = false;
    const int index = findFirstForControlName (learnTarget.controlName);

    if (index >= 0 && mappings.getUnchecked (index)->Matches (message))
    {
        result = true;
    }
    else
    {
        LearnedStep step;

        if (index >= 0)
        {
            step.removed = mappings.getUnchecked (index)->GetData();
            // removeAndReturn takes the mapping out of the list without deleting it, and retired
            // keeps it. Its data was copied to the step just before.
            retired.add (mappings.removeAndReturn (index));
            TriggerUpdate();
        }

        // Without a target there is nothing to map. Returning here skips the one-shot ending
        // below, so learning stays on.
        if (learnTarget.controlId == 0)
        {
            if (step.removed.has_value())
                learnedSteps.push_back (std::move (step));

            return false;
        }

        auto* mapping = mappings.add (new DrovixMapping (&core, message, learnTarget));
        mapping->GetData().isGlobal = newMappingsAreGlobal();
        // Copied after isGlobal is set, so the queued step holds the finished record.
        step.added = mapping->GetData();
        learnedSteps.push_back (std::move (step));
        result = true;

        // The learned control's label is drawn by the deferred update's repaint.
        highlightsChanged = true;
        TriggerUpdate();
    }

    if (learnOnce.load())
    {
        // Learning ends before the message is replayed. The replay makes the control respond at
        // once to the message that was just learned, and it also runs when the mapping already
        // matched.
        SetLearning (false);
        driveFromMessage (message);
    }

    return result;
}

//==============================================================================
bool ControlMappingManager::ProcessKey (int keyCode, bool isDown)
{
    // Held for the whole call, including the nested ProcessKey calls that a one-shot learn makes.
    const juce::ScopedLock sl (lock);

    if (learning.load())
        return learnFromKey (keyCode);

    bool result = false;

    for (auto* mapping : mappings)
    {
        if (! mapping->IsKeyMapping (keyCode))
            continue;

        result = true;
        auto* control = mapping->GetControl();

        if (control == nullptr)
            continue;

        double value = 0.0;

        if (isSwitchLike (*control))
        {
            // A toggle flips on the press alone. Its release moves nothing but still counts as
            // used, since result is already true.
            if (! isDown)
                continue;

            value = isToggleOn (*control) ? 0.0 : 1.0;
        }
        else if (isDown)
        {
            // keyStateChanged is not told which key went up, so it looks through this list to find
            // the release.
            heldKeys.addIfNotAlreadyThere (keyCode);
            value = 1.0;
        }
        else
        {
            heldKeys.removeAllInstancesOf (keyCode);
        }

        const auto& target = mapping->GetData().target;
        // No curve is applied, as the value is either 0 or 1: with a range of 0.2 to 0.8 a press
        // sends 0.8 and the release 0.2.
        applyToControl (*control, target.controller_min + (target.controller_max - target.controller_min) * value, false);
    }

    return result;
}

// Key counterpart of learnFromMessage; the caller holds the lock. It answers true, so the key
// counts as used, unless a mapping is needed and there is no target.
bool ControlMappingManager::learnFromKey (int keyCode)
{
    const int index = findFirstForControlName (learnTarget.controlName);

    if (index < 0 || ! mappings.getUnchecked (index)->IsKeyMapping (keyCode))
    {
        if (index >= 0)
        {
            // The undo record copies the data first, because remove deletes the mapping.
            recordUndo (new ControllerMappingUndo (&core, ControllerMappingUndo::remove, mappings.getUnchecked (index)->GetData()));
            mappings.remove (index);
            TriggerUpdate();
        }

        if (learnTarget.controlId == 0)
            return false;

        auto* mapping = mappings.add (new DrovixMapping (&core, keyCode, learnTarget));
        mapping->GetData().isGlobal = newMappingsAreGlobal();
        recordUndo (new ControllerMappingUndo (&core, ControllerMappingUndo::add, mapping->GetData()));
        TriggerUpdate();

        if (auto* control = mapping->GetControl())
            control->RepaintThreadSafe ({}, false);
    }

    if (learnOnce.load())
    {
        // Learning must be off first, or ProcessKey would come straight back here. The press and
        // release pair flips a toggle once, and takes another control to its maximum and back to
        // its minimum.
        SetLearning (false);
        ProcessKey (keyCode, true);
        ProcessKey (keyCode, false);
    }

    return true;
}

// A mapped or learned key stops here. Other keys go on to the module as an event.
bool ControlMappingManager::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (ProcessKey (key.getKeyCode(), true))
        return true;

    auto* module = core.GetModule();

    if (module == nullptr)
        return false;

    const auto mods = currentModifiers();
    const auto keyMods = key.getModifiers();
    // True while the key is still physically down with the same shift, ctrl and alt state as the
    // event. The module receives it as 1 or 0.
    const bool held = isKeyCurrentlyDown (key.getKeyCode())
                   && keyMods.isShiftDown() == mods.isShiftDown()
                   && keyMods.isCtrlDown() == mods.isCtrlDown()
                   && keyMods.isAltDown() == mods.isAltDown();

    auto pressed = key;
    module->SendEvent (unusedKeyEvent, held ? 1.0 : 0.0, &pressed);

    // The module's event entry gives no answer, so the key stays available to the window's other
    // listeners.
    return false;
}

bool ControlMappingManager::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (isKeyDown)
        return false;

    bool used = false;

    // Runs backwards because ProcessKey may remove the entry it is given.
    for (int i = heldKeys.size(); --i >= 0;)
    {
        const int key = heldKeys[i];

        if (! isKeyCurrentlyDown (key))
            used = ProcessKey (key, false) || used;
    }

    return used;
}

//==============================================================================
bool ControlMappingManager::SetLearnTarget (ZTComponent* control, bool startLearning)
{
    // A control without a parameter index cannot be learned.
    if (control == nullptr || ! control->mappable || control->parameterIndex < 0)
        return false;

    if (startLearning)
    {
        // Set directly, since SetLearning would clear learnOnce.
        learning = true;
        learnOnce = true;
    }

    int previousId = 0;

    {
        const juce::ScopedLock sl (lock);
        // Copied out under the lock so that the lookup and repaint below run without it.
        previousId = learnTarget.controlId;
    }

    if (auto* container = core.GetContainer(); container != nullptr && previousId != 0)
        if (auto* previous = container->FindComponent (previousId).get())
            previous->RepaintThreadSafe ({}, false);

    control->RepaintThreadSafe ({}, false);

    {
        // Name and id change together under the lock, so a learn on another thread cannot pair the
        // name of one control with the id of another.
        const juce::ScopedLock sl (lock);
        learnTarget.controlName = control->GetName();
        learnTarget.controlId = control->GetId();
    }

    repaintGuiRoot();
    sendChangeMessage();
    return true;
}

// Switching either way clears the target and the one-shot flag. A call that changes nothing
// returns early and keeps both.
void ControlMappingManager::SetLearning (bool on)
{
    if (learning.load() == on)
        return;

    {
        const juce::ScopedLock sl (lock);
        learning = on;
        learnTarget.controlName = {};
        learnTarget.controlId = 0;
        learnOnce = false;
    }

    // A one-shot learn ends on the audio thread, which must not touch a widget the message
    // thread may be deleting, nor the listeners it may be changing: the deferred update repaints
    // and tells them.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        highlightsChanged = true;
        TriggerUpdate();
        return;
    }

    repaintLearnHighlights();
    sendChangeMessage();
}
