#pragma once

#include <juce_core/juce_core.h>

/** The preferences the catalog acts on, as a snapshot: its owner fills them from the application's
    preferences (FromPreferences) and hands them over again when they change. The defaults are
    those of the product manager. */
struct CatalogSettings
{
    /** What a complete library load downloads by itself. */
    enum UpdateMode
    {
        updateAutomatically = 0,
        askBeforeUpdating = 1,
        neverUpdate = 2
    };

    int updateMode = neverUpdate;
    juce::String pluginProductID { "0" };       ///< the item whose file is the plug-in data file
    juce::String softwareProductID;             ///< the program's installer item
    juce::String ownProductID;                  ///< the running program's own store item
    bool loadPluginLocally = false;             ///< plug-ins are not fetched from the store
    bool sharedDataAtMachineLevel = false;      ///< the plug-in folder lies at machine level

    /** The values of the application's preferences (ZTPrefs), which are read on the message
        thread. */
    static CatalogSettings FromPreferences();
};
