/*
 * Builds the SID text from the real user id, so 1000 gives "S-1-22-1-1000", but judges
 * administrator rights by the effective one.
 */
#include "platform/UserIdentity.h"

#include <unistd.h>

namespace olvane::platform
{
juce::String getCurrentUserSid()
{
    return "S-1-22-1-" + juce::String ((juce::uint64) ::getuid());
}

bool isRunningAsAdministrator()
{
    return ::geteuid() == 0;
}

} // namespace olvane::platform
