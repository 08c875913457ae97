/*
 * Flushes pending updates through the core's GUI manager, which must already exist.
 */
#include "support/UpdateQueue.h"

#include "framework/component/ZTCore.h"

namespace olvane::test
{
void drainUpdates (ZTCore& core)
{
    core.GetGuiManager()->GetUpdateManager().ApplyPending();
}

} // namespace olvane::test
