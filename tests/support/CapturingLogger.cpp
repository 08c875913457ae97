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
    juce::Logger::setCurrentLogger (previous);
}

void CapturingLogger::logMessage (const juce::String& message)
{
    std::lock_guard<std::mutex> guard (lock);
    lines.add (message);
}

juce::StringArray CapturingLogger::getLines() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lines;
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
}

} // namespace olvane::test
