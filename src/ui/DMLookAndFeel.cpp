/*
 * Fills the theme table with the product views' colours and draws text buttons from that table and
 * from properties set on each button. The background and the text are painted by separate calls
 * that share no state, so both ask isLink() about the button: one to paint nothing, the other to
 * add the underline. Colours are looked up by key at each paint.
 */
#include "ui/DMLookAndFeel.h"

namespace
{
    bool isLink (const juce::Component& c)
    {
        // A button without the property gives a void var, which converts to false, so plain
        // buttons need not set it.
        return (bool) c.getProperties()["link_style"];
    }
} // namespace

DMLookAndFeel::DMLookAndFeel()
{
    DMLookAndFeel::InitTheme();
}

void DMLookAndFeel::InitTheme()
{
    // The base theme goes in first, so that the product manager's values are the last ones
    // written.
    ZTLookAndFeel::InitTheme();

    // The accent made brighter, for what stands out at rest.
    const auto important = juce::Colour (0xff896aa8).brighter (0.4f).getARGB();

    struct KeyColour { const char* key; juce::uint32 argb; };

    // `important` is used for two keys. brighter() moves each channel part of the way to 255: with
    // 0.4 the accent's red goes from 137 to about 170.
    const KeyColour keys[] = {
        { "link-underline",                                     0xff5f9ea0 },
        { "button-normal-important",                            important },
        { "button-text-disabled",                               0xff555555 },
        { "button-text-pushed",                                 0xffffffff },
        { "button-text-hover",                                  0xffffffff },
        { "button-text-normal",                                 0xffffffff },
        { "progress-text",                                      0xffffffff },
        { "vaskel-product-list-background",                     0xff78787b },
        { "vaskel-product-background",                          0xff382b46 },
        { "vaskel-product-border",                              0xff382b46 },
        { "vaskel-product-not-scanned-color",                   0x99ffa500 },
        { "vaskel-product-background-normal",                   0xff1f1724 },
        { "vaskel-product-background-hover",                    0xffaa00ff },
        { "vaskel-progress-background",                         0xffffffff },
        { "vaskel-progress-foreground",                         0xff896aa8 },
        { "vaskel-progress-text",                               0xffffffff },
        { "vaskel-progress-border",                             0xff555555 },
        { "vaskel-product-text",                                0xffffffff },
        { "vaskel-product-description",                         0xffffffff },
        { "vaskel-product-statusbar-install-background",        0xffffffff },
        { "vaskel-product-statusbar-install-bar",               0xff209900 },
        { "vaskel-product-statusbar-uninstall-bar",             0xff920000 },
        { "product_toolbar_bg_color",                           0xff474747 },
        { "product_toolbar_sep_color",                          0xff404144 },
        { "product_toolbar_progress_area_bg_color",             0xff303031 },
        { "product_toolbar_back_progress_control_bg_color",     0xff242525 },
        { "product_toolbar_back_progress_control_fill_color",   0xffae31f7 },
        { "tab-background",                                     important },
    };

    for (auto& k : keys)
        SetThemeColour (k.key, k.argb);
}

juce::Font DMLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // A button 20 high gets text 12 high; one 30 high would get 18 and is held at 16.
    juce::Font font (juce::jmin ((float) buttonHeight * 0.6f, 16.0f), juce::Font::plain);
    const auto size = button.getProperties()["font_size"].toString();

    // An explicit size replaces the computed height and is not held to 16.
    if (size.isNotEmpty())
        font.setHeight (size.getFloatValue());

    return font;
}

void DMLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    if (isLink (button))
        return;

    // Pressed wins over hovered, since the mouse is normally over a button while it is held down.
    auto fill = GetColour (down ? "button-pushed" : highlighted ? "button-hover" : "button-normal");

    // Only the resting colour changes; hover and press look the same as on other buttons.
    if (! down && ! highlighted && (bool) button.getProperties()["color_background_when_button_normal"])
        fill = GetColour ("button-normal-important");

    // Comes last, so a toggled-on button overrides everything chosen above. The two colours trade
    // places: it looks pushed at rest and under the mouse, and normal while held down.
    if (button.getToggleState())
        fill = GetColour (down ? "button-normal" : "button-pushed");

    drawButtonShape (g, button, fill, highlighted, down);
}

void DMLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const int w = button.getWidth(), h = button.getHeight();

    g.setFont (font);
    g.setColour (getButtonTextColour (button, highlighted, down));
    g.drawText (button.getButtonText(), 0, 0, w, h, juce::Justification::centred, true);

    if (isLink (button) && highlighted)
    {
        // The line reaches about 5 pixels past the text on each side. Text 50.3 wide gives 51 + 10
        // = 61; in a button 100 wide it starts at 50 - 30 = 20 and ends at 81.
        const int underlineW = (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + 10;
        const int x = w / 2 - underlineW / 2;

        g.setColour (GetColour ("link-underline"));
        g.drawLine ((float) x, (float) (h - 1), (float) (x + underlineW), (float) (h - 1), 1.0f);
    }
}
