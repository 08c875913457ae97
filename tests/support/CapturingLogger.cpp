/*
 * Keeps logged lines with their threads and can stop one thread at a chosen line. Two locks split
 * the work: one guards the kept lines, the other the hold, so lines can be read and logged while a
 * thread is held. The test arms the hold, waits until a thread reaches it, acts, and then releases
 * it.
 */
#include "support/CapturingLogger.h"

namespace olvane::test
{
CapturingLogger::CapturingLogger()
    : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    // Loggers that overlap must go in reverse order of creation, or this would put back the wrong
    // one.
    juce::Logger::setCurrentLogger (previous);
}

void CapturingLogger::logMessage (const juce::String& message)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
        lineThreads.push_back (std::this_thread::get_id());
    }

    if (! holdArmed.load())
        return;

    std::unique_lock<std::mutex> hold (holdLock);

    // Checked again under holdLock, since a release may have come after the first look. The thread
    // that armed the hold is let through, as it would otherwise block itself with nobody to
    // release it.
    if (! holdArmed.load() || threadHeld || message != heldLine || std::this_thread::get_id() == holdingCaller)
        return;

    threadHeld = true;
    holdChanged.notify_all();
    // Waiting gives up holdLock, which lets waitUntilLineHeld and releaseHeldLine take it.
    holdChanged.wait (hold, [this] { return ! holdArmed.load(); });
}

void CapturingLogger::holdLine (const juce::String& line)
{
    const std::lock_guard<std::mutex> hold (holdLock);
    heldLine = line;
    holdingCaller = std::this_thread::get_id();
    // Still true from an earlier hold, even a released one, so it is reset here for the next wait.
    threadHeld = false;
    holdArmed = true;
}

bool CapturingLogger::waitUntilLineHeld (int timeoutMs) const
{
    std::unique_lock<std::mutex> hold (holdLock);
    return holdChanged.wait_for (hold, std::chrono::milliseconds (timeoutMs), [this] { return threadHeld; });
}

void CapturingLogger::releaseHeldLine()
{
    const std::lock_guard<std::mutex> hold (holdLock);
    holdArmed = false;
    holdChanged.notify_all();
}

juce::StringArray CapturingLogger::getLines() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lines;
}

std::vector<CapturingLogger::ThreadLine> CapturingLogger::getThreadLines() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<ThreadLine> result;
    result.reserve (lineThreads.size());

    // Both lists change together under the lock, so index i is the same line in each.
    for (size_t i = 0; i < lineThreads.size(); ++i)
        result.push_back ({ lines[(int) i], lineThreads[i] });

    return result;
}

bool CapturingLogger::contains (const juce::String& line) const
{
    return getLines().contains (line);
}

bool CapturingLogger::containsSubstring (const juce::String& text) const
{
    for (auto& line : getLines())
        if (line.contains (text))
            return true;

    return false;
}

void CapturingLogger::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    lines.clear();
    lineThreads.clear();
}

} // namespace olvane::test
