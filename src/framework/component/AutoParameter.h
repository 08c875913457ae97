#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class ParameterWake;
class ZTComponent;

/** The host-automation parameter of one automatable widget: the host reads and writes it as a
    normalised value, and the parameter passes the host's changes on to its widget.

    Once handed to the audio processor it belongs to the processor. The widget it is bound to is
    held weakly; when that widget has gone the parameter behaves as unbound.

    Threads: setValue comes from the host, usually on its audio thread. Off the message thread it
    only stores the value, raises the pending flag (both atomic) and the processor's wake, and
    never touches the widget, which the message thread may be deleting at that moment; the wake
    (or else the instance's update manager's poll) pulls the pending value on the message thread
    (ApplyPendingValue) and hands it to the widget there.
    The value is also written by the widget side (StoreValue) from a module's thread, hence
    atomic; is-button is read by setValue, hence atomic. The flag that the host has yet to hear a
    bound widget's value is raised by AttachControl (message thread) and by a restore off the
    message thread (HostMustHearStoredValue, the host's thread), dropped by the host's word
    (setValue, HostSpoke: any thread) and taken by AnnounceToHost on the host's audio thread,
    hence atomic. The stamp of the host's last write (on a clock shared by every parameter, so a
    restore can tell which writes came after it), the start value and the hold are atomic for the
    same reason. Everything else (binding, names, the widget reference) runs on the message
    thread.

    Every parameter carries an id, "p000" for the first place of the processor's list and so on
    (IdForPlace): JUCE's LV2 wrapper names each parameter's URI after it and its VST3 wrapper
    derives the parameter's number from it, so hosts need it unique and the same in every run. */
class AutoParameter : public juce::AudioProcessorParameterWithID
{
public:
    AutoParameter (const juce::String& id, const juce::String& name, const juce::String& label, ZTComponent* control);
    ~AutoParameter() override;

    /** The id of the parameter at that place of the processor's list. */
    static juce::String IdForPlace (int place)           { return "p" + juce::String (place).paddedLeft ('0', 3); }

    float getValue() const override                         { return value.load(); }

    /** Stores the host's value (snapped to 0 or 1 for a button). On the message thread the widget
        gets it at once; elsewhere it waits for ApplyPendingValue. The host spoke last: the
        binding's value is not told to it any more (AnnounceToHost). */
    void setValue (float newValue) override;

    /** The value a fresh instance plays: the bound widget's value when the instance's start-up
        ended (TakeStartValue), else the widget's own default. A VST3 host's controller starts
        from it, and shows it until the host syncs, if it ever does. */
    float getDefaultValue() const override;

    /** Keeps the value the start-up left as the default a host reads. Message thread. */
    void TakeStartValue();

    /** The name, with the label in brackets when it says something else; at most maximumLength
        characters. */
    juce::String getName (int maximumLength) const override;
    juce::String getLabel() const override                  { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override;
    float getValueForText (const juce::String&) const override { return 0.0f; }

    /** True exactly while bound to a living widget. */
    bool isMetaParameter() const override;

    /** Unbinds and forgets name, label and value. */
    virtual void Detach();
    virtual void SetLabel (const juce::String& newLabel)    { label = newLabel; }

    /** Binds the parameter to a widget, or unbinds it with null. A parameter the widget held
        before is deleted only when the widget still owned it. A bound parameter takes the
        widget's normalised value, without passing it to the module, and tells the processor's
        listeners (the host) when it changed. */
    void AttachControl (ZTComponent* control);

    /** Tells the processor's listeners the bound widget's value, once per binding, unless the
        host has spoken about this parameter since (a write or a restore: the host knows that
        value, and a telling could only reach it after its word); false when there was nothing to
        tell. For a host's wrapper that began listening after the widgets were bound and cannot
        read the values itself (LV2): the processor calls it from its first block after the host
        prepared it. Audio thread (it takes only JUCE's listener locks, as the wrappers' own
        automation does there). */
    bool AnnounceToHost();

    /** The host has given this parameter's value (a restored state): what the binding had yet to
        tell it is not told. Any thread. */
    void HostSpoke() noexcept                               { hostMustHear.store (false); }

    /** The value stored now is one the host must hear (a restored state's, which is opaque to
        it): the next AnnounceToHost tells it, unless the host writes the parameter first. Any
        thread. */
    void HostMustHearStoredValue() noexcept                 { hostMustHear.store (true); }

    /** Hands a value the host set off the message thread to the bound widget, once; false when
        nothing was pending. Message thread. */
    bool ApplyPendingValue();
    bool HasPendingValue() const noexcept                   { return pendingForWidget.load(); }

    ZTComponent* GetControl() const noexcept;
    bool IsButton() const noexcept                          { return isButton.load(); }
    void SetName (const juce::String& newName)              { name = newName; }

    /** The name and label as stored, without getName's composition. */
    const juce::String& GetNameText() const noexcept        { return name; }
    const juce::String& GetLabelText() const noexcept       { return label; }

    /** When the host last wrote this parameter, on the clock of the host's words (any thread). */
    juce::uint64 LastHostWrite() const noexcept             { return lastHostWrite.load(); }

    /** A moment on the clock of the host's words: a write stamped after it is newer than
        whatever was taken at it (a restore the host handed in). Any thread. */
    static juce::uint64 HostWordNow() noexcept              { return ++hostWordClock; }

    /** Forgets a value the host wrote off the message thread that the widget has yet to take,
        when that write is not newer than `word`: something newer (a restore) replaces it. True
        when the host wrote after `word`. Message thread. */
    bool DropPendingValueOlderThan (juce::uint64 word);

    /** While held, the widget's own changes are neither stored here nor told to the host: a
        restore applied late moves the widget, and the host's later write must stand. Message
        thread. */
    void HoldHostValue (bool held) noexcept                 { heldForHost.store (held); }
    bool IsHeldForHost() const noexcept                     { return heldForHost.load(); }

    /** Hands the host's value to the widget and the module again, after a restore moved them.
        Message thread. */
    void ReapplyHostValue();

    /** What a write of the host's off the message thread raises, so the widget takes it at once
        rather than at the update manager's next poll; null for none. Set by the processor while
        no block runs; read by setValue on any thread. */
    void WakeOnHostWrites (ParameterWake* wakeToRaise) noexcept { wake.store (wakeToRaise); }

    /** Stores a value that came from the widget, without passing it back. */
    void StoreValue (float newValue) noexcept               { value.store (newValue); }

private:
    static bool isButtonControl (ZTComponent* control);

    /** Takes a newly bound widget's value; see AttachControl. */
    void takeValueOf (ZTComponent& control);

    /** Lets the control's update manager pull this parameter's pending values. */
    void watchFrom (ZTComponent* control);

    std::atomic<float> value { 0.0f };
    std::atomic<bool> isButton { false };
    std::atomic<bool> pendingForWidget { false };
    std::atomic<bool> hostMustHear { false };
    std::atomic<bool> heldForHost { false };
    std::atomic<ParameterWake*> wake { nullptr };
    std::atomic<juce::uint64> lastHostWrite { 0 };
    std::atomic<bool> hasStartValue { false };
    std::atomic<float> startValue { 0.0f };
    inline static std::atomic<juce::uint64> hostWordClock { 0 };
    juce::String name, label;
    juce::WeakReference<ZTComponent> control;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoParameter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoParameter)
};
