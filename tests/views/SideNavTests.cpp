// The side navigation: switching views, the marked button, the Sales alert and the layout.
#include "ViewsFixture.h"

#include "views/SideNav.h"

using namespace olvane::test;

namespace
{
struct SideNavigation : ViewsTest
{
    SideNavigation()
    {
        nav.setSize (80, 600);
        nav.UpdateSalesButton();
    }

    // Gathers the names in button order instead of stopping at the first, so a mark left behind on
    // a second button shows up in the comparison too.
    juce::StringArray markedButtons()
    {
        juce::StringArray names;

        for (int i = 0; i < 6; ++i)
            if (nav.GetButton (i).getToggleState())
                names.add (nav.GetButton (i).getName());

        return names;
    }

    SideNav nav { *manager };
};
} // namespace

TEST_F (SideNavigation, AClickClearsTheSearchSwitchesTheViewAndMarksOnlyItsButton)
{
    EXPECT_EQ (markedButtons(), juce::StringArray ("All"));
    // Gives the click a search to clear. The event this causes is awaited and then dropped, so
    // that only the click's own events are compared.
    manager->SetSearchText ("glass");
    ASSERT_TRUE (managerEvents.waitFor ("PM_SEARCH_CHANGED"));
    managerEvents.clear();

    nav.GetButtonForView (7)->triggerClick();
    // triggerClick only posts the click, so messages must run before anything changes. The extra
    // 50 ms let a surplus event arrive, and the exact list then also proves the order: search
    // first, view second.
    EventRecorder::pumpUntil ([&] { return managerEvents.count ("PM_PRODUCT_VIEW_CHANGED") > 0; });
    EventRecorder::pump (50);
    EXPECT_EQ (managerEvents.getMessages(), juce::StringArray ("PM_SEARCH_CHANGED", "PM_PRODUCT_VIEW_CHANGED"));
    EXPECT_EQ (manager->GetView(), 7);
    EXPECT_EQ (manager->GetSearchText(), "");
    EXPECT_EQ (markedButtons(), juce::StringArray ("Store"));

    // The current view's button again: nothing to clear, nothing to switch.
    managerEvents.clear();
    nav.GetButtonForView (7)->triggerClick();
    // No event is expected and so none can be awaited; a fixed time is given for an unwanted one
    // to appear.
    EventRecorder::pump (100);
    EXPECT_TRUE (managerEvents.getMessages().isEmpty());
    EXPECT_EQ (markedButtons(), juce::StringArray ("Store"));

    // A view without a button marks none.
    manager->SetView (6);
    // The view was changed without a click, so the buttons are brought into line by hand before
    // the check.
    nav.UpdateSalesButton();
    EXPECT_TRUE (markedButtons().isEmpty());
}

TEST_F (SideNavigation, OnlyAProductOnSaleThatIsNotOwnedRaisesTheSalesAlert)
{
    struct Case { bool onSale, owned, alert; };
    // The products 8001 to 8003 add up from case to case, so the one that raises the alert must
    // come last: earlier, it would keep the alert up for the cases after it.
    const Case cases[] = {
        { false, false, false },
        { true, true, false },
        { true, false, true },
    };

    int id = 8001;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.onSale) + " " + juce::String ((int) c.owned));
        forSale (juce::String (id), "Item " + juce::String (id), c.onSale, c.owned);
        ++id;
        nav.UpdateSalesButton();
        EXPECT_EQ (nav.IsShowingSalesAlert(), c.alert);
    }

    // The library view shows none of them; the alert holds all the same.
    EXPECT_EQ (manager->GetView(), 1);
    EXPECT_TRUE (manager->GetCurrentView().isEmpty());
}

TEST_F (SideNavigation, ButtonsTakeTheirDrawingsSizesAndStackInThreeGroups)
{
    struct Case { const char* name; int width, height, y; };
    // Each y is the one before plus that button's height plus a gap of 15 within a group or 20
    // between groups. All ends at 15 + 62 = 77, so Instruments starts at 97, Effects at 97 + 44 +
    // 15 = 156 and Store, in a new group, at 220 + 65 + 20 = 305.
    const Case cases[] = {
        { "All", 70, 62, 15 },
        { "Instruments", 70, 44, 15 + 62 + 20 },
        { "Effects", 70, 49, 97 + 44 + 15 },
        { "Updates", 70, 65, 156 + 49 + 15 },
        { "Store", 70, 58, 220 + 65 + 20 },
        { "Sales", 70, 63, 305 + 58 + 15 },
    };

    nav.resized();

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (cases[i].name);
        auto& button = nav.GetButton (i);
        EXPECT_EQ (button.getName(), cases[i].name);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (5, cases[i].y, cases[i].width, cases[i].height));
    }

    // Black behind, and a grey line in the middle of each 20-pixel gap between the groups.
    auto image = paintToImage (nav);
    EXPECT_EQ (image.getPixelAt (2, 300), juce::Colour (0xff000000));
    // The first gap covers y 77 to 96, with its line at 87; the pixel at 86 must still be black,
    // which catches a line that is too thick or one pixel too high.
    EXPECT_EQ (image.getPixelAt (40, 15 + 62 + 10), juce::Colour (0xff808080));
    EXPECT_EQ (image.getPixelAt (40, 220 + 65 + 10), juce::Colour (0xff808080));
    EXPECT_EQ (image.getPixelAt (40, 15 + 62 + 9), juce::Colour (0xff000000));
}
