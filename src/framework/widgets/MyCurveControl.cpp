#include "framework/widgets/MyCurveControl.h"

MyCurveControl::MyCurveControl (ZTCore* instanceCore)
    : ZTCurveControl (instanceCore)
{
    SetControlMode (yDrivenMode);
}

void MyCurveControl::mouseUp (const juce::MouseEvent& e)
{
    ZTCurveControl::mouseUp (e);
}

juce::String MyCurveControl::GetTooltipText()
{
    return ZTCurveControl::GetTooltipText();
}

void MyCurveControl::SetValueFromText (double value, juce::String text)
{
    ZTCurveControl::SetValueFromText (value, std::move (text));
}
