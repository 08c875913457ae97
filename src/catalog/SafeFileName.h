#pragma once

#include <juce_core/juce_core.h>

namespace olvane::catalog
{
/** The file name a server-given name may safely become inside a folder of ours: only its last
    path component (after the last "/" or "\"), trimmed of white space at both ends. Empty when
    nothing usable is left: an empty name, "." or "..", a name holding a control character, or
    one longer than 255 bytes. Callers then fall back to a name of their own. */
juce::String SafeFileName (const juce::String& serverName);

} // namespace olvane::catalog
