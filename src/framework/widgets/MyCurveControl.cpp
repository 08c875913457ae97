/*
 * Edits one curve value between 0 and 1 by mouse, by menu and as text. The middle, 0.5, is linear;
 * lower values read as positive "Exp" percentages and higher ones as negative "Log" percentages.
 * GetTooltipText and SetValueFromText convert in opposite directions and must keep the same scale.
 * Typed values and the return to default also send a change message to tell listeners.
 */
#include "framework/widgets/MyCurveControl.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/SharedHelpers.h"

#include <cmath>

MyCurveControl::MyCurveControl (ZTCore* instanceCore)
    : ZTCurveControl (instanceCore)
{
    SetControlMode (yDrivenMode);
}

void MyCurveControl::mouseUp (const juce::MouseEvent& e)
{
    // The curve editor's release: mouse state 1, and a change message when the drag moved the
    // curve; then the cell's own menu.
    ZTCurveControl::mouseUp (e);

    if (IsPopupMenuClick (e) && ! e.mouseWasDraggedSinceMouseDown())
        showMenu (e.getScreenPosition());
}

void MyCurveControl::showMenu (juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    menu.addItem (editValueItem, TRANS ("Edit Value"));
    menu.addItem (returnToDefaultItem, TRANS ("Return To Default Value"), GetValue() != 0.5);

    auto* gui = GetGuiManager();
    const juce::Rectangle<int> at (screenPosition, screenPosition);
    ModalMenuRunner ownRunner;
    const int chosen = (gui != nullptr ? gui->GetMenuRunner() : static_cast<MenuRunner&> (ownRunner)).Show (menu, at);

    if (chosen == editValueItem && gui != nullptr)
    {
        gui->GetToolTipManager().EditValue (this);
    }
    else if (chosen == returnToDefaultItem)
    {
        SetValue (0.5, true, true, true);
        sendChangeMessage();
    }
}

juce::String MyCurveControl::GetTooltipText()
{
    // Maps 0 to 1 onto -1 to 1: a value of 0.25 gives -0.5 and reads "+50.0% (Exp)".
    const double c = 2.0 * GetValue() - 1.0;

    if (c == 0.0)
        return "Linear";

    return c < 0.0 ? juce::String::formatted ("+%0.1f%% (Exp)", -100.0 * c)
                   : juce::String::formatted ("-%0.1f%% (Log)", 100.0 * c);
}

void MyCurveControl::SetValueFromText (double number, juce::String text)
{
    double v = 0.5;

    if (! text.containsIgnoreCase ("lin") && number != 0.0)
    {
        // A word decides the side and the sign is then ignored, so "-50.0% (Log)" gives 0.75 as
        // shown. Without a word the sign decides: 50 gives 0.25.
        if (text.containsIgnoreCase ("exp"))
            v = 0.5 - std::abs (number) / 200.0;
        else if (text.containsIgnoreCase ("log"))
            v = 0.5 + std::abs (number) / 200.0;
        else
            v = 0.5 - number / 200.0;
    }

    // A typed value that is no number leaves the curve as it is.
    if (! std::isfinite (v))
        return;

    // Percentages beyond 100 end at the limits: 300 gives -1.0, stored as 0.
    SetValue (juce::jlimit (0.0, 1.0, v), true, true, true);
    sendChangeMessage();
}
