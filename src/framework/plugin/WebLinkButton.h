#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A hyperlink whose click hands its address to the desktop opener, which opens only web
    addresses: the addresses shown in the framework's dialogs come from the store server. */
class WebLinkButton : public juce::HyperlinkButton
{
public:
    using juce::HyperlinkButton::HyperlinkButton;

    void clicked() override;
};
