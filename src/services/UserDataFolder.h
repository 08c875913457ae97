#pragma once

#include <juce_core/juce_core.h>

/** The base folder of everything the program keeps for the user.

    Per user it is the application-data folder (~/.config here); at machine level the public
    documents folder of the system. A folder forced from the command line (the elevated copy is
    handed the starting user's folder) wins over both for the rest of the run. With addMakerFolder
    the maker's folder "VaskelAudio" is appended.

    The result is a full path text; an unavailable system folder gives an empty base.
*/
juce::String GetUserDataFolder (bool machineLevel, bool addMakerFolder);

/** Makes a non-empty path the base folder for the rest of the run; an empty path changes nothing.
    Either way the call is logged. Call it during start-up, before other threads run. */
void ForceUserFolder (const juce::String& path);

/** Whether ForceUserFolder was given a folder. */
bool IsUserFolderForced();
