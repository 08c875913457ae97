#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** The program's log file: every line gets the local time ("09:05:07.042 ") in front.

    The file is created readable by its owner alone (0600) and starts empty with JUCE's opening block (an empty line, a row of asterisks, the welcome
    text and the start time), which carries no time prefix. Each line is appended and the file
    closed again, so it is on disk as soon as the call returns; any thread may log.

    It is never JUCE's current logger itself: a SwitchedFileLogger writes through it and owns it. */
class TimeStampLogger : public juce::FileLogger
{
public:
    TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage);

    void logMessage (const juce::String& message) override;

    /** The line written for a message logged at the given time. */
    static juce::String formatLine (juce::Time time, const juce::String& message);
};

/** The logger the preferences install as JUCE's current logger, once. JUCE reads that pointer
    without a lock, so it changes only when the preferences are made and when they go, never while
    logging is switched; turning logging on and off replaces the file inside this logger instead.

    Threads: any thread logs; the file is switched on the message thread. `lock` guards `file` and
    is held only to copy or replace that pointer, never while a line is written: a writer keeps the
    TimeStampLogger it copied alive until its line is out, and a file switched off meanwhile is
    deleted by whoever lets go of it last. Lines are written on the calling thread, one at a time
    per file under FileLogger's own lock, as a FileLogger does. Without a file a line goes where
    JUCE sends it when no logger is installed. */
class SwitchedFileLogger final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;

    /** Writes to this file from now on; nullptr stops writing to a file. */
    void setFile (std::shared_ptr<TimeStampLogger> newFile);

    /** The file written to, or none. */
    juce::File getLogFile() const;

private:
    std::shared_ptr<TimeStampLogger> currentFile() const;

    mutable std::mutex lock;
    std::shared_ptr<TimeStampLogger> file;
};
