#include "services/TimeStampLogger.h"

TimeStampLogger::TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage, 0)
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
