/*
 * Starts the host through a shell and follows it only through files: the host appends its events
 * to one, the shell sends its output to another, and the waiting methods read the events file
 * again at each poll. An earlier session has to be written before the constructor runs, as the
 * host starts there.
 */
#include "SessionHostRun.h"

#include "services/StringCipher.h"

namespace olvane::test
{
namespace
{
// Closes the quotes around each single quote, adds it escaped and opens them again: a'b becomes
// 'a'\''b', which the shell reads as one word.
juce::String quotedForShell (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}
} // namespace

void SessionHostRun::LeaveEarlierSession (const juce::File& makerFolder, const juce::String& accessToken)
{
    auto settings = makerFolder.getChildFile ("Settings");
    settings.createDirectory();
    settings.getChildFile ("OlvanePrefs.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                                               "<DMPrefs AgreedToEULA=\"1\" ShowedFirstInstallOptionsDialog=\"1\"/>\r\n");
    settings.getChildFile ("Vaskel Audio Olvane.settings").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"accessToken\" val=\""
        + EncryptString (accessToken, GetTokenCipherKey()) + "\"/>\n</PROPERTIES>\n");
}

// Fresh file names keep a second run in the same folder from reading the first one's events.
SessionHostRun::SessionHostRun (const juce::File& folder, const juce::File& temporaryFolder, const juce::StringArray& productIDs)
    : eventsFile (folder.getNonexistentChildFile ("host-events", ".txt")),
      output (folder.getNonexistentChildFile ("host-output", ".txt"))
{
    // With exec the shell becomes env, and env becomes the host, so the process Kill ends is the
    // host itself and not a shell that would leave it running.
    juce::StringArray command { "exec", "env", quotedForShell ("TMPDIR=" + temporaryFolder.getFullPathName()),
                                quotedForShell (OLVANE_SESSION_HOST_PATH), quotedForShell (eventsFile.getFullPathName()) };

    for (auto& id : productIDs)
        command.add (quotedForShell (id));

    process.start (juce::StringArray { "/bin/sh", "-c", command.joinIntoString (" ") + " >" + quotedForShell (output.getFullPathName()) + " 2>&1" }, 0);
}

SessionHostRun::~SessionHostRun()
{
    if (process.isRunning())
        Kill();
}

bool SessionHostRun::IsRunning() const
{
    return process.isRunning();
}

juce::StringArray SessionHostRun::GetEvents() const
{
    return juce::StringArray::fromLines (eventsFile.loadFileAsString());
}

bool SessionHostRun::WaitForEvents (const juce::StringArray& events, int timeoutMs) const
{
    // The order of the events does not matter here. IsRunning is asked last, so a host that wrote
    // them all and then ended still gives false.
    return PollUntil ([&]
    {
        auto seen = GetEvents();

        for (auto& event : events)
            if (! seen.contains (event))
                return false;

        return true;
    }, timeoutMs) && IsRunning();
}

bool SessionHostRun::Kill()
{
    // juce::ChildProcess::kill sends SIGKILL: nothing of the host's runs after it.
    return process.kill() && process.waitForProcessToFinish (10000);
}

juce::String SessionHostRun::Describe() const
{
    return "host events: " + GetEvents().joinIntoString (", ") + "\nhost output (end): "
         + output.loadFileAsString().getLastCharacters (3000);
}

bool SessionHostRun::PollUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (20))
        if (condition())
            return true;

    // One last look, for a condition that came true during the last sleep; a timeout of 0 still
    // checks once.
    return condition();
}

} // namespace olvane::test
