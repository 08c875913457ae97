#include "framework/toolbar/PopupPlacement.h"

#include "framework/component/GuiManager.h"

namespace PopupPlacement
{
juce::Component& FindHost (juce::Component& target)
{
    if (auto* gui = target.findParentComponentOfClass<GuiManager>())
        return *gui;

    if (dynamic_cast<GuiManager*> (&target) != nullptr)
        return target;

    return *target.getTopLevelComponent();
}

void Open (juce::Component& popup, juce::Component& target, juce::Point<int> point)
{
    // A second registration is ignored by the desktop's listener list.
    juce::Desktop::getInstance().addGlobalMouseListener (&popup);

    auto& host = FindHost (target);
    const auto position = host.getLocalPoint (&target, point);
    popup.setVisible (true);
    host.addChildComponent (popup);
    popup.toFront (false);
    popup.setTopLeftPosition (position);
}

void Close (juce::Component& popup)
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&popup);

    if (auto* parent = popup.getParentComponent())
        parent->removeChildComponent (&popup);
}

bool Contains (juce::Component& popup, const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&popup).getPosition();
    return p.x >= 0 && p.y >= 0 && p.x < popup.getWidth() && p.y < popup.getHeight();
}
} // namespace PopupPlacement
