#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace olvane::products
{
/** Writes a file on a thread of its own when asked to, so that the thread that asks never waits
    for the disk or for the walk that gathers what the file holds. Requests made while a write
    runs are merged into one more write after it; a write always gathers its content when it
    starts, so the last write after the last request holds the latest state.

    Threads and locks:
    - "Product Database Writer" (this object's thread) runs the write function for WriteSoon.
    - WriteSoon may be called from any thread; it only sets a flag and wakes the thread.
    - WriteNow runs the write function on the calling thread, after the write in flight.
    - writeMutex is held for exactly one run of the write function, gathering included, so writes
      never overlap and their order is the order in which they gathered. The write function is
      called with nothing else held and must take no lock that a thread holds while it calls
      WriteNow.
    - The destructor ends the thread after the write in flight; a request not yet started is
      dropped (the owner writes at exit itself when it wants to). */
class DatabaseWriter : private juce::Thread
{
public:
    using WriteFunction = std::function<bool()>;

    explicit DatabaseWriter (WriteFunction writeFunction);
    ~DatabaseWriter() override;

    /** Asks for a write on the writer's thread and returns at once. */
    void WriteSoon();

    /** Writes on this thread, waiting for a write in flight first; an earlier request that has
        not started yet is covered by this write. */
    bool WriteNow();

    /** Waits until every write asked for so far has been done (tests and shutdown). */
    void WaitUntilWritten();

private:
    void run() override;

    WriteFunction write;
    std::mutex writeMutex;
    std::atomic<bool> pending { false };
    std::atomic<int> requested { 0 }, done { 0 };
    juce::WaitableEvent wake, written;

    JUCE_DECLARE_NON_COPYABLE (DatabaseWriter)
};

} // namespace olvane::products
