/*
 * Runs work on a separate thread and waits for it.
 */
#include "support/AudioThread.h"

namespace olvane::test
{
std::thread::id AudioThread::run (const std::function<void()>& work)
{
    std::thread thread (work);
    // Read before join, which resets the id.
    const auto id = thread.get_id();
    thread.join();
    return id;
}

} // namespace olvane::test
