#pragma once

// The plug-in's preferences and one preset database, made once per process as the plug-in makes
// them.
#include "FuzzSupport.h"

#include "framework/presets/PresetDB.h"
#include "services/ZTPrefs.h"

namespace olvane::fuzz
{
/** The preferences the preset database reads its folders and extension from. */
inline void usePluginPreferences()
{
    static const bool made = []
    {
        Environment::get();
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        ZTPrefs::Retain();
        auto* prefs = ZTPrefs::getInstance();
        prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", "ZTSEC", "0000", "ZTAUT", "0000", "", "");
        prefs->SetStorageOptions();
        return true;
    }();

    juce::ignoreUnused (made);
}

inline PresetDB& presetDatabase()
{
    static PresetDB* database = []
    {
        usePluginPreferences();
        return new PresetDB();
    }();

    return *database;
}

inline juce::File userPresetFolder()
{
    usePluginPreferences();
    return juce::File (PresetDB::GetDefaultUserPresetFolder());
}

} // namespace olvane::fuzz
