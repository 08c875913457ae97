#include "platform/Elevation.h"
#include "platform/UserIdentity.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace olvane::platform;

TEST (Elevation, CommandLinesSplitAtSpacesOutsideQuotes)
{
    struct Case { const char* text; juce::StringArray expected; };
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
    EXPECT_FALSE (launchElevated (juce::File ("/bin/true"), {}));
}

TEST (Elevation, TheElevationCommandGetsTheProgramAndEachArgument)
{
    olvane::test::TemporarySystemRoot root;
    auto script = root.makeFile ("elevate.sh",
                                 "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    script.setExecutePermission (true);
    ::setenv ("OLVANE_ELEVATE_COMMAND", script.getFullPathName().toRawUTF8(), 1);

    EXPECT_TRUE (launchElevated (juce::File ("/opt/olvane/Olvane"), { "-appdatapath", "/home/a user/.config" }));
    ::unsetenv ("OLVANE_ELEVATE_COMMAND");

    auto args = root.root().getChildFile ("args.txt");
    auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (args.loadFileAsString().isEmpty() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    EXPECT_EQ (juce::StringArray::fromLines (args.loadFileAsString().trim()),
               juce::StringArray ({ "[/opt/olvane/Olvane]", "[-appdatapath]", "[/home/a user/.config]" }));
}

TEST (UserIdentity, TheSidIsStableAndWellFormed)
{
    auto sid = getCurrentUserSid();
    EXPECT_TRUE (sid.startsWith ("S-1-22-1-"));
    EXPECT_TRUE (sid.fromLastOccurrenceOf ("-", false, false).containsOnly ("0123456789"));
    EXPECT_EQ (sid, getCurrentUserSid());
}
