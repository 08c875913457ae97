/*
 * Maps a stage number to the spelling of its enumerator through a plain switch.
 */
#include "products/ProductStage.h"

juce::String StageToString (int stage)
{
    switch (stage)
    {
        case CP_NORMAL:                return "CP_NORMAL";
        case CP_SCANNING:              return "CP_SCANNING";
        case CP_WAITING_TO_DOWNLOAD:   return "CP_WAITING_TO_DOWNLOAD";
        case CP_DOWNLOADING:           return "CP_DOWNLOADING";
        case CP_WAITING_TO_INSTALL:    return "CP_WAITING_TO_INSTALL";
        case CP_INSTALLING:            return "CP_INSTALLING";
        case CP_WAITING_TO_UNINSTALL:  return "CP_WAITING_TO_UNINSTALL";
        case CP_UNINSTALLING:          return "CP_UNINSTALLING";
        // The parameter is an int, not the enum, so numbers without an enumerator, such as 2 or 9,
        // can arrive and end here.
        default:                       return "UNKNOWN";
    }
}
