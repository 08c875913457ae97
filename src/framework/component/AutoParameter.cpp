#include "framework/component/AutoParameter.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ParameterWake.h"
#include "framework/component/ZTComponent.h"

#include <cmath>

AutoParameter::AutoParameter (const juce::String& id, const juce::String& parameterName,
                              const juce::String& parameterLabel, ZTComponent* controlToBind)
    : juce::AudioProcessorParameterWithID (id, {}),
      isButton (isButtonControl (controlToBind)),
      name (parameterName),
      label (parameterLabel),
      control (controlToBind)
{
    // Made here, on the message thread, like a widget's: the update manager's weak references
    // then only share it.
    masterReference.getSharedPointer (this);
    watchFrom (controlToBind);
}

void AutoParameter::watchFrom (ZTComponent* c)
{
    if (c != nullptr)
        if (auto* gui = c->GetGuiManager())
            gui->GetUpdateManager().WatchParameter (*this);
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
    // Whatever the value, the host's word is the newer one: stamped before the value is stored,
    // so a restore that reads the stamp as older never misses the value.
    lastHostWrite.store (HostWordNow());
    hostMustHear.store (false);

    if (newValue == value.load())
        return;

    if (isButton.load())
    {
        newValue = newValue >= 0.5f ? 1.0f : 0.0f;

        if (newValue == value.load())
            return;
    }

    value.store (newValue);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingForWidget.store (false);

        if (auto* c = control.get())
        {
            c->DropPendingValue();
            c->SetNormalisedValue ((double) newValue, true, true, false);
        }

        return;
    }

    // Released after the value, so the message thread that sees the flag sees the value too.
    pendingForWidget.store (true, std::memory_order_release);

    if (auto* w = wake.load())
        w->Raise();
}

bool AutoParameter::ApplyPendingValue()
{
    if (! pendingForWidget.exchange (false, std::memory_order_acquire))
        return false;

    // Widget and module both take the host's value: a value the widget still had to show from
    // before would leave it showing (and the state saving) what the module no longer plays.
    if (auto* c = control.get())
    {
        c->DropPendingValue();
        c->SetNormalisedValue ((double) value.load(), true, true, false);
    }

    return true;
}

float AutoParameter::getDefaultValue() const
{
    if (auto* c = control.get())
        return hasStartValue.load() ? startValue.load() : (float) c->ValueToNormalised (c->defaultValue);

    return 0.0f;
}

void AutoParameter::TakeStartValue()
{
    if (control.get() == nullptr)
        return;

    startValue.store (value.load());
    hasStartValue.store (true);
}

bool AutoParameter::DropPendingValueOlderThan (juce::uint64 word)
{
    if (lastHostWrite.load() > word)
        return true;

    pendingForWidget.store (false);

    // A write that landed meanwhile raised the flag again after its stamp: it stays pending.
    if (lastHostWrite.load() > word)
    {
        pendingForWidget.store (true, std::memory_order_release);
        return true;
    }

    return false;
}

void AutoParameter::ReapplyHostValue()
{
    pendingForWidget.store (false);

    if (auto* c = control.get())
    {
        c->DropPendingValue();
        c->SetNormalisedValue ((double) value.load(), true, true, false);
    }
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
    value.store (0.0f);
    hasStartValue.store (false);
    heldForHost.store (false);
    pendingForWidget.store (false);
    hostMustHear.store (false);
    isButton.store (false);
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
    watchFrom (newControl);

    if (newControl != nullptr)
        takeValueOf (*newControl);
}

void AutoParameter::takeValueOf (ZTComponent& c)
{
    // The value this parameter held before binding (a pool entry's 0) is not the widget's: left
    // standing, a host would read it, and JUCE's wrappers would drop a host's write equal to it.
    // The module keeps its value: nothing changed for it.
    const auto normalised = c.GetNormalisedValue();
    const auto v = std::isfinite (normalised) ? (float) juce::jlimit (0.0, 1.0, normalised) : 0.0f;
    const bool changed = v != value.exchange (v);

    // Hosts listening now hear it at once; those that attach to the processor later and cannot
    // read it themselves hear it when they prepare it (AnnounceToHost), unless they speak first.
    hostMustHear.store (true);

    if (changed)
        sendValueChangedMessageToListeners (v);
}

bool AutoParameter::AnnounceToHost()
{
    if (! hostMustHear.exchange (false))
        return false;

    sendValueChangedMessageToListeners (value.load());
    return true;
}
