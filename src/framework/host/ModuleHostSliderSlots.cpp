// The host slots of the slider. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/widgets/ZTSlider.h"

// Creation has two steps: the slider is adopted first, and its range is set only once it has an
// id.
int ModuleHost::SliderCreate (ZTControlDescriptor* descriptor, juce::uint8 style, double minimum, double maximum,
                              double defaultValue, int steps)
{
    // The style byte is cast straight to JUCE's enum without a check, so its number must match a
    // SliderStyle value; 0, for instance, is LinearHorizontal, the first one.
    auto slider = std::make_unique<ZTSlider> (widgetCore(), (juce::Slider::SliderStyle) style);
    // Taken before the move, because the unique_ptr is null afterwards.
    auto* created = slider.get();
    const int id = adoptWidget (std::move (slider), descriptor);

    // An id of 0 means the slider was not adopted and may already be destroyed, so the raw pointer
    // must not be used then.
    if (id != 0)
        created->SetRange (minimum, maximum, defaultValue, steps);

    return id;
}

void ModuleHost::SliderSetSkew (int id, double skew, bool symmetric)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetSkew (skew, symmetric);
}

void ModuleHost::SliderSetSkewFromMidPoint (int id, double mid)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetSkewFromMidPoint (mid);
}

// Makes the same SetRange call as SliderCreate, with the arguments in the same order, so a range
// given at creation can be replaced later.
void ModuleHost::SliderSetRange (int id, double minimum, double maximum, double defaultValue, int steps)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetRange (minimum, maximum, defaultValue, steps);
}

void ModuleHost::SliderSetDragSensitivity (int id, double factor)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetDragSensitivity (factor);
}

void ModuleHost::SliderSetHandleSize (int id, int width, int height)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetHandleSize (width, height);
}

void ModuleHost::SliderSetTrackThickness (int id, int thickness)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetTrackThickness (thickness);
}

void ModuleHost::SliderSetRelativeDrag (int id, bool relative)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetRelativeDrag (relative);
}

void ModuleHost::SliderSetTrackStartInset (int id, int pixels)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetTrackStartInset (pixels);
}

void ModuleHost::SliderSetTrackEndInset (int id, int pixels)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetTrackEndInset (pixels);
}

// Turns a value into its place along the track. On a range of 0 to 10 without skew, 5 gives 0.5.
// An id with no slider gives 0.0, the same answer as the range's minimum, so the result does not
// show whether the slider exists.
double ModuleHost::SliderValueToNormalised (int id, double value)
{
    auto* slider = findWidget<ZTSlider> (id);
    return slider != nullptr ? slider->valueToProportionOfLength (value) : 0.0;
}

double ModuleHost::SliderGetNormalisedValue (int id)
{
    auto* slider = findWidget<ZTSlider> (id);
    // The same conversion as SliderValueToNormalised, applied to the slider's current value.
    return slider != nullptr ? slider->valueToProportionOfLength (slider->getValue()) : 0.0;
}

double ModuleHost::SliderNormalisedToValue (int id, double normalised)
{
    // The module's own conversion applies the skew, unlike the widget's NormalisedToValue.
    auto* slider = findWidget<ZTSlider> (id);
    // The inverse of SliderValueToNormalised. The 0.0 for an id with no slider is a plain number
    // and may lie outside the range the caller has in mind, for example 20 to 20000.
    return slider != nullptr ? slider->proportionOfLengthToValue (normalised) : 0.0;
}

// The bottom offset comes first here, whereas SliderSetHandleTravelInsets takes the top first.
// Both are ints, so swapped arguments compile without a warning.
void ModuleHost::SliderSetSlant (int id, int bottomOffset, int topOffset)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetSlant (bottomOffset, topOffset);
}

void ModuleHost::SliderSetHandleTravelInsets (int id, int top, int bottom)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetHandleTravelInsets (top, bottom);
}

void ModuleHost::SliderSetUseHitShape (int id, bool use)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetUseHitShape (use);
}

// The order is left, right, top, bottom, which differs from the top, left, bottom, right of JUCE's
// BorderSize.
void ModuleHost::SliderSetHitShapeInsets (int id, int left, int right, int top, int bottom)
{
    if (auto* slider = findWidget<ZTSlider> (id))
        slider->SetHitShapeInsets (left, right, top, bottom);
}
