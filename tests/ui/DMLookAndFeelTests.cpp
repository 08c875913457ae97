/*
 * Tests the theme colours, the button drawing and the installation rules of the product look.
 * Theme values are read directly, while button looks are checked by painting a button off screen
 * and probing its pixels. Button properties such as link_style, font_size and
 * color_background_when_button_normal switch the special styles on. A separate test covers the
 * lifetime of the installed instance, which must survive the destruction of other instances.
 */
#include "support/ComponentImage.h"
#include "ui/DMLookAndFeel.h"

#include <gtest/gtest.h>

using olvane::test::coloursMatch;
using olvane::test::paintToImage;

namespace
{
    /** A text button drawn with a product-manager look; it drops the look before the look goes. */
    struct StyledButton
    {
        // Keeps no copy of the look, which must outlive this object; the tests declare the look
        // first, so it is destroyed last.
        StyledButton (DMLookAndFeel& lf, int w, int h, const juce::String& text = {})
        {
            button.setButtonText (text);
            button.setLookAndFeel (&lf);
            button.setBounds (0, 0, w, h);
        }

        ~StyledButton()     { button.setLookAndFeel (nullptr); }

        juce::TextButton button;
    };
} // namespace

TEST (DMLookAndFeel, AddsTheProductKeysToTheTheme)
{
    DMLookAndFeel lf;
    lf.InitTheme();

    // This is the total number of keys, so adding or removing a theme colour means updating it.
    EXPECT_EQ (lf.GetNumColours(), 41);
    EXPECT_EQ (lf.GetColour ("button-text-normal").getARGB(), 0xffffffffu);
    EXPECT_EQ (lf.GetColour ("button-normal").getARGB(), 0xff7a7a7au);
    EXPECT_EQ (lf.GetColour ("button-normal-important").getARGB(), 0xffaa94c0u);
    EXPECT_EQ (lf.GetColour ("tab-background").getARGB(), 0xffaa94c0u);
    // Unlike the other colours checked here, this one is translucent: alpha 0x99 is 153 of 255, or
    // 60 percent.
    EXPECT_EQ (lf.GetColour ("vaskel-product-not-scanned-color").getARGB(), 0x99ffa500u);
    EXPECT_EQ (lf.GetColour ("product_toolbar_back_progress_control_fill_color").getARGB(), 0xffae31f7u);
    EXPECT_EQ (lf.GetColour ("radio-chosen-outside").getARGB(), 0xffffffffu) << "the framework's keys stay";
}

TEST (DMLookAndFeel, OnlyTheInstalledInstanceTakesTheDefaultLookWithIt)
{
    // Held by pointer so that the test can destroy it before its last check.
    auto installed = std::make_unique<DMLookAndFeel>();
    ASSERT_EQ (ZTLookAndFeel::getInstance (installed.get()), installed.get());

    {
        // A widget's own instance, as a custom combo box carries.
        juce::ComboBox box;
        DMLookAndFeel own;
        box.setLookAndFeel (&own);
        // The look is declared after the box and so is destroyed first; the box must drop it while
        // both still exist.
        box.setLookAndFeel (nullptr);
    }

    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), installed.get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed.get());

    // Destroying the installed instance must also clear the registered pointer, or later callers
    // would get a dangling one.
    installed.reset();
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);
}

TEST (DMLookAndFeel, TextButtonFontHeight)
{
    DMLookAndFeel lf;
    juce::TextButton button;

    // Both results fit 0.6 times the button height with a ceiling of 16: 40 gives 24, cut to 16,
    // and 20 gives 12.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 12.0f);

    // The size is stored as text and replaces the height-based one, which for 40 would be 16.
    button.getProperties().set ("font_size", "13");
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 13.0f);

    button.getProperties().set ("font_size", "");
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 16.0f) << "an empty text is no size";
}

