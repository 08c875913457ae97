/*
 * Joins the on-screen keys, incoming MIDI and the module around one keyboard state. MIDI input and
 * set values go into a locked queue, and ApplyQueuedNotes later plays them into the state and
 * sends the module event 41 or 42. Notes played on the keys change the state directly and arrive
 * in handleNoteOn and handleNoteOff, which pass them to midiListener and send event 39 or 40. The
 * applyingNoteOn and applyingNoteOff flags keep the two routes apart, so a queued note is not also
 * reported as a played one.
 */
#include "framework/modular/midi/ZTKeyboard.h"

#include "framework/component/ModuleLink.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTMidiMessageListener.h"

ZTKeyboard::ZTKeyboard (ZTCore* instanceCore, MyMidiKeyboardComponent::Orientation orientation)
    : ZTComponent (instanceCore, this)
{
    keyboard = std::make_unique<MyKeyboardComponent> (keyboardState, orientation);
    setWantsKeyboardFocus (false);
    addAndMakeVisible (*keyboard);
    keyboard->clearKeyMappings();
    keyboard->listener = this;
}

ZTKeyboard::~ZTKeyboard()
{
    // Comes first so that no queued update can run on a partly destroyed component.
    cancelPendingUpdate();
    keyboard->listener = nullptr;
    // The state holds plain pointers, so the keyboard must leave its list before it is deleted.
    keyboardState.removeListener (keyboard.get());
    keyboard.reset();
    masterReference.clear();
}

//==============================================================================
void ZTKeyboard::enqueue (QueuedNote entry)
{
    {
        const juce::ScopedLock sl (queueLock);
        queue.push_back (entry);
    }

    // Triggers made before the update runs merge into one, which is why ApplyQueuedNotes takes the
    // whole queue at once.
    triggerAsyncUpdate();
}

void ZTKeyboard::QueueNoteOn (int channel, int note, float velocity)
{
    enqueue ({ QueuedKind::noteOn, channel, note, velocity });
}

void ZTKeyboard::QueueNoteOff (int channel, int note, float velocity)
{
    enqueue ({ QueuedKind::noteOff, channel, note, velocity });
}

int ZTKeyboard::GetNumQueuedNotes() const
{
    const juce::ScopedLock sl (queueLock);
    return (int) queue.size();
}

void ZTKeyboard::ProcessMidiBuffer (const juce::MidiBuffer* buffer)
{
    if (buffer == nullptr || buffer->isEmpty())
        return;

    for (const auto metadata : *buffer)
    {
        const auto* data = metadata.data;

        // Note messages have three bytes; skipping shorter ones keeps the reads of data[1] and
        // data[2] inside the message.
        if (metadata.numBytes < 3)
            continue;

        // A first byte of 0x93 splits into status 0x90 and channel 4, as channels count from 1
        // here.
        const int status = data[0] & 0xF0;
        const int channel = (data[0] & 0x0F) + 1;
        const int note = data[1];
        const float velocity = (float) data[2] * (1.0f / 127.0f);

        if (status != 0x90 && status != 0x80)
            continue;

        if (note < inputLowNote || note > inputHighNote)
            continue;

        // By MIDI convention a note-on with velocity 0 means note-off, so it takes the other
        // branch.
        if (status == 0x90 && data[2] > 0)
            QueueNoteOn (channel, note, velocity);
        else
            QueueNoteOff (channel, note, velocity);
    }
}

void ZTKeyboard::AllNotesOff (int channel)
{
    // A module thread must not report note-offs or repaint: its all-notes-off waits in the queue.
    if (juce::MessageManager::existsAndIsCurrentThread())
        keyboardState.allNotesOff (channel);
    else
        enqueue ({ QueuedKind::allNotesOff, channel, 0, 0.0f });
}

void ZTKeyboard::SetNormalisedValue (double normalised, bool, bool, bool)
{
    AllNotesOff (0);
    // A value of 0.5 gives 63.5, truncated to note 63; 1.0 gives 127.
    QueueNoteOn (1, (int) (normalised * 127.0), 1.0f);
}

void ZTKeyboard::SetNormalisedValueThreadSafe (double normalised, bool updateWidget, bool notifyModule, bool notify)
{
    // Works from another thread because AllNotesOff then queues its request too, ahead of the new
    // note, so the old notes end first.
    SetNormalisedValue (normalised, updateWidget, notifyModule, notify);
}

