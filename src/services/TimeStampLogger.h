#pragma once

#include <juce_core/juce_core.h>

/** The program's log file: every line gets the local time ("09:05:07.042 ") in front.

    The file is created readable by its owner alone (0600) and starts empty with JUCE's opening block (an empty line, a row of asterisks, the welcome
    text and the start time), which carries no time prefix. Each line is appended and the file
    closed again, so it is on disk as soon as the call returns; any thread may log.

    Once installed with juce::Logger::setCurrentLogger it is owned through that pointer: whoever
    takes it out deletes it (ZTPrefs::SetLogging). */
class TimeStampLogger : public juce::FileLogger
{
public:
    TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage);

    void logMessage (const juce::String& message) override;

    /** The line written for a message logged at the given time. */
    static juce::String formatLine (juce::Time time, const juce::String& message);
};
