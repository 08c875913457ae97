#pragma once

#include "framework/toolbar/MyBorderToolbarItem.h"

/** A toolbar item that shows a component a loaded module put into the toolbar. The item takes
    the component's width and keeps it centred; it never deletes it (the module's registry
    does).

    Message thread only. */
class CustomGenericToolbarItem : public MyBorderToolbarItem
{
public:
    explicit CustomGenericToolbarItem (int itemId);
    ~CustomGenericToolbarItem() override;

    bool getToolbarItemSizes (int toolbarThickness, bool isVertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>& area) override;

    /** Hosts the component: shown, a child of the item, and the item takes its size where it
        stands. Null changes nothing. */
    void SetComponent (juce::Component* component);
    juce::Component* GetComponent() const noexcept            { return hostedComponent.getComponent(); }

    static constexpr int widthWithoutComponent = 250;
    static constexpr int minimumWidth = 5;

private:
    // The module may delete its widget while the toolbar still holds the item.
    juce::Component::SafePointer<juce::Component> hostedComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomGenericToolbarItem)
};
