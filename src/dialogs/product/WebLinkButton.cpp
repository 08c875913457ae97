/*
 * A link button that keeps its address as text, shows it as the tooltip and opens it when clicked.
 */
#include "dialogs/product/WebLinkButton.h"

#include "platform/DesktopOpener.h"

WebLinkButton::WebLinkButton (const juce::String& linkText)
    : juce::HyperlinkButton (linkText, {})
{
}

void WebLinkButton::SetAddress (const juce::String& newAddress)
{
    address = newAddress;
    setTooltip (newAddress);
}

void WebLinkButton::clicked()
{
    olvane::platform::openWebAddress (address);
}
