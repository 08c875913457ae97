#include "services/TimeStampLogger.h"

#include "platform/UserFiles.h"

namespace
{
/** Creates the log empty and private before JUCE's logger opens it: JUCE would create it with
    the default mode, readable by everyone. */
const juce::File& createPrivately (const juce::File& file)
{
    olvane::platform::createPrivateFile (file);
    return file;
}

// With 0 JUCE deletes the file and creates it anew with the default mode; any positive size keeps
// the empty private file just made.
constexpr juce::int64 keepTheFileAsCreated = 1;
} // namespace

TimeStampLogger::TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (createPrivately (file), welcomeMessage, keepTheFileAsCreated)
{
}

void TimeStampLogger::logMessage (const juce::String& message)
{
    juce::FileLogger::logMessage (formatLine (juce::Time::getCurrentTime(), message));
}

juce::String TimeStampLogger::formatLine (juce::Time time, const juce::String& message)
{
    return time.formatted ("%H:%M:%S") + "." + juce::String (time.getMilliseconds()).paddedLeft ('0', 3)
           + " " + message;
}

//==============================================================================
std::shared_ptr<TimeStampLogger> SwitchedFileLogger::currentFile() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return file;
}

void SwitchedFileLogger::logMessage (const juce::String& message)
{
    if (auto target = currentFile())
        target->logMessage (message);
    else
        juce::Logger::outputDebugString (message);
}

void SwitchedFileLogger::setFile (std::shared_ptr<TimeStampLogger> newFile)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::swap (file, newFile);
    }

    // newFile now holds the old one: let go of it outside the lock.
}

juce::File SwitchedFileLogger::getLogFile() const
{
    auto target = currentFile();
    return target != nullptr ? target->getLogFile() : juce::File();
}
