/*
 * Gives tests a plugin instance in memory, with a real ZTCore, GUI manager and ModuleHost, so that
 * a host slot can be called directly and its effect read from plain fields. ServicesInstance hands
 * itself to both the host and the GUI manager, so their requests come back into its overrides.
 * Components that a test adds itself live in one list, those that register themselves in another,
 * and lookups by id search both. Teardown depends on order: registered components go first, while
 * this object still hears them unregister, and the link to the GUI manager is cut at the end.
 */
#pragma once

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/host/PluginProperties.h"
#include "framework/host/ZTLayout.h"
#include "framework/host/ZTModule.h"
#include "support/ScriptedMenuRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace olvane::test
{
/** The module's side, in process: the host events it hears. */
struct EventModule : ZTModule
{
    // Keeps only the event code; the control, values and pointer are dropped.
    void HandleEvent (ZTControlDescriptor*, int code, double, int, int, int, void*) override { events.add (code); }

    juce::Array<int> events;
};

/** One plugin instance as the module services see it: a GUI manager holding a container of
    800 x 500, widgets in it found by id, a scripted menu runner and plugin properties kept in
    `settingsFolder`. */
struct ServicesInstance : ModuleHostLink, ModuleContainerLink
{
    struct Widget : juce::Component, ZTComponent
    {
        // juce::Component comes first among the bases, so it is already built when ZTComponent's
        // constructor receives this.
        explicit Widget (ZTCore* instanceCore) : ZTComponent (instanceCore, this) {}
    };

    explicit ServicesInstance (const juce::File& folder = {})
        : settingsFolder (folder)
    {
        auto* gui = core.GetGuiManager();
        gui->setSize (800, 500);
        container.setSize (800, 500);
        gui->addAndMakeVisible (container);

        auto scripted = std::make_unique<ScriptedMenuRunner>();
        // The raw pointer has to be taken before the move; afterwards the GUI manager owns the
        // runner and menus only observes it.
        menus = scripted.get();
        gui->SetMenuRunner (std::move (scripted));
        gui->SetContainer (this);
    }

    ~ServicesInstance() override
    {
        // Created widgets belong to the container's tree; deleting one unregisters it.
        while (! registry.isEmpty())
            delete registry.getLast();

        widgets.clear();
        // Layouts outlive the components above because UnregisterComponent still walks them during
        // those deletions.
        layouts.clear();
        core.GetGuiManager()->SetContainer (nullptr);
    }

    // The bounds are relative to the container, which shows the widget but does not own it;
    // widgets does, until the destructor clears it.
    Widget& addWidget (juce::Rectangle<int> bounds)
    {
        auto* widget = widgets.add (new Widget (&core));
        widget->setBounds (bounds);
        container.addAndMakeVisible (widget);
        return *widget;
    }

    // Searches the test's own widgets before the registered ones and gives null for an unknown id.
    ZTComponent* FindComponent (int id) override
    {
        for (auto* w : widgets)
            if (w->GetId() == id)
                return w;

        for (auto* c : registry)
            if (c->GetId() == id)
                return c;

        return nullptr;
    }

    bool RegisterComponent (ZTComponent* component) override       { registry.add (component); return true; }
    void UnregisterComponent (ZTComponent* component) override
    {
        // Adding does not check for duplicates, so every entry must go here; one left behind would
        // make the destructor delete the same component twice.
        registry.removeAllInstancesOf (component);

        for (auto& layout : layouts)
            layout->RemoveComponent (component);
    }

    // Hands out weak references, so an entry turns null if its component is deleted while the
    // caller still holds the list. The container itself is not listed.
    juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() override
    {
        juce::Array<juce::WeakReference<ZTComponent>> all;

        for (auto* w : widgets)
            all.add (w);

        for (auto* c : registry)
            all.add (c);

        return all;
    }

    void AddLayout (std::unique_ptr<ZTLayout> layout) override { layouts.push_back (std::move (layout)); }

    ZTLayout* FindLayout (const juce::String& name) override
    {
        // An empty name finds nothing. Case is ignored, and among equal names the layout added
        // first wins.
        for (auto& layout : layouts)
            if (name.isNotEmpty() && layout->GetName().equalsIgnoreCase (name))
                return layout.get();

        return nullptr;
    }

    void RemoveLayout (const juce::String& name) override
    {
        for (auto it = layouts.begin(); it != layouts.end(); ++it)
            if ((*it)->GetName().equalsIgnoreCase (name))
            {
                // Erasing invalidates the iterator, so the loop must end here; at most one layout
                // goes per call.
                layouts.erase (it);
                return;
            }
    }

    void SetContentBounds (juce::Rectangle<int> bounds) override { contentBounds = bounds; }
    void SetInitialSize (int w, int h, bool relayout) override
    {
        // A call with 640, 480 and true is kept as "640x480 relayout", with false as "640x480".
        initialSizes.add (juce::String (w) + "x" + juce::String (h) + (relayout ? " relayout" : ""));
    }

    juce::Component* GetActiveEditor() override                { return editor.get(); }
    juce::Uuid LookupResource (const juce::String&, const juce::String&) override { return {}; }
    ZTComponent* FindComponentByName (const juce::String&) override { return nullptr; }

    ZTComponent* GetContainer() override                  { return &container; }
    // With moduleLoaded false there is no module at all, even if externalModule is set; otherwise
    // the external one takes precedence over the built-in recorder.
    ZTModule* GetModule() override
    {
        if (! moduleLoaded)
            return nullptr;

        return externalModule != nullptr ? externalModule : &module;
    }
    GuiManager* GetGuiManager() override                  { return core.GetGuiManager(); }
    PluginProperties* GetPluginProperties() override      { return &properties; }

    // Declared ahead of the container and widgets built with its address, so it is destroyed after
    // them.
    ZTCore core;
    Widget container { &core };
    juce::OwnedArray<Widget> widgets;
    juce::Array<ZTComponent*> registry;   // what the create slots made
    EventModule module;
    bool moduleLoaded = true;
    // Not owned: whoever sets it keeps the module alive.
    ZTModule* externalModule = nullptr;   // a module from a library, when one is loaded
    juce::File settingsFolder;
    // Both lambdas read the fields when called, so a test may change the folder or the module
    // after construction.
    PluginProperties properties { [this] { return settingsFolder; }, [this] { return GetModule(); } };
    HostAudioState audio;
    ModuleHost host { *this, audio };
    ScriptedMenuRunner* menus = nullptr;
    std::vector<std::unique_ptr<ZTLayout>> layouts;
    juce::Rectangle<int> contentBounds;
    juce::StringArray initialSizes;
    std::unique_ptr<juce::Component> editor;
};

} // namespace olvane::test