void ZTKeyboard::ApplyQueuedNotes()
{
    ZTComponent::handleAsyncUpdate();

    // Taken out under the lock and applied after it: the module's event handler may queue notes
    // (they go into a fresh queue and a new update) or delete widgets under the registry lock,
    // which another thread may hold while it waits for this one.
    std::vector<QueuedNote> pending;

    {
        const juce::ScopedLock sl (queueLock);
        pending.swap (queue);
    }

    for (const auto& entry : pending)
    {
        switch (entry.kind)
        {
            case QueuedKind::noteOn:
                // Marks the coming callback as an echo of this queued note; handleNoteOn consumes
                // the mark and reports nothing.
                applyingNoteOn = true;
                keyboardState.noteOn (entry.channel, entry.note, entry.velocity);
                sendToModule (41, entry.note, (int) entry.velocity, entry.channel);
                applyingNoteOn = false;
                break;

            case QueuedKind::noteOff:
                applyingNoteOff = true;
                keyboardState.noteOff (entry.channel, entry.note, entry.velocity);
                // Sent even when the note was not on. In that case the state calls no listener, so
                // the flag is still set and must be cleared on the next line, or the next played
                // note-off would be swallowed.
                sendToModule (42, entry.note, (int) entry.velocity, entry.channel);
                applyingNoteOff = false;
                break;

            case QueuedKind::allNotesOff:
                // No flag is set here, so the notes this ends pass the check in handleNoteOff and
                // are reported like released keys.
                keyboardState.allNotesOff (entry.channel);
                break;
        }
    }
}

//==============================================================================
juce::uint8 ZTKeyboard::velocityByte (float velocity)
{
    // 0.5 becomes 64, and a velocity above 1.0 is held at 127 so that the result stays a valid
    // MIDI data byte.
    return (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
}

void ZTKeyboard::sendToModule (int event, int a, int b, int c)
{
    // Without a core or a module the event is dropped.
    if (auto* instance = GetCore())
        if (auto* module = instance->GetModule())
            module->SendControlEvent (GetDescriptor(), event, 0.0, a, b, c, nullptr);
}

void ZTKeyboard::handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity)
{
    if (applyingNoteOn)
    {
        // Cleared at the first callback, so the flag hides one note and not others started while
        // it is being applied.
        applyingNoteOn = false;
        return;
    }

    if (midiListener != nullptr)
        midiListener->HandleMidiMessage (juce::MidiMessage (0x90 + channel - 1, note & 0x7F, velocityByte (velocity)));

    // Events 39 and 40 carry just the note; velocity and channel go to midiListener alone.
    sendToModule (39, note, 0, 0);
}

void ZTKeyboard::handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity)
{
    if (applyingNoteOff)
    {
        applyingNoteOff = false;
        return;
    }

    if (midiListener != nullptr)
        midiListener->HandleMidiMessage (juce::MidiMessage (0x80 + channel - 1, note & 0x7F, velocityByte (velocity)));

    sendToModule (40, note, 0, 0);
}

//==============================================================================
void ZTKeyboard::SetColours (juce::Colour whiteKeys, juce::Colour blackKeys, juce::Colour separators, juce::Colour mouseOver,
                             juce::Colour keyDown, juce::Colour labelText, juce::Colour blackKeyLabel,
                             juce::Colour buttonBackground, juce::Colour buttonArrow, juce::Colour shadow)
{
    using Kb = MyMidiKeyboardComponent;
    keyboard->setColour (Kb::whiteNoteColourId, whiteKeys);
    keyboard->setColour (Kb::blackNoteColourId, blackKeys);
    keyboard->setColour (Kb::keySeparatorLineColourId, separators);
    keyboard->setColour (Kb::mouseOverKeyOverlayColourId, mouseOver);
    keyboard->setColour (Kb::keyDownOverlayColourId, keyDown);
    keyboard->setColour (Kb::textLabelColourId, labelText);
    // ColourIds has no entry for this colour, so it is a plain field; setting it triggers no
    // redraw, which the repaint at the end covers.
    keyboard->blackKeyLabelColour = blackKeyLabel;
    keyboard->setColour (Kb::upDownButtonBackgroundColourId, buttonBackground);
    keyboard->setColour (Kb::upDownButtonArrowColourId, buttonArrow);
    keyboard->setColour (Kb::shadowColourId, shadow);
    repaint();
}

void ZTKeyboard::SetDefaultKeyMappings()
{
    // The position in the string is the semitone offset: a is 0, w is 1, s is 2, up to p at 15.
    // The letters of the middle row fall on white keys and those of the top row up to o on black
    // ones.
    const juce::String keys ("awsedftgyhujkolp");

    for (int i = 0; i < keys.length(); ++i)
        keyboard->SetKeyMapping (juce::KeyPress (keys[i], 0, 0), i);
}

void ZTKeyboard::ApplySkin (ZTSkin& newSkin)
{
    keyboard->ApplySkin (newSkin);
}

void ZTKeyboard::resized()
{
    keyboard->setBounds (getLocalBounds());
}

void ZTKeyboard::visibilityChanged()
{
    FollowVisibility (isVisible());
}
