#pragma once

#include "framework/plugin/AccountUpdateLink.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <optional>

/** The outside world the preference panel and its pages reach besides the instance: what the
    standalone application, the software updater, the window's update handling and tests plug in.
    Every member may be left empty; the panel then uses the defaults described beside it. The panel
    and its pages call them on the message thread only. */
struct PrefsSeams
{
    /** Whether the process is the standalone application; default: a JUCE application exists. */
    std::function<bool()> isStandalone;

    /** The standalone program's device manager, null in a host; default: none. */
    std::function<juce::AudioDeviceManager*()> deviceManager;

    /** A folder chooser: title and starting folder; answers the chosen folder, nothing when
        cancelled. Default: JUCE's native chooser, run modally. */
    std::function<std::optional<juce::File> (const juce::String&, const juce::File&)> chooseFolder;

    /** Hands an address to the browser; default: olvane::platform::openWebAddress. */
    std::function<bool (const juce::String&)> openAddress;

    /** The software updater, null when there is none; default: none. */
    std::function<AccountUpdateLink*()> updater;

    /** Whether updates are waiting (the window's update check); default: none are. */
    std::function<bool()> hasUpdates;

    /** The update mode changed; the window acts on it. Default: nothing. */
    std::function<void()> updateModeChanged;
};
