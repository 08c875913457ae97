/*
 * Builds a small plugin instance in which the real loader, resources, state and host can run
 * together. The loader, the state and the host each receive the instance itself and call back into
 * it, and it forwards those calls to the member that does the work or answers them from one shared
 * registry. Controls enter that registry through addControl, so add them before any step that is
 * meant to find them. Counters and flags on the instance record which callbacks arrived.
 */
#pragma once

#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/host/ModuleLoader.h"
#include "framework/host/ModuleResources.h"
#include "framework/host/ModuleState.h"
#include "framework/host/ModuleStateLink.h"
#include "framework/host/ZTHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane::test
{
/** A widget with one value that it saves under its name. */
struct StateControl : juce::Component, ZTComponent
{
    StateControl (ZTCore* instanceCore, const juce::String& controlName, double initialValue)
        : ZTComponent (instanceCore, this), value (initialValue)
    {
        // The name is cut to what the descriptor's buffer holds, while SetName below receives it
        // in full.
        controlName.copyToUTF8 (descriptor.name, sizeof (descriptor.name));
        SetDescriptor (&descriptor);
        SetName (controlName);
    }

    bool HasState() override                         { return true; }
    void SaveState (juce::ValueTree& tree) override  { tree.setProperty (GetName(), value, nullptr); }
    void LoadState (const juce::ValueTree& tree) override
    {
        // A tree without this property leaves the current value alone, so a control created with
        // 0.5 still holds 0.5 afterwards.
        if (tree.hasProperty (GetName()))
            value = tree.getProperty (GetName());
    }

    ZTControlDescriptor descriptor;
    double value;
};

/** One plugin instance as far as loading a module goes: a core, a container with its registry,
    the module's resources and state, and the loader. */
struct ModuleInstance : ModuleLoader::Target, ModuleStateLink, ModuleContainerLink, ModuleHostLink
{
    struct Container : juce::Component, ZTComponent
    {
        explicit Container (ZTCore* instanceCore) : ZTComponent (instanceCore, this) {}
    };

    ModuleInstance()
    {
        core.GetGuiManager()->SetContainer (this);
    }

    ~ModuleInstance() override
    {
        // Unload has to come first: the registry and the controls are declared after the loader,
        // so they would already be gone by the time its own destructor ran.
        loader.Unload();
        controls.clear();
        // The core is destroyed after this body has finished, so its GUI manager must not keep
        // pointing at this instance.
        core.GetGuiManager()->SetContainer (nullptr);
    }

    StateControl& addControl (const juce::String& name, double value)
    {
        // The array owns the control and the registry only refers to it weakly; the returned
        // reference is valid until the array is cleared.
        auto* control = controls.add (new StateControl (&core, name, value));
        registry.add (control);
        return *control;
    }

    // ModuleLoader::Target
    bool LoadModuleFromFile (const juce::String& path) override { return resources.LoadModuleFromFile (path); }
    // Null until the resources have run their callback for the first time.
    ZTHost* GetHost() override                       { return host.get(); }
    void ApplyComponentProperties() override         { state.ApplyComponentProperties(); }
    void SetModule (ZTModule* m) override            { module = m; }
    void ReloadState() override                      { state.ReloadState(); }
    void UnloadModule() override                     { ++unloads; resources.ReleaseAllModuleResources(); }
    // The first flag is sticky: after true and then false, loadingSeen is still true while
    // moduleLoading is false.
    void SetModuleLoading (bool loading) override    { loadingSeen |= loading; moduleLoading = loading; }

    // ModuleStateLink
    juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() override { return registry; }
    ZTModule* GetModule() override                   { return module; }

    // ModuleHostLink
    ZTComponent* FindComponent (int id) override
    {
        // An entry turns null once its component is deleted, hence the check before each use.
        for (auto& ref : registry)
            if (ref != nullptr && ref->GetId() == id)
                return ref.get();

        return nullptr;
    }

    ZTComponent* GetContainer() override             { return &container; }
    GuiManager* GetGuiManager() override             { return core.GetGuiManager(); }

    // ModuleContainerLink
    juce::Uuid LookupResource (const juce::String& name, const juce::String& typeName) override
    {
        return resources.LookupResource (name, typeName);
    }

    ZTComponent* FindComponentByName (const juce::String& name) override
    {
        // With duplicate names the one registered first is found.
        for (auto& ref : registry)
            if (ref != nullptr && ref->GetName() == name)
                return ref.get();

        return nullptr;
    }

    void UnregisterComponent (ZTComponent* component) override { registry.removeAllInstancesOf (component); }

    ZTCore core;
    Container container { &core };
    HostAudioState audio;
    std::unique_ptr<ModuleHost> host;
    ModuleResources resources { container, [this] (int)
    {
        // Created on the first call and reused by later ones, so the host survives loading another
        // module.
        if (host == nullptr)
            host = std::make_unique<ModuleHost> (*this, audio);

        return true;
    } };
    ModuleState state { container, resources, *this };
    ModuleLoader loader { *this };
    juce::OwnedArray<StateControl> controls;
    juce::Array<juce::WeakReference<ZTComponent>> registry;
    ZTModule* module = nullptr;
    int unloads = 0;
    bool moduleLoading = false, loadingSeen = false;
};

} // namespace olvane::test
