/*
 * Tests the toolbar items themselves, without a toolbar around them: which mouse releases count as
 * clicks, how wide the items ask to be, and what they paint. Clicks are simulated with clickAt and
 * read from a ClickCounter, whose total keeps growing over a test. Painting is checked by
 * rendering an item to an image and comparing single pixels or the area in which two renderings
 * differ. The preset display and the MIDI button also need a core, so their tests build one
 * locally.
 */
#include "ToolbarTestSupport.h"

#include "framework/component/ZTCore.h"
#include "framework/toolbar/CustomGenericToolbarItem.h"
#include "framework/toolbar/CustomToolbarButton.h"
#include "framework/toolbar/CustomToolbarToggle.h"
#include "framework/toolbar/MIDIButton.h"
#include "framework/toolbar/ShoppingCartButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarPresetDisplay.h"
#include "framework/widgets/ZTLED.h"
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

/** The smallest rectangle holding every pixel in which two pictures differ. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), 8))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

/** The columns from the first to the last near-black pixel inside the preset field. */
juce::Range<int> darkColumns (const juce::Image& image, int top, int bottom)
{
    int first = -1, last = -1;

    for (int x = 19; x < 250; ++x)
        for (int y = top; y < bottom; ++y)
            if (image.getPixelAt (x, y).getBrightness() < 0.1f)
            {
                // Columns are visited from left to right, so the first hit stays the left edge and
                // the latest hit becomes the right one. The range's end is exclusive, hence last +
                // 1.
                first = first < 0 ? x : first;
                last = x;
            }

    return { first, last + 1 };
}
} // namespace

TEST_F (Items, ButtonClickIsALeftReleaseInsideTheItem)
{
    struct Case { const char* what; juce::Point<int> at; juce::ModifierKeys mods; int clicks; };
    // The item covers x from 0 to 37 and y from 0 to 36, so 37 is the last x that clicks, while x
    // = 38 and y = 37 are already outside. The release position decides, together with the left
    // button.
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
    // The flag is used up by the release it swallows, so nobody has to reset it.
    EXPECT_FALSE (button.suppressNextClick);

    clickAt (button, { 5, 5 });
    EXPECT_EQ (counter.deliver (button), 1);

    // A right release clears it too: the flag is for the one release after the menu closed.
    button.suppressNextClick = true;
    clickAt (button, { 5, 5 }, rightMouse);
    clickAt (button, { 5, 5 });
    // The total is cumulative: one click from before, none from the right release, and one from
    // the left release after it.
    EXPECT_EQ (counter.deliver (button), 2);
}

