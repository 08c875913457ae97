#pragma once

namespace olvane::platform
{
/** The number of connections that may be open to one server at a time. The HTTP layer here
    (libcurl through JUCE) has no per-server limit of its own, so the stand-in reports 8, the number
    the store client asks for, and accepts any setting. */
int getMaxConnectionsPerServer();

/** Accepts a new limit; returns true, as the HTTP layer imposes none. */
bool setMaxConnectionsPerServer (int connections);

} // namespace olvane::platform
