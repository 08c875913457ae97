#pragma once

#include <juce_core/juce_core.h>

/** The user's installation choices, kept in the settings file "OlvanePrefs.xml".
    The products manager owns the current record; the defaults here are what a missing file or a
    missing key gives. */
struct DMSettings
{
    bool ShowedFirstInstallOptionsDialog = false;
    bool UseCustomVST2Folder = false;
    juce::String CustomVST2Folder;
    bool ShowHighlitedProducts = true;   ///< the notifications banner may be shown
    bool UseCustomEXEFolder = false;
    bool InstallApp = true;
    bool InstallVST2 = true;
    bool InstallVST3 = true;
    bool InstallAAX = true;
    bool InstallAU = true;
    bool CreateShortcut = true;
    juce::String CustomEXEFolder;
    bool AgreedToEULA = false;           ///< the licence agreement was accepted
};