TEST_F (Items, ButtonDrawsItsDisabledLookAlsoUnderADisabledParent)
{
    juce::Component parent;
    CustomToolbarButton button (settingsId, "Settings");
    parent.setSize (100, 37);
    button.setSize (38, 37);
    parent.addAndMakeVisible (button);

    // The pixel at (2, 2) is near the corner, where the plain background is expected rather than
    // the picture.
    EXPECT_TRUE (coloursMatch (paintToImage (button).getPixelAt (2, 2), background));
    EXPECT_EQ (button.GetDrawState (true, false), StateImageSet::hoverState);
    EXPECT_EQ (button.GetDrawState (true, true), StateImageSet::pushedState);

    parent.setEnabled (false);
    // A JUCE component counts as disabled when a parent is, and that has to win over the hover and
    // pushed states even though the button's own flag was never changed.
    EXPECT_EQ (button.GetDrawState (true, true), StateImageSet::disabledState);

    // The expected colour is computed with the same overlay strength the button uses, so the check
    // follows a change of that constant.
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

        // A marker value: if it survives the call, the refusal for a vertical toolbar left the
        // output alone.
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
    // With a label the picture keeps the upper 20 of 37 pixels, and in the text-only style nothing
    // is left for it.
    EXPECT_EQ (button.GetItemContentArea(), juce::Rectangle<int> (0, 0, 38, 20));

    button.setStyle (juce::Toolbar::textOnly);
    EXPECT_TRUE (button.GetItemContentArea().isEmpty());

    // An unhandled key press goes on to the parent components, so a focused item doesn't swallow
    // Return.
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (Items, CartBadgeShowsTheCountAboveAndRightOfTheCentre)
{
    ShoppingCartButton cart (showCartId, "Show Cart");
    cart.setSize (38, 37);
    const auto plain = paintToImage (cart);

    // The badge's centre is (22, 9.5), which is 3 right of and 9 above the item's centre at (19,
    // 18.5).
    EXPECT_EQ (ShoppingCartButton::GetBadgeArea (38, 37), juce::Rectangle<float> (15.5f, 3.0f, 13.0f, 13.0f));

    cart.itemCount = 3;
    const auto badged = paintToImage (cart);
    const auto changed = differingArea (plain, badged);
    // The allowed area is slightly larger than the badge because its smoothed edge may touch
    // neighbouring pixels. Requiring a width of at least 12 then makes sure that nearly the whole
    // badge of 13 was drawn.
    EXPECT_TRUE (juce::Rectangle<int> (15, 2, 15, 15).contains (changed)) << changed.toString();
    EXPECT_GE (changed.getWidth(), 12);

    int white = 0;

    for (int y = 3; y < 16; ++y)
        for (int x = 16; x < 29; ++x)
            white += coloursMatch (badged.getPixelAt (x, y), juce::Colours::white, 40) ? 1 : 0;

    EXPECT_GT (white, 4) << "the digit";
    // This pixel is close to the badge's left edge at mid-height, away from the digit, so it shows
    // the badge's own red.
    EXPECT_TRUE (coloursMatch (badged.getPixelAt (17, 9), juce::Colour (0xffff0000), 30));
}

TEST_F (Items, PresetDisplayShowsItsNameOrAPromptWithinItsTextArea)
{
    // The display is built without a core here, which is enough for its text, tooltip and
    // painting.
    ToolbarPresetDisplay display (nullptr);
    display.setSize (275, 37);
    EXPECT_EQ (ToolbarPresetDisplay::GetShownText (""), "<Select Preset>");
    EXPECT_EQ (display.getTooltip(), "");

    const auto empty = paintToImage (display);
    const auto prompt = darkColumns (empty, 10, 28);
    EXPECT_GE (prompt.getStart(), 20);
    EXPECT_GT (prompt.getLength(), 40) << "the prompt is drawn";

    // Six repeats of 24 characters make 144, far more than fits in a text area of 204 pixels. The
    // dark columns must end by x = 224 but reach beyond 200, so the text is cut at the area's end
    // and not much earlier.
    display.presetName = juce::String::repeatedString ("A very long preset name ", 6);
    const auto shown = darkColumns (paintToImage (display), 10, 28);
    EXPECT_GE (shown.getStart(), 20);
    EXPECT_LE (shown.getEnd(), 20 + 204);
    EXPECT_GT (shown.getEnd(), 20 + 180) << "cut with an ellipsis at the area's end";
    // The tooltip carries the full name, so a name cut short in the field can still be read.
    // Without a name it stays empty instead of repeating the prompt.
    EXPECT_EQ (display.getTooltip(), display.presetName);

    // No disabled look: a disabled field draws as an enabled one.
    const auto enabled = paintToImage (display);
    display.setEnabled (false);
    EXPECT_TRUE (differingArea (enabled, paintToImage (display)).isEmpty());
}

TEST_F (Items, PresetDisplayClickOnlyClosesAnOpenList)
{
    PreferencesUser prefs;
    ZTCore core;
    PresetDouble presets;
    // The display finds the preset service through the core's GUI manager, so the double has to be
    // registered there before the first click.
    core.GetGuiManager()->SetPresetService (&presets);

    ToolbarPresetDisplay display (&core);
    display.setSize (275, 37);
    display.setVisible (true);
    ClickCounter counter;
    display.addChangeListener (&counter);

    clickAt (display, { 100, 10 });
    EXPECT_EQ (counter.deliver (display), 1);

    presets.dropListShowing = true;
    clickAt (display, { 100, 10 });
    // The total stays at 1. A click reported while the list shows would ask for the list again
    // just as that click is closing it.
    EXPECT_EQ (counter.deliver (display), 1) << "the click that lands while the list shows";

    presets.dropListShowing = false;
    clickAt (display, { 100, 10 });
    EXPECT_EQ (counter.deliver (display), 2);
}

TEST_F (Items, GenericItemTakesTheWidthOfTheComponentItHosts)
{
    CustomGenericToolbarItem item (firstModuleItemId);
    int preferred = 0, minimum = 0, maximum = 0;
    ASSERT_TRUE (item.getToolbarItemSizes (37, false, preferred, minimum, maximum));
    EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ 250, 5, 250 }));

    item.setBounds (40, 0, 250, 37);
    item.SetComponent (nullptr);
    // Without a component to host, the item keeps the bounds it had.
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (40, 0, 250, 37));

    {
        // The inner scope destroys the widget while the item lives on, which the check after the
        // scope depends on.
        juce::Component widget;
        widget.setSize (120, 30);
        item.SetComponent (&widget);
        // Position stays with the item and size comes from the widget, so x = 40 is kept while 250
        // x 37 becomes 120 x 30. The widget was never made visible here, so SetComponent has to do
        // it.
        EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (40, 0, 120, 30));
        EXPECT_TRUE (widget.isVisible());
        EXPECT_EQ (widget.getParentComponent(), &item);

        ASSERT_TRUE (item.getToolbarItemSizes (37, false, preferred, minimum, maximum));
        EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ 120, 5, 120 }));
        EXPECT_FALSE (item.getToolbarItemSizes (37, true, preferred, minimum, maximum));

        // Laid out by the toolbar at its thickness, the widget stays centred at its own size.
        item.setBounds (40, 0, 120, 37);
        // Centred vertically, the widget has (37 - 30) / 2 = 3.5 pixels above it, rounded down to
        // 3.
        EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (0, 3, 120, 30));
    }

    // The module deleted its widget: the item forgets it.
    ASSERT_TRUE (item.getToolbarItemSizes (37, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, 250);
}

