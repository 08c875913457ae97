#pragma once

#include "framework/component/ZTComponent.h"
#include "framework/modular/midi/MyKeyboardComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ZTMidiMessageListener;

/** The keyboard widget a module places on its panel. Notes played on it go to the module (events 39
    and 40) and to `midiListener`; notes from MIDI input or the module are queued, applied on the
    message thread so the keys show them, and reported to the module only (events 41 and 42).

    Threads: QueueNoteOn, QueueNoteOff, ProcessMidiBuffer, AllNotesOff, SetNormalisedValue and
    SetNormalisedValueThreadSafe may be called from any thread; off the message thread they only
    append to `queue` under this widget's lock (`queueLock`) and trigger the deferred update. The
    host entries that reach them from another thread hold the module container's registry lock
    around the call (the order is that lock, then `queueLock`); the deferred update takes the
    queue out under `queueLock` and applies it after releasing it, so module code it runs never
    holds `queueLock`. Everything else, the state changes included, runs on the message thread. */
class ZTKeyboard : public juce::Component,
                   public ZTComponent,
                   public juce::SettableTooltipClient,
                   public DrovixKeyboardListener
{
public:
    ZTKeyboard (ZTCore* core, MyMidiKeyboardComponent::Orientation orientation);
    ~ZTKeyboard() override;

    void QueueNoteOn (int channel, int note, float velocity);
    void QueueNoteOff (int channel, int note, float velocity);

    /** Queues the note-ons and note-offs inside the input range; every other message is skipped. */
    void ProcessMidiBuffer (const juce::MidiBuffer* buffer);

    /** Ends the channel's notes (0 or less: every channel): at once on the message thread, else
        queued in order with the notes around it. */
    void AllNotesOff (int channel);

    void SetColours (juce::Colour whiteKeys, juce::Colour blackKeys, juce::Colour separators, juce::Colour mouseOver,
                     juce::Colour keyDown, juce::Colour labelText, juce::Colour blackKeyLabel,
                     juce::Colour buttonBackground, juce::Colour buttonArrow, juce::Colour shadow);
    void SetDefaultKeyMappings();

    /** The deferred update: applies the queued notes in order. Message thread. */
    void ApplyQueuedNotes();

    /** Ends every note, then plays note value x 127 on channel 1 at full velocity through the queue. */
    void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify) override;

    /** The same, once, on any thread: the setter above only queues off the message thread, so
        it needs none of the pending-value route that would play the note a second time. */
    void SetNormalisedValueThreadSafe (double normalised, bool updateWidget, bool notifyModule, bool notify) override;
    void ApplySkin (ZTSkin& skin) override;
    juce::String GetTypeName() override                      { return "keyboard"; }
    juce::String getTooltip() override                       { return GetTooltipText(); }

    void resized() override;
    void visibilityChanged() override;

    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override;

    MyKeyboardComponent& GetKeyboard() noexcept             { return *keyboard; }
    MyMidiKeyboardState& GetState() noexcept                { return keyboardState; }
    int GetNumQueuedNotes() const;

    ZTMidiMessageListener* midiListener = nullptr;
    int inputLowNote = 0, inputHighNote = 127;

private:
    enum class QueuedKind { noteOn, noteOff, allNotesOff };
    struct QueuedNote { QueuedKind kind; int channel, note; float velocity; };

    void handleAsyncUpdate() override                        { ApplyQueuedNotes(); }
    void enqueue (QueuedNote entry);
    void sendToModule (int event, int a, int b, int c);
    static juce::uint8 velocityByte (float velocity);

    MyMidiKeyboardState keyboardState;
    std::unique_ptr<MyKeyboardComponent> keyboard;
    bool applyingNoteOn = false, applyingNoteOff = false;
    juce::CriticalSection queueLock;
    std::vector<QueuedNote> queue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTKeyboard)
    JUCE_DECLARE_NON_COPYABLE (ZTKeyboard)
};
