#pragma once

#include "framework/component/ContainerModule.h"
#include "framework/host/ModuleResources.h"
#include "framework/host/ModuleState.h"
#include "framework/host/ModuleStateLink.h"
#include "framework/host/PluginProperties.h"

class ZTContainer;

/** What a module container keeps of its module: the resource file's contents, the themes and
    state, and the plugin properties, kept in the product's per-user "Settings" folder and shared
    with every other instance. The host factory makes one with each container; it lives and dies
    with it.

    Threads: message thread only, like the container that forwards to it (the properties check
    runs on the container's timer). */
class ContainerModuleServices : public ContainerModule,
                                private ModuleStateLink
{
public:
    explicit ContainerModuleServices (ZTContainer& container);
    ~ContainerModuleServices() override;

    /** The product's per-user settings folder: the catalog's "Settings" folder of the product,
        or the preferences' own while the catalog names none. */
    static juce::File DefaultSettingsFolder();

    /** Replaces where the plugin properties live (tests, tools). */
    void SetSettingsFolderSource (PluginProperties::FolderSource source) { settingsFolder = std::move (source); }

    ModuleResources& GetResources() noexcept                  { return resources; }
    ModuleState& GetState() noexcept                          { return state; }
    PluginProperties& GetPluginProperties() noexcept          { return properties; }

    //==============================================================================
    bool LoadModuleFromFile (const juce::String& path) override   { return resources.LoadModuleFromFile (path); }
    bool ReadModuleInfo (const juce::ValueTree& tree) override    { return resources.ReadModuleInfo (tree); }
    void ApplyComponentProperties() override                      { state.ApplyComponentProperties(); }
    void ReloadState() override                                   { state.ReloadState(); }
    void RefreshModuleTexts() override                            { state.RefreshModuleTexts(); }
    void SaveState (juce::ValueTree& tree) override               { state.SaveState (tree); }
    void LoadState (juce::ValueTree& tree) override               { state.LoadState (tree); }
    void SetTheme (const juce::String& name) override             { state.SetTheme (name); }
    juce::String GetCurrentTheme() const override                 { return state.GetCurrentTheme(); }
    juce::StringArray GetThemeNames() const override              { return resources.GetThemeNames(); }
    void NotifyModuleRefresh (bool on) override                   { state.NotifyModuleRefresh (on); }
    void ReleaseModuleResources() override                        { resources.ReleaseAllModuleResources(); }
    int GetModuleApiLevel() const override                        { return resources.GetModuleApiLevel(); }
    void CheckPluginPropertiesChanged() override                  { properties.CheckPluginPropertiesChanged(); }

    juce::Uuid LookupResource (const juce::String& item, const juce::String& section) const override
    {
        return resources.LookupResource (item, section);
    }

private:
    juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() override;
    ZTModule* GetModule() override;
    bool IsRestoringLastSession() override;

    ZTContainer& container;
    PluginProperties::FolderSource settingsFolder { DefaultSettingsFolder };
    ModuleResources resources;
    ModuleState state;
    PluginProperties properties;

    JUCE_DECLARE_NON_COPYABLE (ContainerModuleServices)
};