TEST (DMLookAndFeel, ALinkHasNoBackgroundAndIsUnderlinedOnlyWhileHovered)
{
    DMLookAndFeel lf;
    StyledButton link (lf, 100, 24, "Guide");
    link.button.getProperties().set ("link_style", true);

    const int h = 24;
    const auto textWidth = (int) std::ceil (lf.getTextButtonFont (link.button, h).getStringWidthFloat ("Guide"));
    const int underlineW = textWidth + 10;
    const int x0 = 50 - underlineW / 2;
    const auto underline = lf.GetColour ("link-underline");

    const auto hasAnyVisiblePixel = [] (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    };

    // Only the last row is examined, because the text may paint elsewhere while the link is at
    // rest.
    const auto bottomRowIsEmpty = [] (const juce::Image& image)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, image.getHeight() - 1).getAlpha() != 0)
                return false;

        return true;
    };

    const auto atRest = paintToImage (link.button);
    EXPECT_EQ (atRest.getPixelAt (2, 2).getAlpha(), 0) << "no background or outline";
    EXPECT_TRUE (bottomRowIsEmpty (atRest)) << "no underline unless hovered";
    EXPECT_TRUE (hasAnyVisiblePixel (atRest)) << "the text itself";

    // Sets the hover state directly, without a mouse.
    link.button.setState (juce::Button::buttonOver);
    const auto hovered = paintToImage (link.button);
    EXPECT_EQ (hovered.getPixelAt (2, 2).getAlpha(), 0);

    // A line of thickness 1 centred on the row h - 1.
    const auto onLine = hovered.getPixelAt (x0 + 2, h - 1);
    EXPECT_GT (onLine.getAlpha(), 0);
    // The line may cover this row only in part and leave it translucent, so the alpha is set to
    // full before the colours are compared.
    EXPECT_TRUE (coloursMatch (onLine.withAlpha ((juce::uint8) 255), underline, 3));
    // The probes sit two pixels inside and two pixels outside the ends, which leaves room for
    // rounding and soft edges.
    EXPECT_GT (hovered.getPixelAt (x0 + underlineW - 2, h - 1).getAlpha(), 0);
    EXPECT_EQ (hovered.getPixelAt (x0 - 2, h - 1).getAlpha(), 0);
    EXPECT_EQ (hovered.getPixelAt (x0 + underlineW + 2, h - 1).getAlpha(), 0);
}

TEST (DMLookAndFeel, AnImportantButtonStandsOutOnlyAtRest)
{
    DMLookAndFeel lf;
    // Without text, the centre pixel (30, 12) shows nothing but the button's fill.
    StyledButton important (lf, 60, 24);
    auto& button = important.button;
    button.getProperties().set ("color_background_when_button_normal", true);

    // One row per combination: only the untoggled button at rest shows the highlight colour, and
    // the other three share the darker fill.
    struct Case { bool toggled; juce::Button::ButtonState state; juce::uint32 fill; };
    const Case cases[] = {
        { false, juce::Button::buttonNormal, 0xffaa94c0 },
        { false, juce::Button::buttonOver,   0xff896aa8 },
        { false, juce::Button::buttonDown,   0xff896aa8 },
        { true,  juce::Button::buttonNormal, 0xff896aa8 },   // a toggled button keeps its pushed look
    };

    for (auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setState (c.state);
        EXPECT_EQ (paintToImage (button).getPixelAt (30, 12).getARGB(), c.fill) << (int) c.state << " " << c.toggled;
    }
}

TEST (DMLookAndFeel, ButtonTextIsWhiteWhileEnabled)
{
    DMLookAndFeel lf;
    StyledButton styled (lf, 120, 30, "WWWWWW");

    // Repaints the button on each call, so the same check sees the new look after the button is
    // disabled. One pixel within the tolerance is enough, since soft letter edges blend with the
    // background.
    const auto hasColour = [&] (juce::Colour colour)
    {
        const auto image = paintToImage (styled.button);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), colour, 6))
                    return true;

        return false;
    };

    EXPECT_TRUE (hasColour (juce::Colours::white));
    styled.button.setEnabled (false);
    // Disabled text must lose its white entirely, not merely gain some grey pixels.
    EXPECT_FALSE (hasColour (juce::Colours::white));
    EXPECT_TRUE (hasColour (juce::Colour (0xff555555)));
}
