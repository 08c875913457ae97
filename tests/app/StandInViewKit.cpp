/*
 * Builds plain views in place of the product views and answers the main component's questions
 * about them. The Make functions hand out bare juce::Component pointers; the real types, Bar,
 * StandInList and StandInBanner, are known in this source alone, so the later calls get the view
 * back and find its type again with dynamic_cast. A null pointer or a view of another type fails
 * that cast, and the call then does nothing or returns an empty answer. The list starts without
 * rows: UpdateItems() copies them from the manager, and painting and FindItemBounds() work from
 * that copy.
 */
#include "StandInViewKit.h"

#include "products/ProductsManager.h"
#include "store/ZTInternet.h"

namespace
{
const juce::Colour barColour (0xff2d2d2d), textColour (0xffe0e0e0);

class Bar : public juce::Component
{
public:
    Bar (const juce::String& name, int height)
    {
        setName (name);
        setSize (100, height);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (barColour);
        g.setColour (textColour);
        g.setFont (15.0f);
        g.drawText (text, getLocalBounds().reduced (10, 0), juce::Justification::centredLeft);
    }

    juce::String text;
};

// Keeps its own copy of the IDs and names, so a change in the manager's view shows here after the
// next update(), not before.
class StandInList : public juce::Component
{
public:
    explicit StandInList (ProductsManager& m) : manager (m) { setName ("product list"); }

    void update()
    {
        rows.clearQuick();

        for (auto* product : manager.GetFilteredView())
            rows.add ({ product->GetProductID(), product->GetName() });

        // The height follows the number of rows: three products give 180 pixels, an empty view
        // gives 0. The width stays as the owner set it.
        setSize (getWidth(), rows.size() * StandInViewKit::rowHeight);
        // Needed when the new rows are as many as the old ones: the size is then unchanged and
        // setSize() alone would leave the old names on the screen.
        repaint();
    }

    // Gives the row's place in the list's own coordinates. The first match wins, so the third row
    // starts at y = 120; an ID that is not listed gives an empty rectangle.
    juce::Rectangle<int> boundsOf (const juce::String& productID) const
    {
        for (int i = 0; i < rows.size(); ++i)
            if (rows.getReference (i).id == productID)
                return { 0, i * StandInViewKit::rowHeight, getWidth(), StandInViewKit::rowHeight };

        return {};
    }

    void paint (juce::Graphics& g) override
    {
        g.setFont (16.0f);

        for (int i = 0; i < rows.size(); ++i)
        {
            juce::Rectangle<int> row (0, i * StandInViewKit::rowHeight, getWidth(), StandInViewKit::rowHeight);
            g.setColour (i % 2 == 0 ? juce::Colour (0xff262626) : juce::Colour (0xff2b2b2b));
            g.fillRect (row);
            g.setColour (textColour);
            g.drawText (rows.getReference (i).name, row.reduced (16, 0), juce::Justification::centredLeft);
        }
    }

private:
    struct Row { juce::String id, name; };
    ProductsManager& manager;
    juce::Array<Row> rows;
};

class StandInBanner : public juce::Component,
                      public juce::ActionBroadcaster
{
public:
    explicit StandInBanner (int count) : notifications (count) { setName ("banner"); }

    void paint (juce::Graphics& g) override { g.fillAll (barColour); }

    // Fixed when the banner is made, so notifications that reach the client later do not change
    // what GetNumNotifications() reports.
    const int notifications;
};
} // namespace

std::unique_ptr<juce::Component> StandInViewKit::MakeControlToolbar (int width, ProductsManager&)
{
    auto bar = std::make_unique<Bar> ("control toolbar", 70);
    bar->setSize (width, 70);
    bar->text = "Vaskel Audio Olvane";
    return bar;
}

std::unique_ptr<juce::Component> StandInViewKit::MakeSideNav (ProductsManager&)
{
    return std::make_unique<Bar> ("side navigation", 200);
}

std::unique_ptr<juce::Component> StandInViewKit::MakeListToolbar (ProductsManager&)
{
    return std::make_unique<Bar> ("list toolbar", 45);
}

std::unique_ptr<juce::Component> StandInViewKit::MakeListView (ProductsManager& manager)
{
    return std::make_unique<StandInList> (manager);
}

std::unique_ptr<juce::Component> StandInViewKit::MakeStatusStrip (juce::Component&)
{
    return std::make_unique<Bar> ("status strip", 16);
}

std::unique_ptr<juce::Component> StandInViewKit::MakeAnimation()
{
    auto animation = std::make_unique<juce::Component> ("animation");
    animation->setInterceptsMouseClicks (false, false);
    return animation;
}

std::unique_ptr<juce::Component> StandInViewKit::MakeBanner (bool fromServer)
{
    // The reference count is tested before getInstance(), so the client is asked only while
    // something holds it. Without a client, or when the banner is not from the server, the count
    // is 0.
    auto count = fromServer && ZTInternet::getReferenceCount() > 0 ? ZTInternet::getInstance()->GetNotifications().size() : 0;
    return std::make_unique<StandInBanner> (count);
}

void StandInViewKit::UpdateItems (juce::Component* listView)
{
    if (auto* list = dynamic_cast<StandInList*> (listView))
        list->update();
}

void StandInViewKit::UpdateAccountControls (juce::Component* controlToolbar)
{
    if (auto* bar = dynamic_cast<Bar*> (controlToolbar))
    {
        auto* client = ZTInternet::getReferenceCount() > 0 ? ZTInternet::getInstance() : nullptr;
        // The text is built anew from the plain name, so the suffix goes again after a sign-out.
        bar->text = juce::String ("Vaskel Audio Olvane") + (client != nullptr && client->IsLoggedIn() ? "  (signed in)" : "");
        bar->repaint();
    }
}

juce::Rectangle<int> StandInViewKit::FindItemBounds (juce::Component* listView, const juce::String& productID)
{
    if (auto* list = dynamic_cast<StandInList*> (listView))
        return list->boundsOf (productID);

    return {};
}

int StandInViewKit::GetNumNotifications (juce::Component* banner)
{
    if (auto* b = dynamic_cast<StandInBanner*> (banner))
        return b->notifications;

    return 0;
}

void StandInViewKit::AddBannerListener (juce::Component* banner, juce::ActionListener* listener)
{
    if (auto* b = dynamic_cast<StandInBanner*> (banner))
        b->addActionListener (listener);
}
