#include "framework/plugin/StandaloneInstanceChannel.h"
#include "platform/LibraryThreads.h"

StandaloneInstanceChannel::StandaloneInstanceChannel (const juce::File& pipePath,
                                                      std::function<void (const juce::String&)> callback)
    : juce::Thread ("Instance channel"), onCommandLine (std::move (callback))
{
    // A copy that died leaves its pipe behind; the new first copy takes it over.
    listening = pipe.createNewPipe (pipePath.getFullPathName(), false);

    if (listening)
        startThread();
}

StandaloneInstanceChannel::~StandaloneInstanceChannel()
{
    // Closing the pipe ends the reader's wait within its poll period; only then is the thread
    // joined, and nothing it queued meanwhile is delivered.
    signalThreadShouldExit();
    pipe.close();
    stopThread (-1);
    cancelPendingUpdate();
}

bool StandaloneInstanceChannel::Send (const juce::File& pipePath, const juce::String& commandLine, int timeoutMs)
{
    const auto text = commandLine.toStdString();

    if ((int) text.size() + 1 > maxMessageBytes || text.find ('\0') != std::string::npos)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    juce::NamedPipe out;

    // The running copy may still be on its way to opening the pipe.
    while (! out.openExisting (pipePath.getFullPathName()))
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (20);
    }

    const int remaining = juce::jmax (1, (int) (deadline - juce::Time::getMillisecondCounter()));
    return out.write (text.c_str(), (int) text.size() + 1, remaining) == (int) text.size() + 1;
}

void StandaloneInstanceChannel::run()
{
    olvane::platform::markLibraryThread();
    std::vector<char> message;
    bool overlong = false;

    while (! threadShouldExit())
    {
        // No time-out: JUCE's timed read can turn an elapsed deadline into an endless poll. The
        // untimed read polls in short steps until a byte comes or the pipe is closed.
        char c = 0;

        if (pipe.read (&c, 1, -1) != 1 || threadShouldExit())
            continue;

        if (c != '\0')
        {
            if ((int) message.size() < maxMessageBytes)
                message.push_back (c);
            else
                overlong = true;

            continue;
        }

        if (! overlong)
        {
            const juce::ScopedLock sl (lock);
            received.push_back (juce::String::fromUTF8 (message.data(), (int) message.size()));
            triggerAsyncUpdate();
        }

        message.clear();
        overlong = false;
    }
}

void StandaloneInstanceChannel::handleAsyncUpdate()
{
    std::vector<juce::String> lines;

    {
        const juce::ScopedLock sl (lock);
        lines.swap (received);
    }

    if (onCommandLine)
        for (auto& line : lines)
            onCommandLine (line);
}
