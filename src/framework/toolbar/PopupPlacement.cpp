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
    auto position = host.getLocalPoint (&target, point);

    // Opened near the window's right or bottom edge, it moves in so all of it can be used.
    position.x = juce::jmax (0, juce::jmin (position.x, host.getWidth() - popup.getWidth()));
    position.y = juce::jmax (0, juce::jmin (position.y, host.getHeight() - popup.getHeight()));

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
