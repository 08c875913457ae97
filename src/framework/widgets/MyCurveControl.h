#pragma once

#include "framework/widgets/ZTCurveControl.h"

/** The curve cell of the MPE mapping table: a y-driven curve editor, so one amount bends the
    response between its levels. Its value v (0 to 1) stands for the curve amount c = 2v - 1, 0.5
    being linear. A release after a drag tells the listeners; a popup click offers "Edit Value"
    and "Return To Default Value"; its text reads and takes amounts as percentages ("Exp" below
    linear, "Log" above). It offers no control menu of its own.

    Message thread only, like its base. */
class MyCurveControl : public ZTCurveControl
{
public:
    explicit MyCurveControl (ZTCore* core);

    void mouseUp (const juce::MouseEvent& e) override;

    /** "Linear", "+25.0% (Exp)" for c = -0.25, "-10.0% (Log)" for c = 0.1. */
    juce::String GetTooltipText() override;
    bool HasControlMenu() override                           { return false; }

    /** A typed amount: "lin" or 0 is linear; "exp" and "log" choose the side of a percentage,
        which otherwise bends towards Exp when positive. */
    void SetValueFromText (double value, juce::String text) override;

    /** Items of the release menu. */
    enum MenuItem { editValueItem = 1, returnToDefaultItem = 2 };

private:
    void showMenu (juce::Point<int> screenPosition);

    JUCE_DECLARE_NON_COPYABLE (MyCurveControl)
};
