#pragma once

#include <juce_core/juce_core.h>

/** How an attempt to relaunch the program with administrator rights ended. */
enum class ElevationOutcome
{
    notTried,
    copyRuns,    ///< the elevated copy confirmed its start: this process ends
    declined     ///< declined, failed or timed out: this process carries on without rights
};

/** What the start of the program knows before it decides anything. */
struct StartupFacts
{
    bool displayAvailable = true;
    bool runningAsAdmin = false;
    bool carriesAppDataPath = false;    ///< "-appdatapath" is among the arguments: a relaunched copy
    juce::String appDataPathArgument;   ///< the folder after it (FindAppDataPathArgument)
    juce::String userDataFolder;        ///< GetUserDataFolder (false, false) as found
    ElevationOutcome elevation = ElevationOutcome::notTried;
};

enum class StartupAction
{
    reportNoDisplay,   ///< say "cannot open display ..." and end with a failure status
    elevate,           ///< try the relaunch, then decide again with its outcome
    quit,              ///< the elevated copy runs instead of this one
    openWindow         ///< take the instance lock and open the main window
};

struct StartupDecision
{
    StartupAction action = StartupAction::openWindow;
    juce::String folderToForce;           ///< openWindow: the data folder to force, or empty
    bool waitForInstanceLock = false;     ///< openWindow: the first copy may still hold the lock
};

/** The decisions of the application's start, apart from the system so that each case can be
    tried on its own:
    - nothing runs without a display;
    - a copy without administrator rights relaunches itself, unless it is itself the relaunched
      copy (it carries "-appdatapath"): a copy that did not get the rights carries on as it is
      instead of elevating again and again;
    - a declined relaunch carries on without rights, and its command line is not examined;
    - with the rights, a non-empty "-appdatapath" folder that differs from the folder found is
      forced.
*/
StartupDecision DecideStartup (const StartupFacts& facts);
