#pragma once

#include <juce_core/juce_core.h>

namespace olvane::test
{
/** The program's main window in a process of its own (app_session_host, SessionHost.cpp), for the
    tests of ends that leave the program no time to save: it starts as the program does, queues the
    given products for install once its products are scanned, and is killed when the test says.
    Its system temporary folder is a folder of the test's ($TMPDIR). The rest of its environment,
    the user's home and the store's address included, is this process's. Test thread only. */
class SessionHostRun
{
public:
    /** What an earlier run leaves in the maker's folder of the user ("<application data>/
        VaskelAudio/Olvane"): the licence accepted, the install options chosen and a session of
        the store that issued the access token. */
    static void LeaveEarlierSession (const juce::File& makerFolder, const juce::String& accessToken);

    /** Starts the host; its files go into the folder (which must exist). */
    SessionHostRun (const juce::File& folder, const juce::File& temporaryFolder, const juce::StringArray& productIDs);

    /** Kills the host when it still runs. */
    ~SessionHostRun();

    bool IsRunning() const;

    /** The products manager's events the host has had, in order ("queued" once it queued). */
    juce::StringArray GetEvents() const;

    /** Waits until the host has had every one of these events; false when it ended first or the
        time ran out. */
    bool WaitForEvents (const juce::StringArray& events, int timeoutMs) const;

    /** Ends the host as the out-of-memory killer does (SIGKILL) and reaps it. */
    bool Kill();

    /** Its events and the end of its output, for a failure message. */
    juce::String Describe() const;

    /** Polls until the condition holds; the message loop of this process is not run. */
    static bool PollUntil (const std::function<bool()>& condition, int timeoutMs);

private:
    juce::ChildProcess process;
    const juce::File eventsFile, output;

    JUCE_DECLARE_NON_COPYABLE (SessionHostRun)
};

} // namespace olvane::test
