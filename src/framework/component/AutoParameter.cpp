#include "framework/component/AutoParameter.h"

#include "framework/component/ZTComponent.h"

AutoParameter::AutoParameter (const juce::String& parameterName, const juce::String& parameterLabel,
                              ZTComponent* controlToBind)
    : isButton (isButtonControl (controlToBind)),
      name (parameterName),
      label (parameterLabel),
      control (controlToBind)
{
}

AutoParameter::~AutoParameter()
{
    masterReference.clear();
}

bool AutoParameter::isButtonControl (ZTComponent* c)
{
    // Of the framework's widgets only the push button and the toggle derived from it are JUCE
    // buttons.
    return c != nullptr && dynamic_cast<juce::Button*> (c->GetOwner()) != nullptr;
}

ZTComponent* AutoParameter::GetControl() const noexcept
{
    return control.get();
}

void AutoParameter::setValue (float newValue)
{
    if (newValue == value)
        return;

    if (isButton)
    {
        newValue = newValue >= 0.5f ? 1.0f : 0.0f;

        if (newValue == value)
            return;
    }

    value = newValue;

    if (auto* c = control.get())
        c->SetNormalisedValueThreadSafe ((double) newValue, true, true, false);
}

float AutoParameter::getDefaultValue() const
{
    if (auto* c = control.get())
        return (float) c->ValueToNormalised (c->defaultValue);

    return 0.0f;
}

juce::String AutoParameter::getName (int maximumLength) const
{
    auto text = name;

    if (label.isNotEmpty() && label != name)
        text = name + " (" + label + ")";

    return maximumLength <= 0 ? juce::String() : text.substring (0, maximumLength);
}

int AutoParameter::getNumSteps() const
{
    if (auto* c = control.get(); c != nullptr && c->GetNumSteps() > 0)
        return c->GetNumSteps();

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool AutoParameter::isDiscrete() const
{
    auto* c = control.get();
    return c != nullptr && c->IsDiscrete();
}

bool AutoParameter::isMetaParameter() const
{
    return control.get() != nullptr;
}

void AutoParameter::Detach()
{
    name.clear();
    label.clear();

    // A widget that has moved on to another parameter keeps it.
    if (auto* c = control.get(); c != nullptr && c->GetHostParameter() == this)
        c->SetHostParameter (nullptr);

    control = nullptr;
    value = 0.0f;
    isButton = false;
}

void AutoParameter::AttachControl (ZTComponent* newControl)
{
    if (newControl != nullptr)
    {
        isButton = isButtonControl (newControl);
        newControl->SetHostParameter (this);
    }
    else if (auto* c = control.get(); c != nullptr && c->GetHostParameter() == this)
    {
        c->SetHostParameter (nullptr);
    }

    control = newControl;
}
