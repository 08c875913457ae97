#include "framework/plugin/StandaloneInstanceChannel.h"
#include "platform/LibraryThreads.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

StandaloneInstanceChannel::StandaloneInstanceChannel (const juce::File& pipePath,
                                                      std::function<void (const juce::String&)> callback)
    : juce::Thread ("Instance channel"), onCommandLine (std::move (callback))
{
    // A copy that died leaves its pipe behind; the new first copy takes it over.
    listening = pipe.createNewPipe (pipePath.getFullPathName(), false);

    if (! listening)
        return;

    // The file JUCE's pipe reads from, opened for reading and writing so that a sender closing
    // its end is no end of the pipe for the reader; it must be the FIFO JUCE made, not a link.
    readEnd = ::open ((pipePath.getFullPathName() + "_in").toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};

    if (readEnd < 0 || ::fstat (readEnd, &info) != 0 || ! S_ISFIFO (info.st_mode) || ::pipe2 (wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        listening = false;
        pipe.close();
        return;
    }

    startThread();
}

StandaloneInstanceChannel::~StandaloneInstanceChannel()
{
    // The wake-up byte ends the reader's wait; only then is the thread joined, and nothing it
    // queued meanwhile is delivered.
    signalThreadShouldExit();

    if (wakeFds[1] >= 0)
    {
        const char wake = 0;
        [[maybe_unused]] const auto written = ::write (wakeFds[1], &wake, 1);
    }

    stopThread (-1);
    pipe.close();
    cancelPendingUpdate();

    for (auto fd : { readEnd, wakeFds[0], wakeFds[1] })
        if (fd >= 0)
            ::close (fd);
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
    pollfd waits[2] { { readEnd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
    char bytes[4096];

    while (! threadShouldExit())
    {
        if (::poll (waits, 2, -1) < 0 && errno != EINTR)
            return;

        if (waits[1].revents != 0 || threadShouldExit())
            return;

        const auto numRead = ::read (readEnd, bytes, sizeof (bytes));

        for (ssize_t i = 0; i < numRead; ++i)
        {
            const auto c = bytes[i];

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
