// The standalone application's own rules, without a display: how a command line splits, what the
// window title says, and the pipe that carries a later launch's command line to the running copy;
// and which log the tests' runner of the program reads.
#include "framework/plugin/StandaloneCommandLine.h"
#include "framework/plugin/StandaloneFilterApp.h"
#include "framework/plugin/StandaloneInstanceChannel.h"

#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StandaloneRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>

namespace olvane::test
{
namespace
{
// Plain strings: JUCE's leak detector would count test parameters that outlive it.
struct TokenizeCase
{
    const char* commandLine;
    std::vector<std::string> tokens;
};

class StandaloneTokenize : public ::testing::TestWithParam<TokenizeCase> {};

TEST_P (StandaloneTokenize, SplitsAsTheParametersNeed)
{
    juce::StringArray expected;

    for (auto& token : GetParam().tokens)
        expected.add (token);

    EXPECT_EQ (StandaloneCommandLine::Tokenize (GetParam().commandLine), expected)
        << "command line: [" << GetParam().commandLine << "] gave "
        << StandaloneCommandLine::Tokenize (GetParam().commandLine).joinIntoString ("|");
}

INSTANTIATE_TEST_SUITE_P (Table, StandaloneTokenize, ::testing::Values (
    TokenizeCase { "", {} },
    TokenizeCase { "-user bob -pass secret", { "-user", "bob", "-pass", "secret" } },
    // A quoted name stays one token, quotes and all.
    TokenizeCase { "-user \"Bob Smith\" -pass x", { "-user", "\"Bob Smith\"", "-pass", "x" } },
    // Two separators in a row give an empty token: the user name is left empty.
    TokenizeCase { "-user  bob", { "-user", "", "bob" } },
    TokenizeCase { "a\tb\r\nc", { "a", "b", "", "c" } },
    TokenizeCase { "\"/home/me/My Sounds/Pad.preset\"", { "\"/home/me/My Sounds/Pad.preset\"" } }),
    [] (const ::testing::TestParamInfo<TokenizeCase>& info) { return "Case" + std::to_string (info.index); });

TEST (StandaloneCommandLineLog, ShowsEveryParameterButThePassword)
{
    CapturingLogger log;
    ZTStandaloneFilterApp app ("ZTPlugin", "1.0.0", {});

    // A later launch's command line, as the running copy takes it.
    app.anotherInstanceStarted ("-user bob -pass hunter2 -finish_install");

    EXPECT_TRUE (log.containsSubstring ("-user|bob|-pass|********|-finish_install")) << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("hunter2"));
    EXPECT_EQ (app.GetCommandLineParameters()[3], "hunter2");
    EXPECT_EQ (StandaloneCommandLine::ForLog ({ "-pass" }), "-pass");
}

TEST (StandaloneTitle, NamesProductVersionBuildAndTheTestServer)
{
    struct Case { const char* version; int build; bool testServer; const char* title; };

    for (const auto& c : { Case { "1.0.0", 0, false, "ZTPlugin 1.0.0" },
                           Case { "1.0.0", 0, true, "ZTPlugin 1.0.0 (TEST SERVER!)" },
                           Case { "1.0.0", 12, true, "ZTPlugin 1.0.0 (B12) (TEST SERVER!)" },
                           Case { "", 0, false, "ZTPlugin" } })
        EXPECT_EQ (ZTStandaloneFilterApp::MakeWindowTitle ("ZTPlugin", c.version, c.build, c.testServer), c.title);
}

struct StandaloneChannel : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File pipe;
    juce::StringArray received;

    StandaloneChannel()
    {
        folder.getFile().createDirectory();
        pipe = folder.getFile().getChildFile ("Standalone.pipe");
    }

    ~StandaloneChannel() override { folder.getFile().deleteRecursively(); }

    bool pumpUntilReceived (int count)
    {
        return EventRecorder::pumpUntil ([this, count] { return received.size() >= count; });
    }
};

TEST_F (StandaloneChannel, CommandLinesArriveOnTheMessageThreadInOrder)
{
    StandaloneInstanceChannel channel (pipe, [this] (const juce::String& line)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        received.add (line);
    });
    ASSERT_TRUE (channel.IsListening());

    // A command line too long for a message is refused whole; the next one still arrives.
    const juce::String path (juce::CharPointer_UTF8 ("/tmp/Kl\xc3\xa4nge.preset"));
    EXPECT_TRUE (StandaloneInstanceChannel::Send (pipe, "-user \"Bob Smith\"", 2000));
    EXPECT_FALSE (StandaloneInstanceChannel::Send (pipe, juce::String::repeatedString ("x", StandaloneInstanceChannel::maxMessageBytes), 2000));
    EXPECT_TRUE (StandaloneInstanceChannel::Send (pipe, path, 2000));

    ASSERT_TRUE (pumpUntilReceived (2));
    juce::StringArray expected { "-user \"Bob Smith\"" };
    expected.add (path);
    EXPECT_EQ (received, expected) << received.joinIntoString ("|");
}

