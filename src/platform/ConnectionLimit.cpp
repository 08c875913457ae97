/*
 * Stores nothing: a setting is only checked for being above zero.
 */
#include "platform/ConnectionLimit.h"

namespace olvane::platform
{
int getMaxConnectionsPerServer()
{
    return 8;
}

bool setMaxConnectionsPerServer (int connections)
{
    return connections > 0;
}

} // namespace olvane::platform
