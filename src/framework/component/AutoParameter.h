#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZTComponent;

/** The host-automation parameter of one automatable widget: the host reads and writes it as a
    normalised value, and the parameter passes the host's changes on to its widget.

    Once handed to the audio processor it belongs to the processor. The widget it is bound to is
    held weakly; when that widget has gone the parameter behaves as unbound.

    Threads: setValue comes from the host, usually on its audio thread; it writes only the value
    and hands the widget change to the widget's thread-safe setter. Everything else runs on the
    message thread. */
class AutoParameter : public juce::AudioProcessorParameter
{
public:
    AutoParameter (const juce::String& name, const juce::String& label, ZTComponent* control);
    ~AutoParameter() override;

    float getValue() const override                         { return value; }

    /** Stores the host's value (snapped to 0 or 1 for a button) and passes a change to the widget. */
    void setValue (float newValue) override;

    float getDefaultValue() const override;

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
        before is deleted only when the widget still owned it. */
    void AttachControl (ZTComponent* control);

    ZTComponent* GetControl() const noexcept;
    bool IsButton() const noexcept                          { return isButton; }
    void SetName (const juce::String& newName)              { name = newName; }

    /** The name and label as stored, without getName's composition. */
    const juce::String& GetNameText() const noexcept        { return name; }
    const juce::String& GetLabelText() const noexcept       { return label; }

    /** Stores a value that came from the widget, without passing it back. */
    void StoreValue (float newValue) noexcept               { value = newValue; }

private:
    static bool isButtonControl (ZTComponent* control);

    float value = 0.0f;
    bool isButton = false;
    juce::String name, label;
    juce::WeakReference<ZTComponent> control;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoParameter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoParameter)
};
