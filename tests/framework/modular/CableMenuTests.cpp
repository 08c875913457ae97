// The cable menus of jacks and groups, and what the jacks and groups paint.
#include "GestureFixture.h"

#include "framework/toolbar/ColorPicker.h"
#include "support/ComponentImage.h"

namespace olvane::test
{
TEST_F (GestureTest, TheMenuNamesItsItemsAfterTheCablesItCanReach)
{
    auto& patch = load (3);
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    // The menus opened below are dismissed without a choice, so the cases only read the menu text
    // and leave the cables as they are.
    menus->Dismiss();

    struct Case { const char* name; std::function<void()> open; const char* menu; };
    // In the expected text a submenu stands as name>[items], the number after # is the item's id,
    // and ~ marks the disconnect item where there is no cable to remove.
    const Case cases[] = {
        { "jack with a cable", [&] { patch.jack (0, 0)->ShowCableMenu ({ 3, 4 }); },
          "Set Cable Color>[Set Cable Color#1], Disconnect Cable#2" },
        { "jack without", [&] { patch.jack (0, 1)->ShowCableMenu ({ 3, 4 }); },
          "Set Global Cable Color>[Set Global Cable Color#1], Disconnect Cable#2~" },
        { "group with a cable", [&] { patch.group (0).ShowCableMenu ({ 3, 4 }); },
          "Set Cable Color>[Set Cable Color#1], Disconnect Cables#2" },
        { "group without", [&] { patch.group (2).ShowCableMenu ({ 3, 4 }); },
          "Set Global Cable Color>[Set Global Cable Color#1], Disconnect Cables#2~" },
    };

    for (const auto& c : cases)
    {
        c.open();
        EXPECT_EQ (menus->lastMenu, c.menu) << c.name;
    }

    // A right click opens the menu where the button went down, even after the pointer moved.
    auto& group = patch.group (2);

    // Group and jack go through the same steps. The casts give both pointers one type, which the
    // braced list needs.
    for (juce::Component* c : { static_cast<juce::Component*> (&group), static_cast<juce::Component*> (patch.jack (2, 0)) })
    {
        const auto down = centreOf (group);
        const auto shows = menus->shows;
        c->mouseDown (event (*c, down, rightButton));
        c->mouseUp (event (*c, down + juce::Point<int> (30, 30), rightButton, down));

        // The press was at the middle of a 20 x 20 component, which is (10, 10) in its own
        // coordinates. The release 30 pixels further on must not show up here.
        const auto screen = c->localPointToGlobal (juce::Point<int> (10, 10));
        // Both corners are the same point, so the menu is anchored to an empty rectangle at the
        // press.
        EXPECT_EQ (menus->lastArea, juce::Rectangle<int> (screen, screen));
        EXPECT_EQ (menus->shows, shows + 1);
    }

    // Switched off, no menu shows.
    const auto shows = menus->shows;
    group.popupMenuEnabled = false;
    group.ShowCableMenu ({ 1, 1 });
    EXPECT_EQ (menus->shows, shows);
}

TEST_F (GestureTest, AGlobalColourRecordsNothingAndRefreshesTheToolbar)
{
    auto& patch = load();
    patch.undo().clearUndoHistory();

    // Neither jack (4, 0) nor its group holds a cable, so the choice sets the colour for new
    // cables. Each pass uses its own colour, so the second cannot succeed on the result of the
    // first.
    for (bool onGroup : { false, true })
    {
        // The count is taken before the choice, so the check asks for exactly one refresh per
        // choice.
        const int refreshes = patch.shell.refreshes;
        const auto colour = onGroup ? juce::Colours::green : juce::Colours::red;

        if (onGroup)
            patch.group (4).ApplyCableMenuChoice (1, colour, false);
        else
            patch.jack (4, 0)->ApplyCableMenuChoice (1, colour, false);

        EXPECT_EQ (mgr().GetNewCableColour(), colour);
        EXPECT_FALSE (mgr().IsRandomColour());
        EXPECT_EQ (patch.shell.refreshes, refreshes + 1);
        EXPECT_FALSE (patch.undo().canUndo());
    }

    // The picker's own choice comes through the menu.
    menus->ChooseId (1);
    patch.jack (4, 0)->ShowCableMenu ({ 1, 1 });
    // No colour is passed in on this path. The menu answers with id 1 and the value has to come
    // from the picker.
    EXPECT_EQ (mgr().GetNewCableColour(), juce::Colour (ColorPicker::defaultColour));
}

TEST_F (GestureTest, RecolouringAndDisconnectingAreOneUndoStepEach)
{
    auto& patch = load (3);

    for (int i = 0; i < 3; ++i)
        patch.connect (patch.jack (0, i), patch.jack (1, i));

    const auto before = mgr().GetCables()[1]->GetColour();
    patch.undo().clearUndoHistory();

    // One choice on the group recolours its three cables, and all of that has to fit in one undo
    // step.
    patch.group (1).ApplyCableMenuChoice (1, juce::Colours::blue, false);
    EXPECT_EQ (patch.undo().getUndoDescription(), "Set Cable Color");

    for (auto* cable : mgr().GetCables())
        EXPECT_EQ (cable->GetColour(), juce::Colours::blue);

    patch.jack (0, 0)->ApplyCableMenuChoice (1, juce::Colours::yellow, false);
    EXPECT_EQ (mgr().GetCables()[0]->GetColour(), juce::Colours::yellow);
    EXPECT_EQ (mgr().GetCables()[1]->GetColour(), juce::Colours::blue);

    // The first undo takes back the yellow of cable 0, the second the blue of all three. Cable 1
    // was not touched by the yellow step, so its old colour returns only with the second.
    patch.undo().undo();
    patch.undo().undo();
    EXPECT_EQ (mgr().GetCables()[1]->GetColour(), before);

    // The answer is set before the menu opens, since ShowCableMenu acts on it at once. Id 2 is the
    // disconnect item.
    menus->ChooseId (2);
    patch.group (0).ShowCableMenu ({ 1, 1 });
    EXPECT_TRUE (mgr().GetCables().isEmpty());
    EXPECT_EQ (patch.undo().getUndoDescription(), "Disconnect Cables");

    patch.undo().undo();
    EXPECT_EQ (mgr().GetCables().size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_NE (cableBetween (patch.jack (0, i), patch.jack (1, i)), nullptr) << i;

    // A single jack's cable goes in its own step.
    menus->ChooseId (2);
    patch.jack (1, 2)->ShowCableMenu ({ 1, 1 });
    EXPECT_EQ (mgr().GetCables().size(), 2);
    EXPECT_EQ (patch.undo().getUndoDescription(), "Disconnect Cable");
}

TEST_F (GestureTest, TheMenuLeavesTheHoverLookWhereThePointerIs)
{
    auto& patch = load();
    auto& group = patch.group (3);

    // The pass with the pointer inside comes first, so the second has to clear a hover mark that
    // is already set.
    for (bool inside : { true, false })
    {
        pointer = inside ? centreOf (group) : juce::Point<int> (5, 5);
        group.ShowCableMenu ({ 1, 1 });
        EXPECT_EQ (group.isMouseOver, inside);

        patch.jack (3, 0)->ShowCableMenu ({ 1, 1 });
        EXPECT_EQ (patch.jack (3, 0)->isMouseOver, inside);
    }
}

//==============================================================================
TEST_F (GestureTest, AnOpenGroupOfSixShowsTheBuiltInPlatterAndOthersTheDrawnOne)
{
    // Six is tested with its neighbours on both sides, so a condition such as "six or more" would
    // fail at seven.
    for (int members : { 5, 6, 7 })
    {
        instance.reset();
        auto& patch = load (members);
        mgr().GetCableSettings().doJackPlatterAnimations = false;
        auto& group = patch.group (1);
        group.Expand (false);

        const int w = group.getWidth(), h = group.getHeight();
        juce::Image picture (juce::Image::ARGB, w, h, true);
        {
            // The Graphics object lives in a block of its own, so drawing is finished before the
            // pixels are read.
            juce::Graphics g (picture);
            group.paint (g);
        }

        const auto centre = picture.getPixelAt (w / 2, h / 2);
        const auto between = picture.getPixelAt (w / 8 + 1, h / 2);
        // Both samples must match with no tolerance: the hub in the middle and a point near the
        // left edge at half height. One match alone could be chance in the built-in picture.
        const bool drawn = coloursMatch (centre, juce::Colour (0xFF232323), 0) && coloursMatch (between, juce::Colour (0xFF3D3D3D), 0);
        EXPECT_EQ (drawn, members != 6) << members << " " << centre.toString() << " " << between.toString();

        // The picture's grey face shows between its drawn sockets.
        if (members == 6)
            EXPECT_GT (picture.getPixelAt (w / 2, h * 19 / 30).getBrightness(), 0.3f);
    }
}

TEST_F (GestureTest, ACollapsedGroupShowsThePlugOfItsFirstConnectedMember)
{
    auto& patch = load (2);
    auto& group = patch.group (1);
    // The empty group is painted before the connection is made, as this image is the reference for
    // the comparison.
    const auto empty = paintToImage (group);

    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    const auto plugged = paintToImage (group);

    int changed = 0;

    for (int y = 0; y < empty.getHeight(); ++y)
        for (int x = 0; x < empty.getWidth(); ++x)
            changed += empty.getPixelAt (x, y) != plugged.getPixelAt (x, y) ? 1 : 0;

    // The test asks for a clear difference and not for an exact picture, so the plug's drawing may
    // change without breaking it.
    EXPECT_GT (changed, 20);
}
} // namespace olvane::test
