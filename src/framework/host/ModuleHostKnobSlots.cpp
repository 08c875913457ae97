// The host slots of the knob. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/widgets/ZTKnob.h"

// Sets the range while the knob is still owned here, so it is in place before adoptWidget takes
// the widget over. The result of adoptWidget is returned as it is.
int ModuleHost::KnobCreate (ZTControlDescriptor* descriptor, double minimum, double maximum, double defaultValue)
{
    auto knob = std::make_unique<ZTKnob> (widgetCore());
    knob->SetInitialRange (minimum, maximum, defaultValue);
    return adoptWidget (std::move (knob), descriptor);
}

void ModuleHost::KnobSetRotaryRange (int id, float startDegrees, float endDegrees)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetRotaryRangeDegrees (startDegrees, endDegrees);
}

void ModuleHost::KnobSetDragSensitivity (int id, double factor)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetDragSensitivity (factor);
}

// Beyond passing the range on, this also writes the default into the knob's own fields. The value
// and its flag are set together, so hasDefault is not left true beside an older default.
void ModuleHost::KnobSetRange (int id, double minimum, double maximum, double defaultValue, bool bipolar, int steps)
{
    if (auto* knob = findWidget<ZTKnob> (id))
    {
        knob->SetRange (minimum, maximum, defaultValue, bipolar, steps);
        knob->defaultValue = defaultValue;
        knob->hasDefault = true;
    }
}

void ModuleHost::KnobSetDialRing (int id, const char* name)
{
    // A null name is allowed and becomes an empty string, since fromUTF8 must not be handed null.
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetDialRingSkin (name != nullptr ? juce::String::fromUTF8 (name) : juce::String());
}

void ModuleHost::KnobSetRingFollowsValue (int id, bool follows)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetRingFollowsValue (follows);
}

void ModuleHost::KnobSetRingValue (int id, double value)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetRingValue (value);
}

void ModuleHost::KnobSetSkew (int id, double skew, bool symmetric)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetSkew (skew, symmetric);
}

void ModuleHost::KnobSetSkewFromMidPoint (int id, double mid)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetSkewFromMidPoint (mid);
}

// Converts without moving the knob. With JUCE's plain linear mapping and a range of 0 to 10, a
// value of 2.5 gives 0.25; a skew changes that.
double ModuleHost::KnobValueToNormalised (int id, double value)
{
    auto* knob = findWidget<ZTKnob> (id);
    return knob != nullptr ? knob->valueToProportionOfLength (value) : 0.0;
}

// Uses the same conversion as KnobValueToNormalised, applied to the current value, so the two
// agree for equal values.
double ModuleHost::KnobGetNormalisedValue (int id)
{
    auto* knob = findWidget<ZTKnob> (id);
    return knob != nullptr ? knob->valueToProportionOfLength (knob->getValue()) : 0.0;
}

double ModuleHost::KnobNormalisedToValue (int id, double normalised)
{
    // The module's own conversion applies the skew, unlike the widget's NormalisedToValue.
    auto* knob = findWidget<ZTKnob> (id);
    // The fallback is 0.0 whatever range the caller has in mind, so for a range of 20 to 200 it
    // lies outside it.
    return knob != nullptr ? knob->proportionOfLengthToValue (normalised) : 0.0;
}

void ModuleHost::KnobSetLayerRotation (int id, bool back, bool top, bool topmost)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetLayerRotation (back, top, topmost);
}

void ModuleHost::KnobSetWrapAround (int id, bool wrap)
{
    if (auto* knob = findWidget<ZTKnob> (id))
        knob->SetWrapAround (wrap);
}
