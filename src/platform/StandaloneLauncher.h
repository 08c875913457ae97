#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** Starts an installed program on its own, the way the shell opens a file the user double-clicks:
    the program runs as a child process with the given arguments and is not waited for. Its
    standard streams go to /dev/null and it gets a process group of its own, so it carries on
    after this program quits; a background thread collects its exit status so that it never
    lingers as a zombie.

    Only an executable regular file is started; a folder, a missing file or a file without the
    execute permission gives false, and so does a failed start. */
bool startDetachedProgram (const juce::File& program, const juce::StringArray& arguments);

} // namespace olvane::platform
