#pragma once

#include "app/ViewKit.h"

/** The program's own views: ControlToolbar, SideNav, ProductListToolbar, ProductListView,
    WebStatusNoticeWindow, EightiesAnimation and BannerAd. Each call takes the view this kit made
    (a view of another type is ignored). Message thread only. */
class ProductViewKit : public ViewKit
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
    void UpdateListToolbar (juce::Component* listToolbar) override;
    void UpdateAccountControls (juce::Component* controlToolbar) override;
    void UpdateSalesButton (juce::Component* sideNav) override;
    juce::Rectangle<int> FindItemBounds (juce::Component* listView, const juce::String& productID) override;
    void SetAnimating (juce::Component* animation, bool on) override;
    int GetNumNotifications (juce::Component* banner) override;
    void SaveNotifications (juce::Component* banner, bool takeServerList) override;
    void AddBannerListener (juce::Component* banner, juce::ActionListener*) override;
    void DetachFromManager (juce::Component* controlToolbar) override;
};
