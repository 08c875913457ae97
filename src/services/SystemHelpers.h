#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** One product key found below the maker's key in the user's registry hive. */
struct RegistryInstallInfo
{
    juce::String folderName;              ///< last component of the install path, else the key's name
    juce::String applicationInstallPath;  ///< "ApplicationInstallPath" as stored; empty when absent
    juce::String vst2Path;                ///< "VST2InstallerPath", else "VST2InstallPath", else empty
};

using RegistryInstallInfoList = juce::Array<RegistryInstallInfo, juce::CriticalSection>;

/** Whether the process runs with administrator rights. */
bool IsRunningAsAdmin();

/** How long the first copy waits to learn whether the elevated copy runs: long enough for the
    user to answer a password prompt. */
constexpr int elevationWaitMs = 120000;

/** Starts an elevated copy of the program with this run's arguments, adding "-appdatapath" and the
    user's data folder when they are not there yet, and waits (at most waitMs) to learn the outcome:

    - the copy confirms it runs (copyHasStarted answers true; the program's copy takes the
      instance lock), or the elevation command ends with status 0 (it ran the copy to its end):
      the running application is asked to quit and the answer is true;
    - the command ends with another status (the user declined, the copy could not start), the
      wait runs out, or no elevation command exists: false, and the program carries on without
      administrator rights.

    "Elevating to admin with command line ..." is logged only when an elevation command is there
    to be started. Blocks the calling thread while it waits; the program calls it before it opens
    any window. */
bool ElevateToAdmin (const std::function<bool()>& copyHasStarted = {}, int waitMs = elevationWaitMs);

/** The arguments handed to the elevated copy: this run's arguments unchanged, then "-appdatapath"
    and the folder unless an argument already equals "-appdatapath". */
juce::StringArray BuildElevationArguments (const juce::StringArray& arguments, const juce::String& userDataFolder);

/** The same arguments as one text for the log: each quoted again when it holds white space or is
    empty, so that the line shows where one ends. */
juce::String BuildElevationParameters (const juce::StringArray& arguments, const juce::String& userDataFolder);

/** True only when the file exists and another holder keeps it from being opened exclusively. */
bool IsFileInUse (const juce::String& path);

/** The locators of an installed product. Each returns true and sets `found` to the first candidate
    that exists; `found` is left untouched otherwise. */
bool FindInstalledAAX (juce::String bundleName, juce::File& found, juce::String folderName);
bool FindInstalledVST3 (juce::String bundleName, juce::File& found, juce::String folderName);
bool FindInstalledVST2 (juce::String fileName, juce::File& found, juce::String folderName);
bool FindInstalledExe (juce::String fileName, juce::File& found, juce::String folderName);

/** Forgets the sub-folders FindInstalledExe took from the program-files folder, so that the next
    call lists them again. The program never needs this; tests that change the system root do. */
void ResetInstalledExeFolders();

/** The maker's data folder, per user or at machine level as the preferences say. */
juce::File GetAppDataBaseFolder();

/** The product keys that the maker's installers recorded in the current user's hive, in the order
    the registry enumerates them; empty when the user or the maker's key cannot be opened. */
RegistryInstallInfoList ReadMakerRegistryInstallPaths();

/** The current user's security identifier in text form; empty when it cannot be had. */
juce::String GetCurrentUserSidString();

/** The decimal text of the integer at the very end of a text: the ID of a per-item event. */
juce::String IntValueAsString (juce::String text);
