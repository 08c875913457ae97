#include "ToolbarTestSupport.h"

#include "framework/toolbar/CustomToolbarButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "support/ComponentImage.h"
#include "ui/DrawableCache.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** Keeps the drawing cache alive for the items of one test. */
struct Items : ::testing::Test
{
    Items()  { DrawableCache::AddUser(); }
    ~Items() override { DrawableCache::RemoveUser(); }
};

const juce::Colour background { 0xff24192f };
} // namespace

TEST_F (Items, ButtonClickIsALeftReleaseInsideTheItem)
{
    struct Case { const char* what; juce::Point<int> at; juce::ModifierKeys mods; int clicks; };
    const Case cases[] = {
        { "left inside",          { 5, 5 },   leftMouse,  1 },
        { "left at the last x",   { 37, 5 },  leftMouse,  1 },
        { "right inside",         { 5, 5 },   rightMouse, 0 },
        { "left at x = width",    { 38, 5 },  leftMouse,  0 },
        { "left above the item",  { 5, -1 },  leftMouse,  0 },
        { "left at y = height",   { 5, 37 },  leftMouse,  0 },
    };

    for (auto& c : cases)
    {
        CustomToolbarButton button (undoId, "Undo");
        button.setSize (38, 37);
        ClickCounter counter;
        button.addChangeListener (&counter);

        clickAt (button, c.at, c.mods);
        EXPECT_EQ (counter.deliver (button), c.clicks) << c.what;
    }
}

TEST_F (Items, SuppressNextClickSwallowsExactlyOne)
{
    CustomToolbarButton button (zoomId, "Zoom");
    button.setSize (38, 37);
    ClickCounter counter;
    button.addChangeListener (&counter);

    button.suppressNextClick = true;
    clickAt (button, { 5, 5 });
    EXPECT_EQ (counter.deliver (button), 0);
    EXPECT_FALSE (button.suppressNextClick);

    clickAt (button, { 5, 5 });
    EXPECT_EQ (counter.deliver (button), 1);

    // A right release clears it too: the flag is for the one release after the menu closed.
    button.suppressNextClick = true;
    clickAt (button, { 5, 5 }, rightMouse);
    clickAt (button, { 5, 5 });
    EXPECT_EQ (counter.deliver (button), 2);
}

TEST_F (Items, ButtonDrawsItsDisabledLookAlsoUnderADisabledParent)
{
    juce::Component parent;
    CustomToolbarButton button (settingsId, "Settings");
    parent.setSize (100, 37);
    button.setSize (38, 37);
    parent.addAndMakeVisible (button);

    EXPECT_TRUE (coloursMatch (paintToImage (button).getPixelAt (2, 2), background));
    EXPECT_EQ (button.GetDrawState (true, false), StateImageSet::hoverState);
    EXPECT_EQ (button.GetDrawState (true, true), StateImageSet::pushedState);

    parent.setEnabled (false);
    EXPECT_EQ (button.GetDrawState (true, true), StateImageSet::disabledState);

    const auto veiled = background.overlaidWith (juce::Colours::black.withAlpha (StateImageSet::disabledOverlayAlpha));
    EXPECT_TRUE (coloursMatch (paintToImage (button).getPixelAt (2, 2), veiled));
}

TEST_F (Items, ButtonsAskTheirPictureWidthAndNothingOnAVerticalToolbar)
{
    struct Case { int id; int width; };
    const Case cases[] = { { newPresetId, 70 }, { savePresetId, 64 }, { previousPresetId, 27 }, { undoId, 38 },
                           { oversamplingQualityId, 38 }, { updateAvailableId, 131 }, { loadPresetId, 39 } };

    for (auto& c : cases)
    {
        CustomToolbarButton button (c.id, "item");
        int preferred = 0, minimum = 0, maximum = 0;
        ASSERT_TRUE (button.getToolbarItemSizes (37, false, preferred, minimum, maximum)) << c.id;
        EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ c.width, c.width, c.width })) << c.id;

        preferred = -7;
        EXPECT_FALSE (button.getToolbarItemSizes (37, true, preferred, minimum, maximum)) << c.id;
        EXPECT_EQ (preferred, -7);
    }
}

TEST_F (Items, ContentAreaFollowsTheToolbarStyle)
{
    CustomToolbarButton button (helpId, "Help");
    button.setSize (38, 37);
    EXPECT_EQ (button.GetItemContentArea(), juce::Rectangle<int> (0, 0, 38, 37));

    button.setStyle (juce::Toolbar::iconsWithText);
    EXPECT_EQ (button.GetItemContentArea(), juce::Rectangle<int> (0, 0, 38, 20));

    button.setStyle (juce::Toolbar::textOnly);
    EXPECT_TRUE (button.GetItemContentArea().isEmpty());

    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

} // namespace olvane::test
