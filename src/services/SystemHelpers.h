#pragma once

#include <juce_core/juce_core.h>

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

/** Starts an elevated copy of the program with this run's arguments, adding "-appdatapath" and the
    user's data folder when they are not there yet, and asks the running application to quit.
    Returns false, and the program carries on without elevation, when the copy could not be
    started (the user declined, or no elevation is available). */
bool ElevateToAdmin();

/** The parameter text handed to the elevated copy: the arguments, each quoted again when it holds
    a space so it stays one argument, then "-appdatapath" and the quoted folder unless an argument
    already equals "-appdatapath". */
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
