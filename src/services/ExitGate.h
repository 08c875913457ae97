#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace olvane::services
{
/** The one way from the program's worker threads to what its exit tears down: the message queue
    and JUCE's logger. A thread that the end of its owner leaves to finish on its own (an install
    thread whose look at the disk is held, a scanner pass, a look at the downloads) may wake at any
    time, also while the process ends; every message it posts and every line it logs passes here.

    The program's exit closes the gate first thing (the application's shutdown, before the window,
    the logger and the message queue go): from then on a call through it from any thread but the
    one that closed it does nothing at all, and close returns only once no such call is under way.
    The closing thread goes on posting and logging through it while it takes the program down.
    open is for a test that ends the program's life in its process and goes on.

    Any thread. One reader-writer lock guards the gate's state: a call through holds it shared for
    what it does there, close and open hold it exclusive. Nothing done under it waits for a disk:
    a line's logger is chosen under the lock and written to after it, so a log file on a hung disk
    holds its writer alone, never the exit. */
class ExitGate
{
public:
    /** Runs fn with the gate held open, unless the exit closed it: false then, and fn not run.
        fn posts or reads; it never waits for a disk or for another thread. */
    static bool through (const std::function<void()>& fn);

    /** juce::MessageManager::callAsync through the gate: false (nothing posted) once closed. */
    static bool callAsync (std::function<void()> fn);

    /** juce::Logger::writeToLog through the gate: nothing once closed. */
    static void log (const juce::String& text);

    /** The exit begins, on the thread that takes the program down. */
    static void close();

    static void open();

    ExitGate() = delete;
};

} // namespace olvane::services
