#pragma once

#include <functional>

namespace olvane::platform
{
/** Makes SIGTERM and SIGINT (a session's logout, `kill`, Ctrl+C in the terminal that started the
    program) a request to quit through the application's own path: the handler asks the running
    JUCEApplication's systemRequestedQuit() on the message thread, as closing the window through
    the window manager does, so that whatever the program keeps at its end is kept.

    The signal handler itself only writes a byte into a pipe; the message loop watches the pipe's
    other end and does the rest, so nothing runs in the signal's context that is not safe there.
    The first signal resets the disposition to the default: a second one, while the program is
    still on its way out (or has declined to go, waiting on a question nobody answers), ends it
    the plain way.

    One Ctrl+C often comes with a signal of the other kind right behind it: the terminal signals
    every process of the group, and a wrapper script passes its own SIGTERM on. So keepFirst, when
    given, runs at the first signal before the defaults return: what it writes (the session a
    window close keeps) is kept even when the next signal ends the process at once. A signal of
    the other kind that arrives before keepFirst has finished joins the first request; a second
    one of the same kind ends the process at once, so that a message thread that hangs and never
    reads the pipe cannot keep the program from ending.

    Call on the message thread, once the application object exists; further calls change
    nothing. */
void QuitOnTerminationSignals (std::function<void()> keepFirst = {});

/** The same, with the reaction given: on the message thread, once, after the first SIGTERM or
    SIGINT, keepFirst runs with both signals still caught, then the defaults return, then
    onSignal runs. For the application's start-up QuitOnTerminationSignals() is the call; this
    one lets a test watch the reaction without quitting its own process. Only the first call of
    either takes effect. */
void OnTerminationSignal (std::function<void()> onSignal, std::function<void()> keepFirst = {});

} // namespace olvane::platform
