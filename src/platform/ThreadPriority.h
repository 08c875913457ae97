#pragma once

namespace olvane::platform
{

/** Lowers the calling thread's scheduling priority (a nice value of lowerBy above the process's),
    for threads that work ahead of the message thread at start-up: with more busy threads than
    cores, the scheduler would otherwise hand their time slices out equally and keep the message
    thread, whose work the window waits for, off its core for milliseconds at a time. Threads the
    calling thread starts afterwards inherit the priority. Only the calling thread changes, and
    it cannot be raised again without privileges; returns whether the change was made. Any
    thread. */
bool LowerThisThreadsPriority (int lowerBy = 10) noexcept;

} // namespace olvane::platform
