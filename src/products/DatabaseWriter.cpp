#include "products/DatabaseWriter.h"

namespace olvane::products
{
DatabaseWriter::DatabaseWriter (WriteFunction writeFunction)
    : juce::Thread ("Product Database Writer"),
      write (std::move (writeFunction))
{
    startThread();
}

DatabaseWriter::~DatabaseWriter()
{
    signalThreadShouldExit();
    wake.signal();
    waitForThreadToExit (-1);
}

void DatabaseWriter::WriteSoon()
{
    // Counted before the flag is raised: whoever clears the flag then sees this request counted.
    ++requested;
    pending = true;
    wake.signal();
}

bool DatabaseWriter::WriteNow()
{
    const std::lock_guard<std::mutex> sl (writeMutex);

    // A request raised before this point is answered by the content gathered below.
    pending = false;
    auto answered = requested.load();
    auto ok = write();

    if (done.load() < answered)
        done = answered;

    written.signal();
    return ok;
}

void DatabaseWriter::WaitUntilWritten()
{
    auto target = requested.load();

    while (done.load() < target && isThreadRunning())
        written.wait (100);
}

void DatabaseWriter::run()
{
    while (! threadShouldExit())
    {
        wake.wait (-1);

        while (! threadShouldExit() && pending.exchange (false))
        {
            const std::lock_guard<std::mutex> sl (writeMutex);
            auto answered = requested.load();
            write();

            if (done.load() < answered)
                done = answered;

            written.signal();
        }
    }
}

} // namespace olvane::products
