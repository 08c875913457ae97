#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** Starts a copy of a program with administrator rights, the stand-in for the shell's "runas" verb.

    The copy is started through the command named by $OLVANE_ELEVATE_COMMAND (for example
    "pkexec", or a test script), which receives the program's path and then the arguments, each as
    one argument of its own. The copy runs on its own: this process does not wait for it.

    Returns true when the copy was started. Without an elevation command, or when it cannot be
    started, returns false: the same as a user declining the elevation prompt.
*/
bool launchElevated (const juce::File& program, const juce::StringArray& arguments);

/** Splits a parameter string the way a Windows program's command line is split: at white space
    outside double quotes, with the quotes removed. Used by the relaunch to hand a joined
    parameter string to the elevated copy. */
juce::StringArray splitCommandLine (const juce::String& parameters);

} // namespace olvane::platform
