#pragma once

#include "app/ViewKit.h"

/** Plain views in the main component's places, for building it without the product views (tests
    of the main component's own rules): bars of the right heights, and a list that shows the names
    of the manager's current view one row each. No banner notifications are cached, so a banner
    opens only from the store client's list. Message thread only. */
class StandInViewKit : public ViewKit
{
public:
    std::unique_ptr<juce::Component> MakeControlToolbar (int width, ProductsManager&) override;
    std::unique_ptr<juce::Component> MakeSideNav (ProductsManager&) override;
    std::unique_ptr<juce::Component> MakeListToolbar (ProductsManager&) override;
    std::unique_ptr<juce::Component> MakeListView (ProductsManager&) override;
    std::unique_ptr<juce::Component> MakeStatusStrip (juce::Component& owner) override;
    std::unique_ptr<juce::Component> MakeAnimation() override;
    std::unique_ptr<juce::Component> MakeBanner (bool fromServer) override;

    void UpdateItems (juce::Component* listView) override;
    void UpdateListToolbar (juce::Component*) override {}
    void UpdateAccountControls (juce::Component* controlToolbar) override;
    void UpdateSalesButton (juce::Component*) override {}
    juce::Rectangle<int> FindItemBounds (juce::Component* listView, const juce::String& productID) override;
    void SetAnimating (juce::Component*, bool) override {}
    int GetNumNotifications (juce::Component* banner) override;
    void SaveNotifications (juce::Component*, bool) override {}
    void AddBannerListener (juce::Component* banner, juce::ActionListener*) override;

    /** The height of one row of the stand-in list. */
    static constexpr int rowHeight = 60;
};