TEST_F (Items, MidiButtonCarriesAnActivityLightThatLetsClicksThrough)
{
    PreferencesUser prefs;
    ZTCore core;
    MIDIButton button (midiLearnId, &core, "MIDI Learn");
    button.setSize (38, 37);
    // JUCE's getComponentAt finds nothing in an invisible component, so the button has to be
    // visible for the lookup below.
    button.setVisible (true);

    auto& light = button.GetActivityLight();
    EXPECT_EQ (light.getBounds(), juce::Rectangle<int> (5, 26, 27, 7));
    EXPECT_TRUE (light.isVisible());
    // The point (10, 28) lies inside the light's bounds, x 5 to 32 and y 26 to 33, yet the button
    // is found, so clicks on the light still work the button.
    EXPECT_EQ (button.getComponentAt (10, 28), &button);

    const auto off = paintToImage (button).getPixelAt (15, 29);
    light.SetValue (1.0);
    const auto on = paintToImage (button).getPixelAt (15, 29);
    EXPECT_TRUE (coloursMatch (on, juce::Colour (0xff00ccff), 10)) << on.toDisplayString (true);
    EXPECT_FALSE (coloursMatch (off, on, 10));
}

TEST_F (Items, ToggleDrawsItsStateButLeavesFlippingToTheToolbar)
{
    CustomToolbarToggle toggle (showHideCablesId, "Show/Hide Cables");
    toggle.setSize (38, 37);
    ClickCounter counter;
    toggle.addChangeListener (&counter);

    const auto off = paintToImage (toggle);
    clickAt (toggle, { 5, 5 });
    clickAt (toggle, { 5, 5 }, rightMouse);
    EXPECT_EQ (counter.deliver (toggle), 1);
    // The left click was reported and the right one was not, but the state is still off. Whoever
    // listens has to call SetToggled, as the next step does.
    EXPECT_FALSE (toggle.IsOn());

    toggle.SetToggled (true);
    EXPECT_FALSE (differingArea (off, paintToImage (toggle)).isEmpty());
    EXPECT_EQ (toggle.getTooltip(), "Show/Hide Cables");

    int preferred = 0, minimum = 0, maximum = 0;
    ASSERT_TRUE (toggle.getToolbarItemSizes (37, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, 38);
}

} // namespace olvane::test
