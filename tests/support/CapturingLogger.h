#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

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
    bool contains (const juce::String& line) const;
    bool containsSubstring (const juce::String& text) const;
    void clear();

private:
    juce::Logger* previous = nullptr;
    mutable std::mutex lock;
    juce::StringArray lines;
};

} // namespace olvane::test
