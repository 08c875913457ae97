/*
 * Maps the facts of the start to one action by testing them in a fixed order, first match first:
 * no display, a running elevated copy, a relaunch still to be tried, and otherwise the window.
 */
#include "app/StartupDecision.h"

StartupDecision DecideStartup (const StartupFacts& facts)
{
    StartupDecision decision;

    if (! facts.displayAvailable)
    {
        decision.action = StartupAction::reportNoDisplay;
        return decision;
    }

    if (facts.elevation == ElevationOutcome::copyRuns)
    {
        decision.action = StartupAction::quit;
        return decision;
    }

    if (! facts.runningAsAdmin && ! facts.carriesAppDataPath && facts.elevation == ElevationOutcome::notTried)
    {
        decision.action = StartupAction::elevate;
        return decision;
    }

    decision.action = StartupAction::openWindow;
    decision.waitForInstanceLock = facts.carriesAppDataPath;

    // With rights, an argument of /home/a and a found folder of /root force /home/a; equal folders
    // leave folderToForce empty.
    if (facts.runningAsAdmin && facts.elevation == ElevationOutcome::notTried
        && facts.appDataPathArgument.isNotEmpty() && facts.appDataPathArgument != facts.userDataFolder)
        decision.folderToForce = facts.appDataPathArgument;

    return decision;
}
