/*
 * Answers a module host's requests by passing them to what the core holds at that moment:
 * container, GUI manager, shell, processor or module. The code keeps no pointer to these between
 * calls, so a target is looked up anew; when it is absent, a query returns null, false or an empty
 * value and, DeleteComponent aside, a command has no effect. Using a component off the message
 * thread is special, since it runs under the container's registry lock.
 */
#include "framework/host/InstanceModuleHost.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PluginShell.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ContainerModuleServices.h"
#include "framework/host/ZTLayout.h"
#include "framework/host/ZTModuleLink.h"
#include "services/ZTPrefs.h"

namespace
{
PluginShell* shellOf (ZTCore& core)
{
    auto* gui = core.GetGuiManager();
    return gui != nullptr ? gui->GetShell() : nullptr;
}
} // namespace

InstanceModuleHost::InstanceModuleHost (ZTCore& instanceCore)
    : core (instanceCore), host (*this, instanceCore.GetAudio())
{
}

InstanceModuleHost::~InstanceModuleHost() = default;

ModuleHost* InstanceModuleHost::HostOf (ZTCore& core)
{
    // The cast gives null both for a core without a host and for one served by another type of
    // host.
    auto* instanceHost = dynamic_cast<InstanceModuleHost*> (core.GetHost());
    return instanceHost != nullptr ? &instanceHost->host : nullptr;
}

ZTContainer* InstanceModuleHost::container() const
{
    return core.GetContainer();
}

//==============================================================================
ZTComponent* InstanceModuleHost::FindComponent (int id)
{
    auto* c = container();
    return c != nullptr ? c->FindComponent (id).get() : nullptr;
}

// Calls use exactly once, with null when there is no container or no such component, so the
// callback must accept null.
void InstanceModuleHost::UseComponent (int id, ComponentUse use, void* context)
{
    auto* c = container();

    if (c == nullptr)
    {
        use (nullptr, context);
        return;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        use (c->FindComponent (id).get(), context);
        return;
    }

    // Lookup and use share one lock: were it released in between, the component could be removed
    // while the callback works on it. For the same reason the callback should not keep the
    // pointer.
    const juce::ScopedLock sl (c->GetRegistryLock());
    use (c->FindComponent (id).get(), context);
}

void InstanceModuleHost::DeleteComponent (ZTComponent* component)
{
    // Without a container the pointer is deleted directly, so it must come from new and have no
    // other owner.
    if (auto* c = container())
        c->DeleteComponent (component);
    else
        delete component;
}

bool InstanceModuleHost::RegisterComponent (ZTComponent* component)
{
    auto* c = container();

    // False means that nothing was adopted, so the component is still the caller's.
    if (c == nullptr || component == nullptr)
        return false;

    c->AdoptComponent (component);
    return true;
}

ZTComponent* InstanceModuleHost::GetContainer()
{
    return container();
}

ZTModule* InstanceModuleHost::GetModule()
{
    return ZTModuleLink::ModuleOf (core.GetModule());
}

GuiManager* InstanceModuleHost::GetGuiManager()
{
    return core.GetGuiManager();
}

juce::MultiTimer* InstanceModuleHost::GetModuleTimer()
{
    return &core.GetModuleTimer();
}

bool InstanceModuleHost::IsStandalone()
{
    return ZTComponent::IsStandalone();
}

juce::File InstanceModuleHost::GetPreferencesFolder()
{
    // The preferences belong to the processor; a headless instance has none to name.
    if (ZTPrefs::GetUserCount() < 1)
        return {};

    return juce::File (ZTPrefs::getInstance()->GetProductFolder ({}, false));
}

void InstanceModuleHost::ShowViewport (bool show)
{
    if (auto* shell = shellOf (core))
        shell->ShowViewport (show);
}

void InstanceModuleHost::SetViewPosition (juce::Point<int> position, bool smooth)
{
    if (auto* shell = shellOf (core))
        shell->SetViewPosition (position, smooth);
}

bool InstanceModuleHost::HasPresetManager()
{
    return core.GetPresetManager() != nullptr;
}

void InstanceModuleHost::AddModuleNote (const juce::String& text)
{
    if (auto* gui = core.GetGuiManager())
        gui->AddNote (text);
}

PluginProperties* InstanceModuleHost::GetPluginProperties()
{
    auto* c = container();
    // The properties can be reached only in a container whose module part is a
    // ContainerModuleServices; another kind, or none, gives null.
    auto* services = c != nullptr ? dynamic_cast<ContainerModuleServices*> (c->GetContainerModule()) : nullptr;
    return services != nullptr ? &services->GetPluginProperties() : nullptr;
}

//==============================================================================
juce::Array<juce::WeakReference<ZTComponent>> InstanceModuleHost::GetRegisteredComponents()
{
    auto* c = container();
    return c != nullptr ? c->GetRegisteredComponents() : juce::Array<juce::WeakReference<ZTComponent>>();
}

// With no container the layout is destroyed on return, as the pointer is released only into a
// container.
void InstanceModuleHost::AddLayout (std::unique_ptr<ZTLayout> layout)
{
    // The container owns what it is handed.
    if (auto* c = container())
        c->AddLayout (layout.release());
}

ZTLayout* InstanceModuleHost::FindLayout (const juce::String& name)
{
    auto* c = container();
    // A layout of another type under this name reads as not found.
    return c != nullptr ? dynamic_cast<ZTLayout*> (c->FindLayout (name)) : nullptr;
}

void InstanceModuleHost::RemoveLayout (const juce::String& name)
{
    if (auto* c = container())
        c->RemoveLayout (name);
}

void InstanceModuleHost::SetContentBounds (juce::Rectangle<int> bounds)
{
    if (auto* c = container())
        c->SetContentBounds (bounds);
}

void InstanceModuleHost::SetInitialSize (int width, int height, bool relayout)
{
    if (auto* c = container())
        c->SetInitialSize (width, height, relayout);
}

juce::Component* InstanceModuleHost::GetActiveEditor()
{
    auto* processor = core.GetProcessor();
    // Null both without a processor and while no editor is open.
    return processor != nullptr ? processor->GetAudioProcessor().getActiveEditor() : nullptr;
}
