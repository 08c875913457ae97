#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace olvane::platform
{
/** Starts the program named by the first argument with the others, its standard input and output
    on /dev/null so that a child never writes into our terminal or waits on our input. With
    ownProcessGroup the child leads a process group of its own, so signals meant for ours (a
    Ctrl+C) do not reach it. Returns the child's process id, or 0 when it could not be started. */
pid_t spawnQuietly (const juce::StringArray& arguments, bool ownProcessGroup);
} // namespace olvane::platform
