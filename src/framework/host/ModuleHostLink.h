#pragma once

#include "framework/component/ZTComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GuiManager;
class PluginProperties;
class ZTLayout;
class ZTComponent;
class ZTModule;

/** What the module host needs of its plugin instance. The instance core implements it; each
    operation answers "nothing there" while that part of the instance does not exist.

    Threads: FindComponent and UseComponent may be called from any thread (the registry has its
    own lock); everything else on the message thread. */
class ModuleHostLink
{
public:
    virtual ~ModuleHostLink() = default;

    /** The module container's component with that id, or null (also without a container). Off
        the message thread the component may go as soon as this returns: use UseComponent. */
    virtual ZTComponent* FindComponent (int id) = 0;

    /** Calls use (component or null, context) while the component cannot be deleted: off the
        message thread the registry lock is held around the call. Any thread; use must not wait
        for the message thread. */
    using ComponentUse = void (*) (ZTComponent*, void* context);
    virtual void UseComponent (int id, ComponentUse use, void* context) { use (FindComponent (id), context); }

    /** Deletes a component the module made, out of the registry first (see UseComponent). */
    virtual void DeleteComponent (ZTComponent* component)    { delete component; }

    /** Enters a new widget in the module container's registry, which owns it from then on;
        false when there is no container to take it. */
    virtual bool RegisterComponent (ZTComponent*)             { return false; }

    /** The module container's own component part, null while none exists. */
    virtual ZTComponent* GetContainer()                       { return nullptr; }

    virtual ZTModule* GetModule() = 0;
    virtual GuiManager* GetGuiManager() = 0;

    /** The instance's module timer, whose callbacks go to the module. */
    virtual juce::MultiTimer* GetModuleTimer()                { return nullptr; }

    /** True when running as the standalone application. */
    virtual bool IsStandalone()                               { return false; }

    /** The product's per-user preferences folder. */
    virtual juce::File GetPreferencesFolder()                 { return {}; }

    /** Zoom mode: the container inside a scrolling view, or back as it was. */
    virtual void ShowViewport (bool)                          {}

    /** Moves the zoomed view; smoothly when the scale did not change. */
    virtual void SetViewPosition (juce::Point<int>, bool /*smooth*/) {}

    /** Whether the instance has a preset manager. */
    virtual bool HasPresetManager()                           { return false; }

    /** Appends a text to the GUI manager's note list. */
    virtual void AddModuleNote (const juce::String&)          {}

    /** The instance's plugin properties, null without a module container. */
    virtual PluginProperties* GetPluginProperties()          { return nullptr; }

    //==============================================================================
    // Layouts, as the module container keeps them.

    /** The registered widgets in registry order. */
    virtual juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() { return {}; }

    virtual void AddLayout (std::unique_ptr<ZTLayout>)        {}

    /** The first layout of that name, ignoring case; null for an empty name. */
    virtual ZTLayout* FindLayout (const juce::String&)        { return nullptr; }

    /** Deletes the first layout of that name, ignoring case. */
    virtual void RemoveLayout (const juce::String&)           {}

    /** The module's requested content size. */
    virtual void SetContentBounds (juce::Rectangle<int>)      {}
    virtual void SetInitialSize (int /*width*/, int /*height*/, bool /*relayout*/) {}

    /** The plugin editor the processor shows, null when none. */
    virtual juce::Component* GetActiveEditor()                { return nullptr; }
};
