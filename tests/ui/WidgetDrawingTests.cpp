// The standard widgets drawn by ZTLookAndFeel, painted into images and probed.
#include "support/ComponentImage.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

using olvane::test::coloursMatch;
using olvane::test::paintToImage;

namespace
{
    // The look and feel is a member of the fixture and the components are locals of the tests, so
    // the components are gone before it, as JUCE requires. Each test gets a fixture of its own and
    // so starts from an unchanged theme.
    class WidgetDrawing : public ::testing::Test
    {
    protected:
        /** Gives a component of the test this look and feel, which outlives it. */
        template <typename ComponentType>
        ComponentType& styled (ComponentType& c, int w, int h)
        {
            c.setLookAndFeel (&lf);
            c.setBounds (0, 0, w, h);
            return c;
        }

        /** Paints through one drawing operation into an image of its own. */
        template <typename Paint>
        static juce::Image paintWith (int w, int h, Paint&& paint)
        {
            // Cleared to transparent, so alpha 0 in a test means that the operation did not paint
            // there.
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            paint (g);
            // juce::Image is a reference-counted handle, so the caller receives the very pixels
            // painted here, not a copy of them.
            return image;
        }

        // Stops at the first pixel that passes; right and bottom edges are exclusive. Keep the
        // area inside the image: JUCE reads a pixel outside as transparent black, whose brightness
        // of 0 would pass the tests for dark pixels below.
        static bool anyPixel (const juce::Image& image, juce::Rectangle<int> area,
                              const std::function<bool (juce::Colour)>& test)
        {
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (test (image.getPixelAt (x, y)))
                        return true;

            return false;
        }

        ZTLookAndFeel lf;
    };

    // Reads the expected colour from the theme itself, so that changing a theme colour does not
    // break the tests that use a key.
    juce::Colour theme (const ZTLookAndFeel& lf, const char* key)   { return lf.GetColour (key); }
} // namespace

TEST_F (WidgetDrawing, ARoundButtonWithoutCurveSizeHasCornerOneAndOnlyItsLightOutline)
{
    juce::TextButton button;
    styled (button, 60, 30).getProperties().set ("style", "round");

    const auto plain = paintToImage (button);
    EXPECT_EQ (plain.getPixelAt (30, 15).getAlpha(), 0) << "no background colour: nothing inside";
    // The outline may be translucent or partly covered, so its alpha is replaced by 255 and only
    // the colour is compared, within 3.
    EXPECT_TRUE (coloursMatch (plain.getPixelAt (30, 1).withAlpha ((juce::uint8) 255), juce::Colour (0xffd3d3d3), 3));
    EXPECT_GT (plain.getPixelAt (1, 1).getAlpha(), 0) << "a corner of 1 leaves the corner pixel covered";

    // Must paint the same corner pixel as the button without the property, which shows that the
    // curve size has a lower limit of 1.
    button.getProperties().set ("curveSize", 0.5);
    const auto half = paintToImage (button);
    EXPECT_EQ (half.getPixelAt (1, 1), plain.getPixelAt (1, 1)) << "below 1 counts as 1";

    button.getProperties().set ("curveSize", 10);
    EXPECT_EQ (paintToImage (button).getPixelAt (1, 1).getAlpha(), 0) << "a real curve leaves the corner empty";

    // The property is text in hexadecimal with alpha first: opaque green.
    button.getProperties().set ("backButtonColor", "ff00ff00");
    EXPECT_EQ (paintToImage (button).getPixelAt (30, 15), juce::Colour (0xff00ff00));

    // The state wins over the button's own background, and a round button under the mouse takes
    // the pushed colour, not the hover colour of an ordinary one.
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (paintToImage (button).getPixelAt (30, 15), theme (lf, "button-pushed"));
}

TEST_F (WidgetDrawing, AButtonFillsByStateAndAToggledOneTheOtherWayRound)
{
    juce::TextButton button;
    styled (button, 60, 30);

    struct Case { bool toggled; juce::Button::ButtonState state; const char* fill; };
    // Switching a button on swaps the normal and the pushed fill, so pressing a toggled button
    // shows the look of one that is off and at rest.
    const Case cases[] = {
        { false, juce::Button::buttonNormal, "button-normal" },
        { false, juce::Button::buttonOver,   "button-hover" },
        { false, juce::Button::buttonDown,   "button-pushed" },
        { true,  juce::Button::buttonNormal, "button-pushed" },
        { true,  juce::Button::buttonDown,   "button-normal" },
    };

    for (auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setState (c.state);
        const auto image = paintToImage (button);
        EXPECT_EQ (image.getPixelAt (30, 15), theme (lf, c.fill)) << c.fill << " toggled " << c.toggled;
    }

    // The last case leaves the button toggled and down, so both are reset before the resting
    // outline is probed at the left edge.
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonNormal);
    EXPECT_EQ (paintToImage (button).getPixelAt (0, 15), theme (lf, "button-outline-normal"));
}

