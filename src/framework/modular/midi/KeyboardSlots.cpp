/*
 * Carries out a module's requests to create and drive on-screen keyboards, which it names by
 * integer id. CreateKeyboard builds the widget, puts it into the module container and returns its
 * id; the other slots pass that id to withKeyboard, which finds the widget and runs a small lambda
 * on it. Settings go to the inner keyboard component, while notes and MIDI buffers go to the
 * widget's own methods. The handler keeps no keyboard pointers, so each call searches anew and a
 * deleted keyboard is simply not found.
 */
#include "framework/modular/midi/KeyboardSlots.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTControlDescriptor.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ZTKeyboard.h"

KeyboardSlots::KeyboardSlots (ZTCore& instanceCore, ModuleHost& moduleHost) : core (instanceCore), host (moduleHost) {}

void KeyboardSlots::Install (ZTCore& core, InstanceModuleHost& instanceHost)
{
    auto slots = std::make_unique<KeyboardSlots> (core, instanceHost.GetModuleHost());
    // The raw pointer is taken before the move, because slots is null once AdoptPart has been
    // given it; the handler pointer stays valid since only the ownership moves, not the object.
    instanceHost.GetModuleHost().SetKeyboardSlotHandler (slots.get());
    instanceHost.AdoptPart (std::move (slots));
}

MyMidiKeyboardComponent::Orientation KeyboardSlots::OrientationFrom (int value) noexcept
{
    switch (value)
    {
        case 1:  return MyMidiKeyboardComponent::verticalKeyboardFacingLeft;
        case 2:  return MyMidiKeyboardComponent::verticalKeyboardFacingRight;
        default: return MyMidiKeyboardComponent::horizontalKeyboard;
    }
}

// The result is a pair of inclusive notes, although juce::Range by itself treats its end as
// exclusive: 0 and 127 stand for 128 keys, while getLength() would give 127.
juce::Range<int> KeyboardSlots::ValidRange (int lowest, int highest) noexcept
{
    int low = juce::jlimit (0, 127, lowest);
    int high = juce::jlimit (0, 127, highest);

    // Equal or reversed ends keep the low note and span two keys: a request for 60 and 50 becomes
    // 60 and 61.
    if (high <= low)
        high = low + 1;

    // Only a low end of 127 gets here, for example 127 and 127, which the step above made 127 and
    // 128; the pair moves down to 126 and 127.
    if (high > 127)
    {
        high = 127;
        low = 126;
    }

    return { low, high };
}

template <typename Action>
void KeyboardSlots::withKeyboard (int id, Action&& action)
{
    // The captures are by reference, which holds only while the action runs inside this call;
    // slots that return an answer depend on that too. The cast drops ids that belong to another
    // kind of component.
    host.useComponent (id, [&action] (ZTComponent& component)
    {
        if (auto* keyboard = dynamic_cast<ZTKeyboard*> (&component))
            action (*keyboard);
    });
}

//==============================================================================
int KeyboardSlots::CreateKeyboard (ZTControlDescriptor* descriptor, int orientation)
{
    auto* container = core.GetContainer();

    if (container == nullptr)
        return 0;

    auto* made = new ZTKeyboard (&core, OrientationFrom (orientation));
    made->SetDescriptor (descriptor);

    if (descriptor != nullptr)
    {
        made->SetName (descriptor->GetName());
        made->SetDisplayName (descriptor->GetDisplayName());
    }

    container->AdoptComponent (made);
    made->setVisible (true);
    container->addChildComponent (made, -1);
    return made->GetId();
}

void KeyboardSlots::SetKeyboardColours (int id, juce::uint32 c1, juce::uint32 c2, juce::uint32 c3, juce::uint32 c4,
                                        juce::uint32 c5, juce::uint32 c6, juce::uint32 c7, juce::uint32 c8,
                                        juce::uint32 c9, juce::uint32 c10)
{
    withKeyboard (id, [&] (ZTKeyboard& k)
    {
        // Each value is read as 0xAARRGGBB, so a colour passed without its alpha byte is fully
        // transparent.
        k.SetColours (juce::Colour (c1), juce::Colour (c2), juce::Colour (c3), juce::Colour (c4), juce::Colour (c5),
                      juce::Colour (c6), juce::Colour (c7), juce::Colour (c8), juce::Colour (c9), juce::Colour (c10));
    });
}

