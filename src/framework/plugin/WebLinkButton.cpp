/*
 * Opens the link through the desktop opener; an empty address does nothing.
 */
#include "framework/plugin/WebLinkButton.h"

#include "platform/DesktopOpener.h"

void WebLinkButton::clicked()
{
    const auto address = getURL().toString (true);

    if (address.isNotEmpty())
        olvane::platform::openWebAddress (address);
}
