#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** The security identifier of the user that owns this process, in the standard text form of a SID.
    Unix users have no SID of their own; this is the well-known form "S-1-22-1-<uid>" that maps a
    Unix user id into the SID space, stable for as long as the user id is. */
juce::String getCurrentUserSid();

/** True when the process runs with administrator rights: here, an effective user id of 0. */
bool isRunningAsAdministrator();

} // namespace olvane::platform
