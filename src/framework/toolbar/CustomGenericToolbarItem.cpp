/*
 * Gives a component made elsewhere a slot in the toolbar. SetComponent takes it in as a child,
 * getToolbarItemSizes reports its width, and contentAreaChanged centres it again after a layout.
 * They reach it through a safe pointer, so a deleted widget reads as null.
 */
#include "framework/toolbar/CustomGenericToolbarItem.h"

CustomGenericToolbarItem::CustomGenericToolbarItem (int id)
    : MyBorderToolbarItem (id, {})
{
}

CustomGenericToolbarItem::~CustomGenericToolbarItem()
{
    // The module owns its widget: hand it back unparented rather than leave it in a dead item.
    if (auto* c = hostedComponent.getComponent())
        removeChildComponent (c);
}

bool CustomGenericToolbarItem::getToolbarItemSizes (int, bool isVertical, int& preferred, int& minimum, int& maximum)
{
    if (isVertical)
        return false;

    auto* c = hostedComponent.getComponent();
    preferred = c != nullptr ? c->getWidth() : widthWithoutComponent;
    minimum = minimumWidth;
    // The item can shrink to 5 pixels but not grow past its component: a 120 pixel widget gives
    // 120, 5, 120.
    maximum = preferred;
    return true;
}

void CustomGenericToolbarItem::contentAreaChanged (const juce::Rectangle<int>&)
{
    if (auto* c = hostedComponent.getComponent())
        c->centreWithSize (c->getWidth(), c->getHeight());
}

void CustomGenericToolbarItem::SetComponent (juce::Component* component)
{
    if (component == nullptr)
        return;

    hostedComponent = component;
    component->setVisible (true);
    addAndMakeVisible (component);
    setBounds (getX(), getY(), component->getWidth(), component->getHeight());
}
