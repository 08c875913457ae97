#pragma once

#include "framework/component/InstanceHost.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"

#include <memory>
#include <vector>

class ZTContainer;
class ZTCore;

/** The module host of one plugin instance, wired to its core: the ZTHost a module gets reads
    the core's audio state and reaches the GUI manager, the module container with its registry,
    layouts and plugin properties, the module timer and the plugin shell through it. The core's
    host factory makes it once the module's API level has been accepted; it lives as long as the
    core.

    Threads: FindComponent may run on any thread (the container's registry lock guards it);
    everything else on the message thread, as ModuleHost's slot threads say. */
class InstanceModuleHost : public InstanceHost,
                           public ModuleHostLink
{
public:
    explicit InstanceModuleHost (ZTCore& core);
    ~InstanceModuleHost() override;

    /** The table handed to the module. */
    ModuleHost& GetModuleHost() noexcept                      { return host; }

    /** The module host of a core, null before it has one. */
    static ModuleHost* HostOf (ZTCore& core);

    /** A part the host keeps alive for its own lifetime, such as a slot handler registered with
        it; the parts go before the host's table does. */
    struct Part
    {
        virtual ~Part() = default;
    };

    void AdoptPart (std::unique_ptr<Part> part)                { parts.push_back (std::move (part)); }

    //==============================================================================
    void SetModuleLoading (bool loading) override             { host.SetModuleLoading (loading); }
    void SetModuleFile (const juce::String& path) override    { host.SetModuleFile (path); }

    //==============================================================================
    ZTComponent* FindComponent (int id) override;
    void UseComponent (int id, ComponentUse use, void* context) override;
    void DeleteComponent (ZTComponent* component) override;
    bool RegisterComponent (ZTComponent* component) override;
    ZTComponent* GetContainer() override;
    ZTModule* GetModule() override;
    GuiManager* GetGuiManager() override;
    juce::MultiTimer* GetModuleTimer() override;
    bool IsStandalone() override;
    juce::File GetPreferencesFolder() override;
    void ShowViewport (bool show) override;
    void SetViewPosition (juce::Point<int> position, bool smooth) override;
    bool HasPresetManager() override;
    void AddModuleNote (const juce::String& text) override;
    PluginProperties* GetPluginProperties() override;

    juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() override;
    void AddLayout (std::unique_ptr<ZTLayout> layout) override;
    ZTLayout* FindLayout (const juce::String& name) override;
    void RemoveLayout (const juce::String& name) override;
    void SetContentBounds (juce::Rectangle<int> bounds) override;
    void SetInitialSize (int width, int height, bool relayout) override;
    juce::Component* GetActiveEditor() override;

private:
    ZTContainer* container() const;

    ZTCore& core;
    ModuleHost host;
    std::vector<std::unique_ptr<Part>> parts;   // after the host: they go first

    JUCE_DECLARE_NON_COPYABLE (InstanceModuleHost)
};
