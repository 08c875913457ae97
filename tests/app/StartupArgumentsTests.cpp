/*
 * Checks a table of command lines against the folder FindAppDataPathArgument() takes from each,
 * then IsRelaunchedCopy() on argument lists with and without the flag.
 */
#include "app/StartupArguments.h"

#include <gtest/gtest.h>

TEST (StartupArguments, AppDataPathFromTheCommandLine)
{
    struct Case { const char* commandLine; const char* folder; };
    const Case cases[] = {
        { "-appdatapath \"/home/a user/.config\"",       "/home/a user/.config" },
        { "-x -appdatapath /first -appdatapath /second", "/first" },
        { "-appdatapath",                                "" },   // the last token is ignored
        { "-appdatapath \"\" -appdatapath /later",        "" },   // a quoted empty token still ends the scan
        { "-AppDataPath /case",                          "" },   // case-sensitive
        { "",                                            "" },
    };

    // An empty expected folder stands for no folder found. The second row gives two folders, and
    // the first one counts.
    for (auto& c : cases)
        EXPECT_EQ (FindAppDataPathArgument (c.commandLine), c.folder) << c.commandLine;

    EXPECT_TRUE (IsRelaunchedCopy ({ "-x", "-appdatapath", "/f" }));
    EXPECT_FALSE (IsRelaunchedCopy ({ "-x" }));
}
