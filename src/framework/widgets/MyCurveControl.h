#pragma once

#include "framework/widgets/ZTCurveControl.h"

/** The curve cell of the MPE mapping table: a y-driven curve editor, so one amount bends the
    response between its levels. The table fills in the release menu, the tooltip and the typed
    amounts ("lin", "exp", "log"); until it does, those keep the curve editor's behaviour. It
    offers no control menu of its own.

    Message thread only, like its base. */
class MyCurveControl : public ZTCurveControl
{
public:
    explicit MyCurveControl (ZTCore* core);

    void mouseUp (const juce::MouseEvent& e) override;
    juce::String GetTooltipText() override;
    bool HasControlMenu() override                           { return false; }
    void SetValueFromText (double value, juce::String text) override;

private:
    JUCE_DECLARE_NON_COPYABLE (MyCurveControl)
};
