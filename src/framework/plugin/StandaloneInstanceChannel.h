#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/** The road from a second launch of the standalone application to the copy already running:
    a named pipe in the user's own data folder. JUCE cannot hand a command line over on Linux,
    so the running copy listens here and a later launch writes its command line and leaves.

    A message is the command line's UTF-8 text ended by a zero byte; one longer than
    maxMessageBytes is dropped whole. The reader waits on the pipe's descriptor and on a wake-up
    pipe of its own with no time-out, so a copy at rest never wakes for it (JUCE's own read looks
    every 30 ms). Threads: the reader thread alone reads the pipe and fills `received` under
    `lock`; the message thread constructs and destroys the channel (waking the reader through the
    wake-up pipe, then joining it) and gets every command line through onCommandLine. */
class StandaloneInstanceChannel : private juce::Thread,
                                  private juce::AsyncUpdater
{
public:
    /** Listens at pipePath; onCommandLine runs on the message thread for each command line. */
    StandaloneInstanceChannel (const juce::File& pipePath, std::function<void (const juce::String&)> onCommandLine);
    ~StandaloneInstanceChannel() override;

    /** True while the pipe is open for the other copies. */
    bool IsListening() const noexcept                           { return listening; }

    /** Hands commandLine to the copy listening at pipePath, waiting up to timeoutMs for it to
        open its pipe; true when the text was written whole. Any thread. */
    static bool Send (const juce::File& pipePath, const juce::String& commandLine, int timeoutMs);

    static constexpr int maxMessageBytes = 64 * 1024;

private:
    void run() override;
    void handleAsyncUpdate() override;

    juce::NamedPipe pipe;   // makes the pipe's files and removes them again
    int readEnd = -1;       // the pipe's end this copy reads
    int wakeFds[2] { -1, -1 };
    bool listening = false;
    std::function<void (const juce::String&)> onCommandLine;

    juce::CriticalSection lock;
    std::vector<juce::String> received;

    JUCE_DECLARE_NON_COPYABLE (StandaloneInstanceChannel)
};