TEST_F (WidgetDrawing, TextColourFollowsTheStateUnlessTheButtonNamesOne)
{
    // Wide letters give strokes thick enough for some pixels to carry the full text colour, not
    // just blended edges.
    juce::TextButton button ("WWWWWW");
    styled (button, 120, 30);

    // Paints the button anew on each call, so it reports on the state and properties of that
    // moment. The tolerance of 8 allows for smoothing of the glyphs.
    const auto hasText = [&] (juce::Colour colour)
    {
        return anyPixel (paintToImage (button), button.getLocalBounds(),
                         [colour] (juce::Colour c) { return coloursMatch (c, colour, 8); });
    };

    EXPECT_TRUE (hasText (theme (lf, "button-text-normal")));

    button.getProperties().set ("textColor", "ff00ff00");
    EXPECT_TRUE (hasText (juce::Colours::lime));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (hasText (juce::Colours::lime));
    button.setEnabled (false);
    EXPECT_TRUE (hasText (juce::Colours::lime)) << "disabled included";

    // The button is still disabled, so without a colour of its own it must fall back to the
    // disabled text colour and not to the normal one.
    button.getProperties().remove ("textColor");
    EXPECT_TRUE (hasText (theme (lf, "button-text-disabled")));
}

TEST_F (WidgetDrawing, ASliderStyleToggleShowsOnlyTheSwitch)
{
    juce::ToggleButton toggle ("Some text");
    styled (toggle, 62, 34).getProperties().set ("style", "custom_checkbox_slider");

    // The knob sits right when on, left when off (view box 31 x 17, drawn at twice the size).
    toggle.setToggleState (true, juce::dontSendNotification);
    // Probes (45, 17) and (17, 17) are (22.5, 8.5) and (8.5, 8.5) in the view box: one lies on the
    // knob and the other on the track. Switched off, they change places, and the track changes
    // colour as well.
    auto on = paintToImage (toggle);
    EXPECT_TRUE (coloursMatch (on.getPixelAt (45, 17), juce::Colour (0xffdcdcdc)));
    EXPECT_TRUE (coloursMatch (on.getPixelAt (17, 17), juce::Colour (0xffc747b2)));

    toggle.setToggleState (false, juce::dontSendNotification);
    auto off = paintToImage (toggle);
    EXPECT_TRUE (coloursMatch (off.getPixelAt (17, 17), juce::Colour (0xff79797a)));
    EXPECT_TRUE (coloursMatch (off.getPixelAt (45, 17), juce::Colour (0xff24192f)));

    toggle.setState (juce::Button::buttonOver);
    EXPECT_TRUE (coloursMatch (paintToImage (toggle).getPixelAt (31, 1), juce::Colour (0xffffd2fe)))
        << "hover frames the switch";
}

TEST_F (WidgetDrawing, ADisabledRadioShowsTheDisabledPictureWhateverTheCallerSays)
{
    juce::ToggleButton radio;
    // A group id other than 0 is what makes a toggle a radio button; the number itself does not
    // matter.
    radio.setRadioGroupId (7);
    radio.setEnabled (false);

    const auto image = paintWith (30, 30, [&] (juce::Graphics& g)
    {
        // The arguments say ticked and enabled while the component is disabled. The picture has to
        // follow the component, so both calls pass the same arguments and differ only in
        // setEnabled.
        lf.drawTickBox (g, radio, 0.0f, 0.0f, 30.0f, 30.0f, true, true, false, false);
    });
    EXPECT_TRUE (coloursMatch (image.getPixelAt (6, 15), juce::Colour (0xff9e8f20)));

    radio.setEnabled (true);
    const auto enabled = paintWith (30, 30, [&] (juce::Graphics& g)
    {
        lf.drawTickBox (g, radio, 0.0f, 0.0f, 30.0f, 30.0f, true, true, false, false);
    });
    EXPECT_TRUE (coloursMatch (enabled.getPixelAt (6, 15), juce::Colour (0xfffbe400)));
}

