#pragma once

class ZTCore;

namespace olvane::test
{
/** Applies every change queued with the core's update manager, as its timer would. Message thread. */
void drainUpdates (ZTCore& core);

} // namespace olvane::test
