#pragma once

namespace olvane::test
{
/** True when an X display is reachable and a window manager runs on it. JUCE windows need both:
    without a window manager, opening one ends the process with an X error. */
bool windowManagerIsRunning();

} // namespace olvane::test
