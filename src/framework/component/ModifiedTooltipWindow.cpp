/*
 * Answers JUCE's request for a component's tip text, either with the usual text or, for a value
 * widget, with an empty string after passing the hover to the instance's bubble manager.
 */
#include "framework/component/ModifiedTooltipWindow.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/ZTPrefs.h"

juce::String ModifiedTooltipWindow::getTipFor (juce::Component& c)
{
    auto* widget = dynamic_cast<ZTComponent*> (&c);
    auto* core = widget != nullptr ? widget->GetCore() : nullptr;

    if (widget == nullptr || widget->ordinaryTooltip || core == nullptr || ! widget->HasValueBubble())
        return juce::TooltipWindow::getTipFor (c);

    auto* gui = core->GetGuiManager();

    // The module container is a widget too, but its own hover must not raise a value bubble.
    if (gui == nullptr || widget == static_cast<ZTComponent*> (gui->GetZTContainer()))
        return juce::TooltipWindow::getTipFor (c);

    if (ZTPrefs::GetUserCount() > 0)
    {
        const auto* options = ZTPrefs::GetInterfaceOptions();

        if (! options->showTooltipsOnMouseDown && ! options->showTooltipsWhenAdjustingAControl)
            return {};
    }

    gui->GetToolTipManager().ComponentHovered (widget);
    return {};
}
