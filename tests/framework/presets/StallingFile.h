#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace olvane::test
{
/** A preset file that stalls its reader: a named pipe. The scanner's open waits for a writer,
    its read for the writer to close; the test holds the writer to keep the scanner inside its
    pass for as long as it needs. */
class StallingFile
{
public:
    explicit StallingFile (const juce::File& f) : file (f)
    {
        file.getParentDirectory().createDirectory();
        created = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    ~StallingFile()   { release(); }

    /** Waits until the scanner has the file open, and keeps it waiting. */
    bool waitForReader (int timeoutMs = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // Opening the writing end without blocking works only once a reader is there.
            writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (writer >= 0)
                return true;

            std::this_thread::yield();
        }

        return false;
    }

    /** Takes the pipe away and lets the reader go on: it reads nothing, a damaged file. */
    void release()
    {
        file.deleteFile();

        if (writer >= 0)
            ::close (writer);

        writer = -1;
    }

    bool created = false;

private:
    juce::File file;
    int writer = -1;
};

} // namespace olvane::test
