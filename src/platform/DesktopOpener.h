#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** Opens a web address in the user's default browser, the stand-in for the shell's "open" verb.

    Only "http://" and "https://" addresses with a host are opened: addresses come from the store
    server, and any other scheme ("file:", a custom handler) could open or start local files and
    programs. Anything else is logged and refused.

    The browser is started through "xdg-open" with the address as one argument of its own, never
    through a shell, so no character of the address is interpreted.

    When $OLVANE_OPEN_LOG names a file, the address is appended to it as one line instead, so tests
    and runs under a virtual display can check what would have been opened.

    Returns true when the address was handed over (or recorded). Any thread.
*/
bool openWebAddress (const juce::String& address);

/** Shows a file's folder (or a folder itself) in the file manager; with $OLVANE_OPEN_LOG set,
    appends the full path to that file instead. Returns false for a path that does not exist. */
bool revealFile (const juce::File& file);

/** True for an address openWebAddress accepts. */
bool isOpenableWebAddress (const juce::String& address);

} // namespace olvane::platform
