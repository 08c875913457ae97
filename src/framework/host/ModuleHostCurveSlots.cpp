// The host slots of the curve editor. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/widgets/ZTCurveControl.h"

// Builds a curve editor and returns the id that the other curve slots take, or 0 if adoptWidget
// refused it. Those slots all work the same way: they look the id up again on each call and
// forward their arguments unchanged to the widget, keeping nothing themselves. With an id that has
// no curve, a setter does nothing and a getter gives a fixed fallback or leaves its outputs alone,
// so a module gets no error from a stale id.
int ModuleHost::CurveCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTCurveControl> (widgetCore()), descriptor);
}

// The two ends go on in the order given; nothing is sorted or checked at this level.
void ModuleHost::CurveSetRange (int id, float a, float b)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetRange (a, b);
}

void ModuleHost::CurveSetStartLevel (int id, float level)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetStartLevel (level);
}

void ModuleHost::CurveSetEndLevel (int id, float level)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetEndLevel (level);
}

void ModuleHost::CurveSetControlPoint1 (int id, float x, float y)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetControlPoint1 (x, y);
}

void ModuleHost::CurveSetControlPoint2 (int id, float x, float y)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetControlPoint2 (x, y);
}

void ModuleHost::CurveSetCurveThickness (int id, float thickness)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetCurveThickness (thickness);
}

void ModuleHost::CurveSetBorderThickness (int id, float thickness)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetBorderThickness (thickness);
}

void ModuleHost::CurveSetRoundedCorners (int id, bool on)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetRoundedCorners (on);
}

void ModuleHost::CurveSetEditable (int id, bool on)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetEditable (on);
}

void ModuleHost::CurveSetHorizontal (int id, bool on)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetHorizontal (on);
}

// The colour is packed with alpha in the top byte, so 0x80ffffff is half-transparent white. The
// index goes to the widget without a range check here, as in the other three curve colour slots.
void ModuleHost::CurveSetBackgroundColour (int id, juce::uint32 argb, int index)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetBackgroundColour (juce::Colour (argb), index);
}

void ModuleHost::CurveSetCurveColour (int id, juce::uint32 argb, int index)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetCurveColour (juce::Colour (argb), index);
}

void ModuleHost::CurveSetBorderColour (int id, juce::uint32 argb, int index)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetBorderColour (juce::Colour (argb), index);
}

void ModuleHost::CurveSetGuideColour (int id, juce::uint32 argb, int index)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetGuideColour (juce::Colour (argb), index);
}

void ModuleHost::CurveSetOrder (int id, int order)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetOrder (order);
}

void ModuleHost::CurveSetControlMode (int id, int mode)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->SetControlMode (mode);
}

bool ModuleHost::CurveIsEditable (int id)
{
    auto* curve = findWidget<ZTCurveControl> (id);
    // The null test has to come first, since && stops there and IsEditable is never called on a
    // missing curve.
    return curve != nullptr && curve->IsEditable();
}

bool ModuleHost::CurveGetEditable (int id)
{
    // The same field as CurveIsEditable; the two differ only in what an unknown id answers,
    // and modules built elsewhere depend on each.
    auto* curve = findWidget<ZTCurveControl> (id);
    // An unknown id makes the left side true, so the answer is true where CurveIsEditable gives
    // false. Merging the two would change one of those answers.
    return curve == nullptr || curve->IsEditable();
}

int ModuleHost::CurveGetControlMode (int id)
{
    auto* curve = findWidget<ZTCurveControl> (id);
    // The fallback is a valid mode, so a caller cannot tell an unknown id from a curve that is in
    // free mode.
    return curve != nullptr ? curve->GetControlMode() : ZTCurveControl::freeMode;
}

int ModuleHost::CurveGetOrder (int id)
{
    auto* curve = findWidget<ZTCurveControl> (id);
    // Like the control mode, the fallback is an ordinary value: an unknown id reads as a quadratic
    // curve.
    return curve != nullptr ? curve->GetOrder() : ZTCurveControl::quadraticOrder;
}

// Writes nothing when the id has no curve, so the caller should initialise both points before the
// call. The same holds for the end points and the normalised control points.
void ModuleHost::CurveGetControlPointPositions (int id, juce::Point<float>* p1, juce::Point<float>* p2)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->GetControlPointPositions (p1, p2);
}

void ModuleHost::CurveGetEndPointPositions (int id, juce::Point<float>* start, juce::Point<float>* end)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->GetEndPointPositions (start, end);
}

void ModuleHost::CurveGetNormalisedControlPoints (int id, float* x1, float* y1, float* x2, float* y2)
{
    if (auto* curve = findWidget<ZTCurveControl> (id))
        curve->GetNormalisedControlPoints (x1, y1, x2, y2);
}

juce::Point<float> ModuleHost::CurveEvaluate (int id, float t)
{
    auto* curve = findWidget<ZTCurveControl> (id);
    // An unknown id gives the point (0, 0), which a real curve could also return.
    return curve != nullptr ? curve->Evaluate (t) : juce::Point<float>();
}

// A second name for CurveEvaluate. It calls that slot and does not look the curve up itself, so
// the two cannot drift apart.
juce::Point<float> ModuleHost::CurveGetPoint (int id, float t)
{
    return CurveEvaluate (id, t);
}
