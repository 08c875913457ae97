#pragma once

#include "services/AccountRecord.h"
#include "services/PresetInfo.h"

#include <juce_core/juce_core.h>

#include <memory>

/** How patch cables look and move. One block lives in the preferences (saved under the keys beside
    the fields) and one in each cable manager, used while nobody holds the preferences. The fields
    without a key are derived from the intensity and never saved. */
struct CableSettings
{
    bool transButCurJack = true;                      // "TransButCurJack"
    bool signalAnimationOn = true;
    double antensity = 0.5;                           // "Antensity", 0..1
    float animationSpeed = 200.0f;                    // signal dots, pixels per second
    int animationInterval = 500;                      // ms between new signal dots
    bool cablesMoveAway = false;                      // "CablesMoveAway"
    bool cables3D = true;                             // "3DCables"
    bool cableShadows = true;                         // "CableShadows"
    double cableThickness = 1.0;                      // "CableThickness", 0.1..1
    float transparencyLevel = 0.3f;                   // "TransparencyLevel", 0..1
    bool animateCables = true;                        // "AnimateCables"
    juce::uint32 cableColour = 0xFFF0EB26;            // "CableColor", ARGB as hexadecimal text
    bool randomCableColour = true;                    // "RandomCableColor"
    bool doJackPlatterAnimations = true;              // "bDoJackPlatterAnimations"
    bool showingCables = true;                        // "ShowingCables"
};

/** The user's options of the product manager and of the plugin framework, with their defaults.

    ZTPrefs owns the one instance (ZTPrefs::GetInterfaceOptions) and writes and reads it under the
    keys named beside each field. Fields without a key live for one run only. */
struct ZTPrefsOptions
{
    bool addUndoForControls = true;                   // "AddUndoForControls"
    bool doubleClickToEdit = true;                    // "DoubleClickToEdit"
    int knobStyle = 6;                                // "KnobStyle": a juce::Slider style (6, 5 or 4)
    bool loggingOn = true;                            // "LoggingOn"
    int tooltipDelayMils = defaultTooltipDelayMils;   // "tooltipDelayMils", min..maxTooltipDelayMils
    static constexpr int defaultTooltipDelayMils = 700, minTooltipDelayMils = 10, maxTooltipDelayMils = 2000;
    bool useTestServer = false;                       // "UseTestServer", read but never written
    bool showTooltipsOnMouseDown = true;              // "bShowTooltipsOnMouseDown"
    bool showTooltipsWhenAdjustingAControl = false;   // "bShowTooltipsWhenAdjustingAControl"
    bool mouseWheelingOverControlsAdjustsValue = false; // "bMouseWheelingOverControlsAdjustsValue"
    bool useOpenGL = false;                           // "UseOpenGL", only where OpenGL is offered
    bool programChangesChangePresets = true;          // "bProgramChangesChangePresets"
    bool allowDraggingOfModulesFromAnySpot = false;   // "bAllowDraggingOfModulesFromAnySpot"

    int windowHeight = -1;                            // "WindowHeight"
    int windowWidth = -1;                             // "WindowWidth"
    bool showingTab = false;                          // "bShowingTab"
    bool lastStandaloneShowTab = false;               // "bLastStandaloneShowTab"
    int lastTabShowing = 0;                           // "lastTabShowing"
    int windowX = -1;                                 // "WindowX"
    int windowY = -1;                                 // "WindowY"
    double windowZoom = 1.0;                          // "WindowZoom", minWindowZoom..maxWindowZoom
    static constexpr double minWindowZoom = 0.25, maxWindowZoom = 4.0;

    float lastStandaloneTempo = 120.0f;               // "LastStandaloneTempo", 1..450
    int lastStandaloneQuality = 1;                    // "LastStandaloneQuality"
    bool loadLastPresetStandalone = false;            // "LoadLastPresetStandalone"
    juce::String lastPresetLoadedForStandalone;       // "LastPresetLoadedForStandalone"
    PresetInfo lastPreset;                            // "last-preset-" + the record's keys
    juce::String lastPrefPage;                        // "lastPrefPage"
    bool pinPresetDrop = false;                       // "bPinPresetDrop"
    bool doOpenGLCheck = true;                        // "bDoOpenGLCheck"
    juce::String pluginFileLocation;                  // "pluginFileLocation"
    juce::String pluginResourceFileLocation;          // "pluginResourceFileLocation"

    CableSettings cables;                             // under the keys beside its fields

    AccountRecord account;                            // "username", "accessToken" (enciphered),
                                                      // "lastCatalogCheck", "lastProductCheck"
    double lastPluginZoom = 1.0;                      // "lastPluginZoom"
    bool rememberLastPluginControllerInfo = true;     // "bRememberLastPluginControllerInfo"
    bool localWantsNotifications = true;              // "bLocalWantsNotifications"
    bool awaitingMessageFromServer = false;           // "bAwaitingMessageFromServer"
    int updateMode = 0;                               // "UpdateMode": 0 automatic, 1 ask, 2 never;
                                                      // any other stored value reads as 1
    bool shouldShowUpdatesOnToolbar = true;           // "bShouldShowUpdatesOnToolbar"
    int lastPluginBuildNumWeAskedAbout = -1;          // "lastPluginBuildNumWeAskedAbout"
    int lastInstallerBuildWeAskedAbout = -1;          // "lastInstallerBuildWeAskedAbout"
    bool askToSave = false;                           // "bAskToSave"
    bool mpeMode = false;                             // "bMPEMode", only where MPE is offered
    bool showMPEHighlitedControls = true;             // "bShowMPEHighlitedControls", likewise
    bool displayMPEWarning = true;                    // "bDisplayMPEWarning", likewise
    juce::String activeTheme;                         // "activeTheme"
    bool newMappingsAreGlobal = true;                 // "bNewMappingsAreGlobal"

    std::unique_ptr<juce::XmlElement> audioDeviceSettings; // "audioDeviceSettings", may be absent
};
