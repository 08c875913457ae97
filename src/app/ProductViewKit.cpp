/*
 * Builds the program's concrete views and passes later calls on to them, while its callers hold
 * plain juce::Component pointers and need none of the view headers. The Make methods return each
 * view as a unique_ptr, so the caller owns it and the kit keeps no pointer or other state. The
 * other methods receive such a view back and recover its real type with dynamic_cast, which gives
 * null both for a null pointer and for a view of another type. In either case a command does
 * nothing and a query returns an empty result.
 */
#include "app/ProductViewKit.h"

#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "views/BannerAd.h"
#include "views/ControlToolbar.h"
#include "views/EightiesAnimation.h"
#include "views/ProductListToolbar.h"
#include "views/ProductListView.h"
#include "views/SideNav.h"
#include "views/WebStatusNoticeWindow.h"

std::unique_ptr<juce::Component> ProductViewKit::MakeControlToolbar (int width, ProductsManager& manager)
{
    return std::make_unique<ControlToolbar> (width, &manager);
}

std::unique_ptr<juce::Component> ProductViewKit::MakeSideNav (ProductsManager& manager)
{
    return std::make_unique<SideNav> (manager);
}

std::unique_ptr<juce::Component> ProductViewKit::MakeListToolbar (ProductsManager& manager)
{
    return std::make_unique<ProductListToolbar> (manager);
}

std::unique_ptr<juce::Component> ProductViewKit::MakeListView (ProductsManager& manager)
{
    return std::make_unique<ProductListView> (manager);
}

std::unique_ptr<juce::Component> ProductViewKit::MakeStatusStrip (juce::Component& owner)
{
    // The strip takes its owner as a pointer and the shared ZTInternet instance by reference, so
    // asking for the strip also asks for that singleton.
    return std::make_unique<WebStatusNoticeWindow> (&owner, *ZTInternet::getInstance());
}

std::unique_ptr<juce::Component> ProductViewKit::MakeAnimation()
{
    return std::make_unique<EightiesAnimation>();
}

std::unique_ptr<juce::Component> ProductViewKit::MakeBanner (bool fromServer)
{
    return std::make_unique<BannerAd> (fromServer);
}

void ProductViewKit::UpdateItems (juce::Component* listView)
{
    if (auto* list = dynamic_cast<ProductListView*> (listView))
        list->UpdateItems();
}

void ProductViewKit::UpdateListToolbar (juce::Component* listToolbar)
{
    if (auto* bar = dynamic_cast<ProductListToolbar*> (listToolbar))
        bar->UpdateControls();
}

void ProductViewKit::UpdateAccountControls (juce::Component* controlToolbar)
{
    if (auto* bar = dynamic_cast<ControlToolbar*> (controlToolbar))
        bar->UpdateAccountControls();
}

void ProductViewKit::UpdateSalesButton (juce::Component* sideNav)
{
    if (auto* nav = dynamic_cast<SideNav*> (sideNav))
        nav->UpdateSalesButton();
}

// The result is empty both when the view is no ProductListView and when the list does not find the
// product. The list's own answer decides, so whatever it may have left in bounds after a failed
// search is dropped.
juce::Rectangle<int> ProductViewKit::FindItemBounds (juce::Component* listView, const juce::String& productID)
{
    juce::Rectangle<int> bounds;

    if (auto* list = dynamic_cast<ProductListView*> (listView); list == nullptr || ! list->FindItemBounds (productID, bounds))
        return {};

    return bounds;
}

void ProductViewKit::SetAnimating (juce::Component* animation, bool on)
{
    if (auto* a = dynamic_cast<EightiesAnimation*> (animation))
        a->SetAnimating (on);
}

// A missing or foreign banner counts as one without notifications, so callers can compare the
// number with zero without testing the pointer first.
int ProductViewKit::GetNumNotifications (juce::Component* banner)
{
    if (auto* b = dynamic_cast<BannerAd*> (banner))
        return b->GetNotifications().size();

    return 0;
}

void ProductViewKit::SaveNotifications (juce::Component* banner, bool takeServerList)
{
    if (auto* b = dynamic_cast<BannerAd*> (banner))
        b->SaveNotifications (takeServerList);
}

void ProductViewKit::AddBannerListener (juce::Component* banner, juce::ActionListener* listener)
{
    if (auto* b = dynamic_cast<BannerAd*> (banner))
        b->addActionListener (listener);
}

void ProductViewKit::DetachFromManager (juce::Component* controlToolbar)
{
    if (auto* bar = dynamic_cast<ControlToolbar*> (controlToolbar))
        bar->DetachProductsManager();
}
