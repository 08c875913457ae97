#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A hyperlink whose address opens through the platform's web-address opener: only http and
    https addresses, never through a shell (JUCE's own hyperlink hands its address to one). The
    tooltip shows the address. Message thread only. */
class AddressLinkButton : public juce::HyperlinkButton
{
public:
    explicit AddressLinkButton (const juce::String& linkText);

    /** The address a click opens; also the tooltip. */
    void SetAddress (const juce::String& newAddress);
    const juce::String& GetAddress() const noexcept     { return address; }

protected:
    void clicked() override;

private:
    juce::String address;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddressLinkButton)
};
