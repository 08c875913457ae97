#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ModuleResources;
class ModuleStateLink;
class ZTComponent;

/** A loaded module's themes and saved state: the skin each widget wears in each theme, the
    switch between themes, and the widgets' values plus the module's own bytes ("ModuleStateData")
    inside a plugin state or preset, with the module's initial values as the fallback for controls
    a preset does not mention. The module container keeps one and forwards to it.

    Threads: message thread only. */
class ModuleState
{
public:
    ModuleState (ZTComponent& container, const ModuleResources& resources, ModuleStateLink& link);

    /** Gives every registered widget its skin for each theme, from the resource file. */
    void ApplyComponentProperties();

    /** Switches the container and every widget to the theme and tells the module (event 47).
        An empty name does nothing. */
    void SetTheme (const juce::String& name);
    const juce::String& GetCurrentTheme() const noexcept      { return currentTheme; }

    void SaveState (juce::ValueTree& tree);
    void LoadState (juce::ValueTree& tree);

    /** Captures the module's initial values as the default state, reloads them and refreshes
        the widgets' module texts. */
    void ReloadState();

    /** Every widget that has a default gets the module's text for it as its default text. */
    void RefreshModuleTexts();

    /** Tells the module the view refreshed (event 44 with 1.0 or 0.0, then 46) and repaints
        every widget. */
    void NotifyModuleRefresh (bool on);

    juce::ValueTree& GetDefaultState() noexcept               { return defaultState; }

    static constexpr const char* moduleStateProperty = "ModuleStateData";

private:
    ZTComponent& container;
    const ModuleResources& resources;
    ModuleStateLink& link;
    juce::ValueTree defaultState { "default" };
    juce::String currentTheme;

    JUCE_DECLARE_NON_COPYABLE (ModuleState)
};
