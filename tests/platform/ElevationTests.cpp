/*
 * Covers the splitting of command lines, launches through the command named in
 * OLVANE_ELEVATE_COMMAND, and the user's SID. A script stands in for the elevation command: it
 * writes down its arguments and picks an exit code, so both the passing of arguments and the
 * reported outcome can be compared.
 */
#include "platform/Elevation.h"
#include "platform/UserIdentity.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace olvane::platform;

TEST (Elevation, CommandLinesSplitAtSpacesOutsideQuotes)
{
    struct Case { const char* text; juce::StringArray expected; };
    // Quotes only switch the splitting off; they do not end an argument, so pre"fix mid"post gives
    // the single "prefix midpost". Two spaces in a row make no empty argument, while a pair of
    // quotes does.
    const Case cases[] = {
        { "",                                     {} },
        { "-a  -b",                               { "-a", "-b" } },
        { "-appdatapath \"/home/a user/.config\"", { "-appdatapath", "/home/a user/.config" } },
        { "\"\" x",                               { "", "x" } },
        { "pre\"fix mid\"post",                   { "prefix midpost" } },
    };

    for (auto& c : cases)
        EXPECT_EQ (splitCommandLine (c.text), c.expected) << c.text;
}

TEST (Elevation, WithoutAnElevationCommandTheLaunchIsDeclined)
{
    ::unsetenv ("OLVANE_ELEVATE_COMMAND");
    EXPECT_FALSE (isElevationAvailable());
    EXPECT_EQ (ElevatedLaunch::start (juce::File ("/bin/true"), {}), nullptr);
}

TEST (Elevation, TheCommandGetsEachArgumentUnchangedAndItsEndTellsTheOutcome)
{
    olvane::test::TemporarySystemRoot root;
    // The script finds its own folder through $0 and writes args.txt there. $1 is the program to
    // launch, so $2 is that program's first argument, and "decline" in that place makes the script
    // exit with 126.
    auto script = root.makeFile ("elevate.sh",
                                 "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                                 "[ \"$2\" = decline ] && exit 126\nexit 0\n");
    script.setExecutePermission (true);
    ::setenv ("OLVANE_ELEVATE_COMMAND", script.getFullPathName().toRawUTF8(), 1);

    // exitStatus is empty while the command runs, so it is polled every 10 ms for at most 10
    // seconds. The -1 on timeout differs from both expected codes, 0 and 126.
    auto waitForEnd = [] (ElevatedLaunch& launch)
    {
        for (auto deadline = juce::Time::getMillisecondCounter() + 10000; juce::Time::getMillisecondCounter() < deadline;
             juce::Thread::sleep (10))
            if (auto status = launch.exitStatus())
                return *status;

        return -1;
    };

    // A space, a tab and an empty string are what a command line joined and split again would most
    // easily lose.
    auto accepted = ElevatedLaunch::start (juce::File ("/opt/olvane/Olvane"),
                                           { "-appdatapath", "/home/a user/.config", "tab\there", "" });
    ASSERT_NE (accepted, nullptr);
    EXPECT_EQ (waitForEnd (*accepted), 0);
    EXPECT_EQ (accepted->exitStatus(), 0);   // asked again, the same answer

    // The brackets make the empty argument visible as "[]". trimEnd takes off the last newline,
    // which would otherwise add an empty sixth line.
    EXPECT_EQ (juce::StringArray::fromLines (root.root().getChildFile ("args.txt").loadFileAsString().trimEnd()),
               juce::StringArray ({ "[/opt/olvane/Olvane]", "[-appdatapath]", "[/home/a user/.config]",
                                    "[tab\there]", "[]" }));

    auto declined = ElevatedLaunch::start (juce::File ("/opt/olvane/Olvane"), { "decline" });
    ASSERT_NE (declined, nullptr);
    EXPECT_EQ (waitForEnd (*declined), 126);

    ::unsetenv ("OLVANE_ELEVATE_COMMAND");
}

TEST (UserIdentity, TheSidIsStableAndWellFormed)
{
    auto sid = getCurrentUserSid();
    EXPECT_TRUE (sid.startsWith ("S-1-22-1-"));
    EXPECT_TRUE (sid.fromLastOccurrenceOf ("-", false, false).containsOnly ("0123456789"));
    EXPECT_EQ (sid, getCurrentUserSid());
}
