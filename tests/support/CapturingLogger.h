#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace olvane::test
{
/** A logger that keeps every line. While it lives it is JUCE's current logger; the logger that was
    current before is restored when it goes. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    void logMessage (const juce::String& message) override;

    juce::StringArray getLines() const;

    /** A kept line and the thread that logged it: a block that a thread logs line by line is
        read from its own lines, whatever other threads logged between them. */
    struct ThreadLine
    {
        juce::String text;
        std::thread::id thread;
    };

    std::vector<ThreadLine> getThreadLines() const;

    bool contains (const juce::String& line) const;
    bool containsSubstring (const juce::String& text) const;
    void clear();

    /** Holds the first thread other than this caller's that logs exactly this line, after the
        line is kept, until releaseHeldLine: a known point of another thread's work that a test
        acts at. One hold per call. */
    void holdLine (const juce::String& line);

    /** Waits until a thread is held at the line (false after the timeout). */
    bool waitUntilLineHeld (int timeoutMs = 20000) const;

    /** Lets a held thread go on, and holds no later one. */
    void releaseHeldLine();

private:
    juce::Logger* previous = nullptr;
    mutable std::mutex lock;
    juce::StringArray lines;
    std::vector<std::thread::id> lineThreads;   // lock: who logged each of lines

    // The hold: holdArmed is read first by every line, so an unarmed logger pays one load.
    std::atomic<bool> holdArmed { false };
    mutable std::mutex holdLock;
    mutable std::condition_variable holdChanged;
    juce::String heldLine;                  // holdLock
    std::thread::id holdingCaller;          // holdLock
    bool threadHeld = false;                // holdLock
};

/** Holds another thread at a logged line while it lives (CapturingLogger::holdLine), and lets it
    go when it goes, so that a failed check never leaves that thread held. */
struct HeldLogLine
{
    HeldLogLine (CapturingLogger& logger, const juce::String& line) : log (logger)    { log.holdLine (line); }
    ~HeldLogLine()                                                                 { log.releaseHeldLine(); }

    bool waitUntilHeld (int timeoutMs = 20000) const    { return log.waitUntilLineHeld (timeoutMs); }

    CapturingLogger& log;

    JUCE_DECLARE_NON_COPYABLE (HeldLogLine)
};

} // namespace olvane::test
