#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::platform
{
/** Whether an elevation command is configured: $OLVANE_ELEVATE_COMMAND (for example "pkexec", or a
    test script). Without one nothing can elevate: the same as a user declining the prompt. */
bool isElevationAvailable();

/** A copy of a program started with administrator rights, the stand-in for the shell's "runas"
    verb: the elevation command receives the program's path and then the arguments, each as one
    argument of its own, unchanged (spaces, tabs and empty arguments included).

    The command runs on its own, in its own process group, so it outlives this process. Its end
    tells the outcome: a command like pkexec runs the copy and ends with its status, and ends
    non-zero at once when the user declines. Used on one thread.
*/
class ElevatedLaunch
{
public:
    /** Starts the command; nullptr when none is configured or it cannot be started. */
    static std::unique_ptr<ElevatedLaunch> start (const juce::File& program, const juce::StringArray& arguments);

    /** Neither waits for the command nor stops it. */
    ~ElevatedLaunch() = default;

    /** Once the command has ended, its exit status (128 + the signal when a signal ended it);
        before that, nothing. Does not block. */
    std::optional<int> exitStatus();

    int getProcessId() const noexcept  { return pid; }

private:
    explicit ElevatedLaunch (int processId) : pid (processId) {}

    int pid;
    std::optional<int> status;

    JUCE_DECLARE_NON_COPYABLE (ElevatedLaunch)
};

/** Splits a parameter string the way a Windows program's command line is split: at white space
    outside double quotes, with the quotes removed. */
juce::StringArray splitCommandLine (const juce::String& parameters);

} // namespace olvane::platform
