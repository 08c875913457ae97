/*
 * Plays both the module host and the module container for widget tests, with no real module behind
 * it. Widgets that register land in a list of weak references, which lookups by id walk through
 * and the destructor uses to delete whatever is still alive. Image resources are loaded into the
 * ResourceManager and mapped to a key, and every resource lookup is logged whether or not it
 * succeeds.
 */
#pragma once

#include "ControlRecorder.h"

#include "framework/component/GuiManager.h"
#include "framework/component/HostAudioState.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"
#include "ui/ResourceManager.h"

#include <map>

namespace olvane::test
{
/** One plugin instance as the widget slots see it: a core, a container of 800 x 500 with a
    registry that owns what registers, and module resources the module names either by
    "name/type" or by name alone (whichever was added). */
struct WidgetSlotHost : ModuleHostLink, ModuleContainerLink
{
    // Both a juce component and a ZTComponent, so it hands itself to its own ZTComponent base as
    // the component.
    struct Container : juce::Component, ZTComponent
    {
        explicit Container (ZTCore* instanceCore) : ZTComponent (instanceCore, this) {}
    };

    WidgetSlotHost()
    {
        ResourceManager::AddUser();
        container.setSize (800, 500);
        core.GetGuiManager()->SetContainer (this);
    }

    ~WidgetSlotHost() override
    {
        // Works on a copy, because UnregisterComponent shrinks registry and could be called while
        // a widget is being deleted. A widget already gone, for instance deleted by a test, reads
        // as null, and deleting null does nothing.
        const auto widgets = registry;

        for (auto& w : widgets)
            delete w.get();

        // The manager holds a pointer to this object, so it is cleared before the object goes.
        core.GetGuiManager()->SetContainer (nullptr);
        ResourceManager::RemoveUser();
    }

    // Gives null when the id is unknown and also when the widget found is of another type.
    template <typename Widget>
    Widget* widget (int id) { return dynamic_cast<Widget*> (FindComponent (id)); }

    /** Registers an image resource and makes the module find it under `key`. */
    juce::Uuid addResource (const juce::String& key, const juce::MemoryBlock& bytes)
    {
        // A default constructed Uuid is a new random one, so every call makes a separate resource.
        // Reusing a key points it at the newest.
        const juce::Uuid id;
        juce::ValueTree list ("resources"), item ("resource");
        item.setProperty ("id", id.toString(), nullptr);
        item.setProperty ("type", 1, nullptr);
        item.setProperty ("data", bytes, nullptr);
        list.appendChild (item, nullptr);
        ResourceManager::LoadModuleResources (list);
        resources[key] = id;
        return id;
    }

    // The reference count of the resource, or 0 when it is not loaded.
    static int uses (const juce::Uuid& id)
    {
        auto* r = ResourceManager::FindResource (id, false);
        return r != nullptr ? r->getReferenceCount() : 0;
    }

    // ModuleHostLink
    bool RegisterComponent (ZTComponent* component) override { registry.add (component); return true; }

    ZTComponent* FindComponent (int id) override
    {
        for (auto& ref : registry)
            if (ref != nullptr && ref->GetId() == id)
                return ref.get();

        return nullptr;
    }

    ZTComponent* GetContainer() override           { return &container; }
    ZTModule* GetModule() override                 { return nullptr; }
    GuiManager* GetGuiManager() override           { return core.GetGuiManager(); }

    // ModuleContainerLink
    juce::Uuid LookupResource (const juce::String& name, const juce::String& typeName) override
    {
        lookups.add (name + "/" + typeName);

        // The more specific key wins: for name "a" and type "b" it tries "a/b" first, then "a".
        for (const auto& key : { name + "/" + typeName, name })
            if (auto it = resources.find (key); it != resources.end())
                return it->second;

        return juce::Uuid::null();
    }

    ZTComponent* FindComponentByName (const juce::String&) override { return nullptr; }
    void UnregisterComponent (ZTComponent* component) override    { registry.removeAllInstancesOf (component); }

    // The order matters: container is built from core, and host from audio.
    PrefsUser prefs;
    ZTCore core;
    Container container { &core };
    HostAudioState audio;
    ModuleHost host { *this, audio };
    juce::Array<juce::WeakReference<ZTComponent>> registry;
    std::map<juce::String, juce::Uuid> resources;
    juce::StringArray lookups;
};
} // namespace olvane::test