TEST_F (WidgetDrawing, AComboBoxShowsItsArrowAreaAtTheRightAndAVeilWhenDisabled)
{
    juce::ComboBox box;
    styled (box, 100, 24);

    const juce::Colour field (0xffa6a6a6), arrowSquare (0xff7a7a7a);
    auto image = paintToImage (box);

    // A 23-wide area from x = 77, the chevron dark inside it.
    EXPECT_EQ (image.getPixelAt (76, 2), field);
    // Row 2 is near the top edge, so these probes meet the plain square and not the chevron. The
    // area runs from 77 to 99, since 77 + 23 = 100, the width of the box.
    EXPECT_EQ (image.getPixelAt (77, 2), arrowSquare);
    EXPECT_EQ (image.getPixelAt (99, 2), arrowSquare);
    EXPECT_TRUE (anyPixel (image, { 77, 0, 23, 24 }, [] (juce::Colour c) { return c.getBrightness() < 0.1f; }));
    EXPECT_FALSE (anyPixel (image, { 0, 0, 77, 24 }, [] (juce::Colour c) { return c.getBrightness() < 0.1f; }));

    box.setEnabled (false);
    image = paintToImage (box);
    // The veil's alpha 0x66 is 102 of 255, or 40 per cent: the field's grey 166 becomes 166 x 0.6
    // + 60 x 0.4, about 124.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (40, 12), field.overlaidWith (juce::Colour (0x663c3c3c))));
}

TEST_F (WidgetDrawing, AComboBoxMenuIsAtLeastAsWideAsTheBoxAndItsLongestItem)
{
    juce::ComboBox box;
    styled (box, 100, 24);
    juce::Label label;
    label.setFont (juce::Font (15.0f));

    box.addItem ("Short", 1);
    auto options = lf.getOptionsForComboBoxPopupMenu (box, label);
    // The short item does not count here, so the box decides: its width of 100 less 2.
    EXPECT_EQ (options.getMinimumWidth(), 98);
    EXPECT_EQ (options.getTargetComponent(), &box);

    const juce::String longText = "An item name long enough to be wider than the box itself";
    box.addItem (longText, 2);
    // Added after the longest item, so a width taken from the last item instead of the widest
    // would fail.
    box.addItem ("Mid-length", 3);
    // The width is worked out during the call, so options fetched earlier know nothing of items
    // added since.
    options = lf.getOptionsForComboBoxPopupMenu (box, label);

    // Rounded up, because a width cut to whole pixels could be a fraction too narrow for the text.
    const int longWidth = (int) std::ceil (label.getFont().getStringWidthFloat (longText));
    ASSERT_GT (longWidth, 98);
    EXPECT_EQ (options.getMinimumWidth(), longWidth);
}

TEST_F (WidgetDrawing, ADocumentWindowHasOnlyItsCloseButtonAndTheThemeTitleBar)
{
    juce::DocumentWindow window ("Gallery", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    // On a change of look and feel the window builds its title bar buttons again. The ones checked
    // below therefore come from lf, which supplies only the close button although allButtons was
    // asked for.
    window.setLookAndFeel (&lf);
    window.setBounds (0, 0, 300, 200);

    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "Go Away");
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    // Not on the desktop, so not the active window.
    const auto image = paintToImage (window);
    EXPECT_EQ (image.getPixelAt (5, 5), lf.findColour (ZTLookAndFeel::inactiveTitleBarColourId));
}

TEST_F (WidgetDrawing, ATooltipOpensAwayFromTheMiddleOfItsArea)
{
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    const juce::String tip = "Install the product";

    const auto layout = lf.LayoutTooltipText (tip, juce::Colours::black);
    // The bounds are the laid-out text plus 14 across and 6 down, cut to whole pixels; the layout
    // itself is at most 400 wide.
    const int w = (int) (layout.getWidth() + 14.0f), h = (int) (layout.getHeight() + 6.0f);
    EXPECT_LE (layout.getWidth(), 400.0f);

    // The centre of the area is (500, 400). A pointer beyond it gets the tip to its left and
    // above, with gaps of 12 and 6.
    EXPECT_EQ (lf.getTooltipBounds (tip, { 700, 600 }, area), juce::Rectangle<int> (700 - w - 12, 600 - h - 6, w, h))
        << "right of and below the centre: above-left";
    // Before the centre the tip goes right and below, with a wider gap across: 100 + 24 = 124 and
    // 100 + 6 = 106.
    EXPECT_EQ (lf.getTooltipBounds (tip, { 100, 100 }, area), juce::Rectangle<int> (124, 106, w, h));
    // An area that does not start at 0, with the pointer on its last column: the tip has to open
    // to the left to stay inside.
    EXPECT_TRUE (area.contains (lf.getTooltipBounds (tip, { 999, 10 }, { 500, 0, 500, 800 })));
}

