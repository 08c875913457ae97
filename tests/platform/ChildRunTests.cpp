/*
 * Runs small shell commands through ChildRun and compares the reported end with what the command
 * did to itself or what stop did to it. The life of a child is start, then waitForEnd or stop,
 * then getEnd, which stays empty when the start failed.
 */
#include "platform/ChildRun.h"
#include "support/EventRecorder.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace olvane::platform;
using olvane::test::EventRecorder;

namespace
{
/** A shell that marks a file once it is ready and then sleeps, ignoring SIGTERM when told. */
juce::StringArray sleeper (const juce::File& ready, bool ignoreTerminate)
{
    // After "sh -c script" the next argument becomes $0, so the path needs no quoting within the
    // script. An ignored signal stays ignored across exec, and exec keeps the process id, so
    // signals reach the sleep itself.
    return { "/bin/sh", "-c", juce::String (ignoreTerminate ? "trap '' TERM; " : "") + "touch \"$0\"; exec sleep 300",
             ready.getFullPathName() };
}
} // namespace

TEST (ChildRun, TellsAnExitCodeFromASignalAndPassesEmptyArguments)
{
    ChildRun exits;
    // "zero" fills $0 and the two empty strings count as $1 and $2, so $# is 2. A lost empty
    // argument would lower the exit code.
    ASSERT_TRUE (exits.start ({ "/bin/sh", "-c", "exit $#", "zero", "", "" }));
    ASSERT_TRUE (exits.waitForEnd (-1));
    ASSERT_TRUE (exits.getEnd().has_value());
    EXPECT_FALSE (exits.getEnd()->signalled);
    EXPECT_EQ (exits.getEnd()->code, 2);
    EXPECT_EQ (exits.getEnd()->describe(), "exit code 2");

    ChildRun killed;
    ASSERT_TRUE (killed.start ({ "/bin/sh", "-c", "kill -9 $$" }));
    ASSERT_TRUE (killed.waitForEnd (-1));
    EXPECT_TRUE (killed.getEnd()->signalled);
    EXPECT_EQ (killed.getEnd()->describe(), "signal 9");

    ChildRun missing;
    EXPECT_FALSE (missing.start ({ "/nonexistent/program" }));
    EXPECT_FALSE (missing.isRunning());
    EXPECT_FALSE (missing.getEnd().has_value());
}

TEST (ChildRun, StopAsksFirstAndKillsWhatIgnoresTheRequest)
{
    olvane::test::TemporarySystemRoot root;

    for (bool ignores : { false, true })
    {
        SCOPED_TRACE (ignores ? "ignores SIGTERM" : "honours SIGTERM");
        auto ready = root.root().getChildFile (ignores ? "ignoring" : "honouring");
        ChildRun child;
        ASSERT_TRUE (child.start (sleeper (ready, ignores)));
        // The script sets its trap before it touches the file, so once the file exists a SIGTERM
        // cannot come too early.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ready.exists(); }, 10000));
        auto pid = child.getProcessId();

        // True means that the child ended on the request within 200 ms; false means that it had to
        // be killed.
        EXPECT_EQ (child.stop (200), ! ignores);
        EXPECT_EQ (child.getEnd()->describe(), ignores ? "signal 9" : "signal 15");
        EXPECT_NE (::kill (pid, 0), 0);     // collected: no zombie left
    }
}
