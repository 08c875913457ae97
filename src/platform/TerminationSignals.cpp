#include "platform/TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
// Written by the signal handler, read on the message thread; set up once, before any handler is
// installed, and never closed: the process ends with them.
int terminationPipe[2] = { -1, -1 };

extern "C" void writeTerminationByte (int signalNumber)
{
    const auto savedErrno = errno;
    const auto byte = static_cast<char> (signalNumber);
    [[maybe_unused]] const auto written = ::write (terminationPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installTerminationHandler (int signalNumber)
{
    // A program started with the signal ignored (a background job of a non-interactive shell,
    // nohup) keeps it ignored, as its starter asked.
    struct sigaction current {};
    if (::sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return false;

    struct sigaction action {};
    action.sa_handler = writeTerminationByte;
    sigemptyset (&action.sa_mask);
    // SA_RESETHAND: the next signal of this kind takes the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    return ::sigaction (signalNumber, &action, nullptr) == 0;
}
} // namespace

void OnTerminationSignal (std::function<void()> onSignal, std::function<void()> keepFirst)
{
    JUCE_ASSERT_MESSAGE_THREAD

    static bool installed = false;
    if (installed)
        return;
    installed = true;

    if (::pipe2 (terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        juce::Logger::writeToLog ("TerminationSignals: no pipe for the signal handler; "
                                  "SIGTERM and SIGINT keep their default action");
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (terminationPipe[0],
                                              [onSignal = std::move (onSignal), keepFirst = std::move (keepFirst),
                                               handled = false] (int fd) mutable
    {
        char bytes[16];
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}

        // SIGTERM and SIGINT arriving together are one request to quit.
        if (handled)
            return;
        handled = true;

        // Still caught meanwhile: a signal right behind the first only writes into the pipe.
        if (keepFirst)
            keepFirst();

        // Once asked, a second signal of the other kind ends the process too.
        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGINT, SIG_DFL);
        onSignal();
    });

    installTerminationHandler (SIGTERM);
    installTerminationHandler (SIGINT);
}

void QuitOnTerminationSignals (std::function<void()> keepFirst)
{
    OnTerminationSignal ([]
    {
        juce::Logger::writeToLog ("TerminationSignals: asked to quit by a signal");
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    }, std::move (keepFirst));
}

} // namespace olvane::platform
