#pragma once

namespace olvane::test
{
/** Presses (or releases) the left button through the XTest extension on a display connection of
    its own, and returns once the X server has handled it: the events it causes are then already
    on their way to the program, ahead of the answer to any request the program makes next. The
    message loop does not run meanwhile. False without a display or XTest. */
bool pressLeftButtonOnServer (bool down);

} // namespace olvane::test
