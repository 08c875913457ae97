/*
 * Keeps its own address rather than using the base hyperlink's URL, and overrides the click to
 * open that address.
 */
#include "dialogs/product/AddressLinkButton.h"

#include "platform/DesktopOpener.h"

AddressLinkButton::AddressLinkButton (const juce::String& linkText)
    : juce::HyperlinkButton (linkText, {})
{
}

void AddressLinkButton::SetAddress (const juce::String& newAddress)
{
    address = newAddress;
    setTooltip (newAddress);
}

void AddressLinkButton::clicked()
{
    olvane::platform::openWebAddress (address);
}