TEST_F (StandaloneChannel, WithoutARunningCopySendingGivesUp)
{
    EXPECT_FALSE (StandaloneInstanceChannel::Send (pipe, "-user bob", 100));

    // A pipe left behind by a copy that died is taken over by the next first copy.
    for (auto* end : { "_in", "_out" })
        ASSERT_EQ (mkfifo ((pipe.getFullPathName() + end).toRawUTF8(), 0600), 0);

    StandaloneInstanceChannel next (pipe, [this] (const juce::String& line) { received.add (line); });
    ASSERT_TRUE (next.IsListening());
    EXPECT_TRUE (StandaloneInstanceChannel::Send (pipe, "again", 2000));
    ASSERT_TRUE (pumpUntilReceived (1));
    EXPECT_EQ (received, (juce::StringArray { "again" })) << received.joinIntoString ("|");
}

TEST_F (StandaloneChannel, AnIdleChannelWaitsForTheNextCommandLineWithoutATimeOut)
{
#ifndef SYS_poll
    GTEST_SKIP() << "the reader's wait is read as a poll system call";
#endif
    StandaloneInstanceChannel channel (pipe, [this] (const juce::String& line) { received.add (line); });
    ASSERT_TRUE (channel.IsListening());
    ASSERT_TRUE (StandaloneInstanceChannel::Send (pipe, "first", 2000));
    ASSERT_TRUE (pumpUntilReceived (1));

    // The reader thread, as the kernel sees it: the system call it waits in and its arguments
    // (the reader polls the pipe and its wake-up pipe, two descriptors). A poll that times out
    // wakes the copy at rest; the reader must wait in one that does not.
    juce::StringArray call;
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        for (auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            call = juce::StringArray::fromTokens (task.getChildFile ("syscall").loadFileAsString().trim(), " ", "");

            if (call.size() >= 4 && call[0] == juce::String (SYS_poll) && call[2] == "0x2")
                return true;
        }

        return false;
    }, 5000)) << "no thread waits on the pipe and its wake-up pipe";
    EXPECT_TRUE (call[3] == "0xffffffffffffffff" || call[3] == "0xffffffff") << "the poll's time-out: " << call[3];

    // It still hears the next command line.
    EXPECT_TRUE (StandaloneInstanceChannel::Send (pipe, "second", 2000));
    ASSERT_TRUE (pumpUntilReceived (2));
    EXPECT_EQ (received, (juce::StringArray { "first", "second" }));
}

// The preferences writer logs into the program's folder just before the program starts: with an
// optimised build both logs are named after, and last written within, the same second.
TEST (StandaloneRunLog, IsTheOneItsStartMadeThoughAnotherWasWrittenWithinTheSameSecond)
{
    juce::TemporaryFile folder;
    const auto home = folder.getFile();
    const auto logs = home.getChildFile (".config/VaskelAudio/ZTPlugin/Logs");
    ASSERT_TRUE (logs.createDirectory());
    ASSERT_TRUE (logs.getChildFile ("Log2030-01-01_10-00-00.txt").replaceWithText ("the writer's"));

    const auto program = home.getChildFile ("program.sh");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n"
                                          "cd \"$HOME/.config/VaskelAudio/ZTPlugin/Logs\"\n"
                                          "printf \"the program's\" > \"Log2030-01-01_10-00-00(2).txt\"\n"
                                          "touch -d '2030-01-01 10:00:00.5' Log2030-01-01_10-00-00.txt\n"
                                          "touch -d '2030-01-01 10:00:00.9' \"Log2030-01-01_10-00-00(2).txt\"\n",
                                          false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));

    StandaloneRun run ({ .program = program, .home = home, .freshHome = false, .savedSession = false });
    ASSERT_TRUE (run.Start());
    ASSERT_EQ (run.Quit(), 0) << run.ReadOutput();
    EXPECT_EQ (run.ReadLog(), "the program's");
    home.deleteRecursively();
}
} // namespace
} // namespace olvane::test
