#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A loaded module as its container keeps it: the module's resource file (API level, resources,
    look-up tables, themes), its state inside a plugin state or preset, and the plugin properties
    it shares with every instance. The module-host subsystem implements it; the container makes
    one through the instance's host factory and forwards to it. Without one the container has no
    module to load. Message thread. */
class ContainerModule
{
public:
    virtual ~ContainerModule() = default;

    /** Reads the module's resource file; false when it cannot be read or is refused. */
    virtual bool LoadModuleFromFile (const juce::String& path) = 0;
    virtual bool ReadModuleInfo (const juce::ValueTree& tree) = 0;

    /** Gives every registered widget its skin for each theme. */
    virtual void ApplyComponentProperties() = 0;

    /** Captures the module's initial values as the default state and reloads them. */
    virtual void ReloadState() = 0;
    virtual void RefreshModuleTexts() = 0;

    virtual void SaveState (juce::ValueTree& tree) = 0;
    virtual void LoadState (juce::ValueTree& tree) = 0;

    virtual void SetTheme (const juce::String& name) = 0;
    virtual juce::String GetCurrentTheme() const = 0;
    virtual juce::StringArray GetThemeNames() const = 0;

    virtual void NotifyModuleRefresh (bool on) = 0;

    /** The id of a module item in a section; the null id when there is none. */
    virtual juce::Uuid LookupResource (const juce::String& item, const juce::String& section) const = 0;

    /** Gives back the uses the module holds of its resources. */
    virtual void ReleaseModuleResources() = 0;

    virtual int GetModuleApiLevel() const = 0;

    /** Re-reads the plugin properties when another instance changed them. */
    virtual void CheckPluginPropertiesChanged() = 0;
};