void KeyboardSlots::SetKeyboardKeyWidth (int id, float keyWidth, float blackWidthRatio, float blackLengthRatio)
{
    withKeyboard (id, [&] (ZTKeyboard& k)
    {
        auto& keys = k.GetKeyboard();
        keys.setKeyWidth (keyWidth);
        keys.setBlackNoteWidthProportion (blackWidthRatio);
        keys.setBlackNoteLengthProportion (blackLengthRatio);
    });
}

void KeyboardSlots::SetKeyboardRange (int id, int lowest, int highest)
{
    withKeyboard (id, [&] (ZTKeyboard& k)
    {
        // The widget's own limits and the inner keyboard's range come from the same corrected
        // pair, so this call cannot leave them different.
        const auto range = ValidRange (lowest, highest);
        k.inputLowNote = range.getStart();
        k.inputHighNote = range.getEnd();
        k.GetKeyboard().setAvailableRange (range.getStart(), range.getEnd());
    });
}

void KeyboardSlots::SetKeyboardScrollButtonsVisible (int id, bool visible)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().setScrollButtonsVisible (visible); });
}

void KeyboardSlots::SetKeyboardScrollButtonWidth (int id, int width)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().setScrollButtonWidth (width); });
}

void KeyboardSlots::SetKeyboardVelocity (int id, float velocity, bool usePointerPosition)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().setVelocity (velocity, usePointerPosition); });
}

void KeyboardSlots::SetKeyboardMidiChannel (int id, int channel)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().setMidiChannel (channel); });
}

bool KeyboardSlots::IsKeyboardNoteOn (int id, int channel, int note)
{
    bool on = false;
    withKeyboard (id, [&] (ZTKeyboard& k) { on = k.GetState().isNoteOn (channel, note); });
    return on;
}

void KeyboardSlots::KeyboardNoteOn (int id, int channel, int note, float velocity)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.QueueNoteOn (channel, note, velocity); });
}

void KeyboardSlots::KeyboardNoteOff (int id, int channel, int note, float velocity)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.QueueNoteOff (channel, note, velocity); });
}

void KeyboardSlots::KeyboardAllNotesOff (int id, int channel)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.AllNotesOff (channel); });
}

void KeyboardSlots::SetKeyboardKeyLabel (int id, int note, const char* text)
{
    withKeyboard (id, [&] (ZTKeyboard& k)
    {
        k.GetKeyboard().SetKeyLabel (note, text != nullptr ? juce::String::fromUTF8 (text) : juce::String());
    });
}

void KeyboardSlots::RemoveKeyboardKeyLabel (int id, int note)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().RemoveKeyLabel (note); });
}

void KeyboardSlots::ClearKeyboardKeyLabels (int id)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().ClearKeyLabels(); });
}

void KeyboardSlots::SetKeyboardKeyMapping (int id, int keyCode, int noteOffset)
{
    // The key is stored without modifiers or a text character. Removal goes by note offset, not by
    // key code.
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().SetKeyMapping (juce::KeyPress (keyCode, 0, 0), noteOffset); });
}

void KeyboardSlots::RemoveKeyboardKeyMapping (int id, int noteOffset)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().RemoveKeyMapping (noteOffset); });
}

void KeyboardSlots::SetKeyboardKeyMappingOctave (int id, int octave)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().SetKeyMappingOctave (octave); });
}

void KeyboardSlots::SetKeyboardShowKeyLabels (int id, bool show)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().SetShowKeyLabels (show); });
}

void KeyboardSlots::SetKeyboardOctaveForMiddleC (int id, int octave)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().setOctaveForMiddleC (octave); });
}

int KeyboardSlots::GetKeyboardOctaveForMiddleC (int id)
{
    // 0 is also what an unknown id yields, so it does not prove that the octave was set to 0.
    int octave = 0;
    withKeyboard (id, [&] (ZTKeyboard& k) { octave = k.GetKeyboard().getOctaveForMiddleC(); });
    return octave;
}

void KeyboardSlots::SetKeyboardOrientation (int id, int orientation)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.GetKeyboard().setOrientation (OrientationFrom (orientation)); });
}

void KeyboardSlots::KeyboardProcessMidiBuffer (int id, juce::MidiBuffer* buffer)
{
    withKeyboard (id, [&] (ZTKeyboard& k) { k.ProcessMidiBuffer (buffer); });
}
