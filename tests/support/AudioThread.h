#pragma once

#include <functional>
#include <thread>

namespace olvane::test
{
/** A std::thread that stands for the audio thread: it is not the message thread, and it runs one
    piece of work to the end before the caller goes on. */
class AudioThread
{
public:
    /** Runs `work` on a new thread and waits for it; returns that thread's id. */
    static std::thread::id run (const std::function<void()>& work);
};

} // namespace olvane::test
