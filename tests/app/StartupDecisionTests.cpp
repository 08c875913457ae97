/*
 * Runs DecideStartup() over a table of start situations and checks the three parts of its answer:
 * the action, the folder to force and whether to wait for the instance lock. Each row fills a
 * fresh StartupFacts, so no row depends on the one before it, and the row's name is traced into a
 * failure message.
 */
#include "app/StartupDecision.h"

#include <gtest/gtest.h>

TEST (StartupDecision, EachCaseOfTheStart)
{
    using A = StartupAction;
    using E = ElevationOutcome;
    // The user's data folder is "own" in each row. A path argument equal to it forces nothing;
    // "other" is forced in the one row that has admin rights and carries the argument.
    const juce::String own = "/home/ada/.config", other = "/home/bob/.config";

    struct Case
    {
        const char* name;
        bool display, admin, carries;
        juce::String argument;
        E elevation;
        A action;
        juce::String forced;
        // True in the rows that carry the path argument and still open the window, with or without
        // admin rights; without a display even a relaunched copy does not wait.
        bool waits;
    };

    const Case cases[] = {
        { "no display, whatever else",            false, false, false, {},    E::notTried, A::reportNoDisplay, {},    false },
        { "no display, the relaunched copy",      false, true,  true,  other, E::notTried, A::reportNoDisplay, {},    false },
        { "a user's start relaunches",            true,  false, false, {},    E::notTried, A::elevate,         {},    false },
        { "the copy confirmed: this one ends",    true,  false, false, {},    E::copyRuns, A::quit,            {},    false },
        { "declined: carry on, args ignored",     true,  false, false, other, E::declined, A::openWindow,      {},    false },
        { "a copy without rights never elevates", true,  false, true,  other, E::notTried, A::openWindow,      {},    true  },
        { "the elevated copy forces the folder",  true,  true,  true,  other, E::notTried, A::openWindow,      other, true  },
        { "the folder it would use anyway",       true,  true,  true,  own,   E::notTried, A::openWindow,      {},    true  },
        { "a trailing or empty -appdatapath",     true,  true,  true,  {},    E::notTried, A::openWindow,      {},    true  },
        { "started as root, plain",               true,  true,  false, {},    E::notTried, A::openWindow,      {},    false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StartupFacts facts;
        facts.displayAvailable = c.display;
        facts.runningAsAdmin = c.admin;
        facts.carriesAppDataPath = c.carries;
        facts.appDataPathArgument = c.argument;
        facts.userDataFolder = own;
        facts.elevation = c.elevation;

        auto decision = DecideStartup (facts);
        EXPECT_EQ (decision.action, c.action);
        EXPECT_EQ (decision.folderToForce, c.forced);
        EXPECT_EQ (decision.waitForInstanceLock, c.waits);
    }
}
