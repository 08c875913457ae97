#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ProductsManager;

/** Makes and drives the main component's views: the two toolbars, the side navigation, the product
    list, the status strip, the start-up animation and the notifications banner. The main component
    owns every view it is handed and calls only through this seam, so the program's views, a
    stand-in while a view is missing, or a recording test double plug in alike.

    Each Update and query takes the view the kit made; a null view is ignored. Message thread only.
*/
class ViewKit
{
public:
    virtual ~ViewKit() = default;

    virtual std::unique_ptr<juce::Component> MakeControlToolbar (int width, ProductsManager&) = 0;
    virtual std::unique_ptr<juce::Component> MakeSideNav (ProductsManager&) = 0;
    virtual std::unique_ptr<juce::Component> MakeListToolbar (ProductsManager&) = 0;
    virtual std::unique_ptr<juce::Component> MakeListView (ProductsManager&) = 0;
    virtual std::unique_ptr<juce::Component> MakeStatusStrip (juce::Component& owner) = 0;
    virtual std::unique_ptr<juce::Component> MakeAnimation() = 0;

    /** A banner holding the store client's notifications (fromServer) or the cached ones; the
        listener hears its "BANNER_CLOSE". */
    virtual std::unique_ptr<juce::Component> MakeBanner (bool fromServer) = 0;

    virtual void UpdateItems (juce::Component* listView) = 0;
    virtual void UpdateListToolbar (juce::Component* listToolbar) = 0;
    virtual void UpdateAccountControls (juce::Component* controlToolbar) = 0;
    virtual void UpdateSalesButton (juce::Component* sideNav) = 0;

    /** The bounds, within the list, of the first tile (in list order) showing the product; empty
        when none does. */
    virtual juce::Rectangle<int> FindItemBounds (juce::Component* listView, const juce::String& productID) = 0;

    virtual void SetAnimating (juce::Component* animation, bool on) = 0;

    virtual int GetNumNotifications (juce::Component* banner) = 0;
    virtual void SaveNotifications (juce::Component* banner, bool takeServerList) = 0;
    virtual void AddBannerListener (juce::Component* banner, juce::ActionListener*) = 0;

    /** The products manager is about to go while this view stays a little longer. */
    virtual void DetachFromManager (juce::Component* controlToolbar) { juce::ignoreUnused (controlToolbar); }
};
