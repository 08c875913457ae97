#pragma once

#include "framework/host/ModuleLoader.h"

#include <memory>

class ZTCore;
class ZTModuleLink;

/** Loads a product module into one plugin instance: the resource file through the instance's
    module container, the library through ModuleLoader, the module object into the core (and the
    plugin properties check running while it is there), the default state, and the automation
    parameters when running as a plugin. What the caller names is all that is opened.

    Threads: message thread only. It must go before its core; going, it unloads the module. */
class InstanceModuleLoader : private ModuleLoader::Target
{
public:
    explicit InstanceModuleLoader (ZTCore& core);
    ~InstanceModuleLoader() override;

    /** False, with the reason in the log, when any step fails; the instance then holds nothing
        of the module and its placeholder stays. */
    bool Load (const juce::File& library, const juce::File& resourceFile)  { return loader.Load (library, resourceFile); }
    void Unload()                                                         { loader.Unload(); }

    ZTModule* GetModule() const noexcept                      { return loader.GetModule(); }
    int GetModuleApiLevel() const noexcept                    { return loader.GetModuleApiLevel(); }

private:
    bool LoadModuleFromFile (const juce::String& resourcePath) override;
    ZTHost* GetHost() override;
    void ApplyComponentProperties() override;
    void SetModuleApiLevel (int level) override;
    void SetModule (ZTModule* module) override;
    void ReloadState() override;
    void BindAutoParameters() override;
    void UnloadModule() override;
    void SetModuleLoading (bool loading) override;

    ZTCore& core;
    std::unique_ptr<ZTModuleLink> moduleLink;
    ModuleLoader loader { *this };

    JUCE_DECLARE_NON_COPYABLE (InstanceModuleLoader)
};
