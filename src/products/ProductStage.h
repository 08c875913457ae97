#pragma once

#include <juce_core/juce_core.h>

/** The stage of the work that runs on a product. Value 2 is not used and stays free, so stored
    stages keep their meaning. */
enum ProductStage : juce::int32
{
    CP_NORMAL = 0,
    CP_SCANNING = 1,
    CP_WAITING_TO_DOWNLOAD = 3,
    CP_DOWNLOADING = 4,
    CP_WAITING_TO_INSTALL = 5,
    CP_INSTALLING = 6,
    CP_WAITING_TO_UNINSTALL = 7,
    CP_UNINSTALLING = 8
};

/** The stage's name as the log writes it; "UNKNOWN" for any value that names no stage. */
juce::String StageToString (int stage);