TEST_F (WidgetDrawing, TabsRoundOnlyTheOuterTopCorners)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    styled (bar, 300, 30);

    for (auto* name : { "One", "Two", "Three" })
        bar.addTab (name, juce::Colours::black, -1);

    // With the middle tab in front, both outer tabs are drawn as back tabs, so rounding is seen to
    // depend on position and not on being selected.
    bar.setCurrentTabIndex (1);
    // Sets the tabs' bounds, which the probes below are taken from.
    bar.resized();

    const auto image = paintToImage (bar);
    const auto first = bar.getTabButton (0)->getBounds();
    const auto middle = bar.getTabButton (1)->getBounds();
    const auto last = bar.getTabButton (2)->getBounds();

    // Alpha 0 is expected at just two places, the first tab's left corner and the last tab's right
    // one. The corners where tabs meet must be covered, or gaps would show between them.
    EXPECT_EQ (image.getPixelAt (first.getX(), first.getY()).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (first.getRight() - 1, first.getY()).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (middle.getX(), middle.getY()).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (middle.getRight() - 1, middle.getY()).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (last.getX(), last.getY()).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (last.getRight() - 1, last.getY()).getAlpha(), 0);

    // The front tab is filled as pushed, the others as normal.
    EXPECT_EQ (image.getPixelAt (middle.getCentreX(), middle.getY() + 3), theme (lf, "button-pushed"));
    // Six pixels in and three down keeps clear of the rounded corner and the outline.
    EXPECT_EQ (image.getPixelAt (first.getX() + 6, first.getY() + 3), theme (lf, "button-normal"));
}

TEST_F (WidgetDrawing, AProgressBarFillsItsShareAndWritesInItsGreyLevel)
{
    // The bar keeps a reference to this variable, so it has to be declared before the bar and
    // outlive it.
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    styled (bar, 200, 20);
    bar.setTextToDisplay ("WWWWWWWW");

    const auto background = lf.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = lf.findColour (juce::ProgressBar::foregroundColourId);

    auto image = paintToImage (bar);
    EXPECT_EQ (image.getPixelAt (0, 10), background) << "progress 0: no foreground";
    EXPECT_TRUE (anyPixel (image, bar.getLocalBounds(), [] (juce::Colour c) { return c.getBrightness() < 0.05f; }))
        << "black text without the property";

    // The property is one grey level used for red, green and blue alike: 255 gives white text. The
    // check that nothing is darker than half brightness shows that the black text is gone.
    bar.getProperties().set ("text-color-val", 255);
    image = paintToImage (bar);
    EXPECT_TRUE (anyPixel (image, bar.getLocalBounds(), [] (juce::Colour c)
                           { return c.getRed() > 0xf8 && c.getGreen() > 0xf8 && c.getBlue() > 0xf8; }));
    EXPECT_FALSE (anyPixel (image, bar.getLocalBounds(), [] (juce::Colour c) { return c.getBrightness() < 0.5f; }));

    // Half-way: (200 x 0.5) - 1 = 99 columns of foreground.
    double half = 0.5;
    // A new bar takes its value over at construction, while an existing one moves towards a
    // changed value by a timer.
    juce::ProgressBar halfBar (half);
    styled (halfBar, 200, 20);
    // Without a text of its own the bar would write the percentage over its middle, just where the
    // fill's edge is probed.
    halfBar.setTextToDisplay (" ");
    image = paintToImage (halfBar);
    EXPECT_EQ (image.getPixelAt (98, 10), foreground);
    EXPECT_EQ (image.getPixelAt (99, 10), background);
}

TEST_F (WidgetDrawing, ADisabledEditorIsDarkerAndAResizerBarShowsOnlyUnderTheMouse)
{
    juce::TextEditor editor;
    styled (editor, 100, 24);
    const auto normal = lf.findColour (juce::TextEditor::backgroundColourId);

    auto image = paintWith (100, 24, [&] (juce::Graphics& g) { lf.fillTextEditorBackground (g, 100, 24, editor); });
    EXPECT_EQ (image.getPixelAt (50, 12), normal);

    editor.setEnabled (false);
    image = paintWith (100, 24, [&] (juce::Graphics& g) { lf.fillTextEditorBackground (g, 100, 24, editor); });
    // darker (0.8f) divides each colour channel by 1.8, so the tolerance of 1 is only for
    // rounding.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (50, 12), normal.darker (0.8f), 1));

    image = paintWith (8, 50, [&] (juce::Graphics& g) { lf.drawStretchableLayoutResizerBar (g, 8, 50, true, false, false); });
    EXPECT_EQ (image.getPixelAt (4, 25).getAlpha(), 0);
    // Only the fourth argument, the mouse being over the bar, differs from the call above.
    image = paintWith (8, 50, [&] (juce::Graphics& g) { lf.drawStretchableLayoutResizerBar (g, 8, 50, true, true, false); });
    EXPECT_EQ (image.getPixelAt (4, 25), juce::Colour (0xff896aa8));
}
