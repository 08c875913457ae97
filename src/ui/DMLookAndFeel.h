#pragma once

#include "ui/ZTLookAndFeel.h"

/** The look and feel of the product manager: the framework's look with the product views'
    colour keys in the theme table and text buttons styled by component properties.

    Buttons read:
    - "link_style" (true): no background or outline; underlined in "link-underline" while the mouse
      is over it;
    - "color_background_when_button_normal" (true): at rest the background is
      "button-normal-important";
    - "font_size": the height of the text, instead of min(button height x 0.6, 16);
    - "textColor", "style" "round", "curveSize", "backButtonColor" as in ZTLookAndFeel.

    The main component installs one as the process-wide instance; a widget may carry one of its
    own, which leaves the installed one alone when it goes (see ZTLookAndFeel's destructor).
    Message thread only.
*/
class DMLookAndFeel : public ZTLookAndFeel
{
public:
    DMLookAndFeel();

    /** ZTLookAndFeel's theme, then the product manager's keys. */
    void InitTheme() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DMLookAndFeel)
};
