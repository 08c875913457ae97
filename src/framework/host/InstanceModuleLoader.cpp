#include "framework/host/InstanceModuleLoader.h"

#include "framework/component/CableLayer.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/ZTModuleLink.h"

InstanceModuleLoader::InstanceModuleLoader (ZTCore& instanceCore)
    : core (instanceCore)
{
}

InstanceModuleLoader::~InstanceModuleLoader()
{
    loader.Unload();
}

bool InstanceModuleLoader::LoadModuleFromFile (const juce::String& resourcePath)
{
    auto* container = core.GetContainer();
    return container != nullptr && container->LoadModuleFromFile (resourcePath);
}

ZTHost* InstanceModuleLoader::GetHost()
{
    return InstanceModuleHost::HostOf (core);
}

void InstanceModuleLoader::ApplyComponentProperties()
{
    if (auto* container = core.GetContainer())
        container->ApplyComponentProperties();
}

void InstanceModuleLoader::SetModuleApiLevel (int level)
{
    core.SetModuleApiVersion (level);
}

void InstanceModuleLoader::SetModule (ZTModule* module)
{
    auto* container = core.GetContainer();

    if (module == nullptr)
    {
        // The cables hold control objects of the module and point at its jacks: they go first,
        // each released while the module is still there to take it back. Its widgets point at
        // its control descriptors: they go before the module object does, and timers of the
        // module that goes must not tick into the next one.
        if (auto* cables = core.GetCableMgr())
            cables->RemoveAllCables();

        if (container != nullptr)
            container->DeleteAdoptedComponents();

        core.GetModuleTimer().stopTimers();
        core.SetModule (nullptr);
        core.SetModuleApiVersion (0);
        moduleLink.reset();

        if (container != nullptr)
            container->SetModuleLoaded (false);

        return;
    }

    moduleLink = std::make_unique<ZTModuleLink> (*module);
    core.SetModule (moduleLink.get());

    if (container != nullptr)
        container->SetModuleLoaded (true);
}

void InstanceModuleLoader::ReloadState()
{
    if (auto* container = core.GetContainer())
        container->ReloadState();
}

void InstanceModuleLoader::BindAutoParameters()
{
    // Host parameters exist only inside a plugin host.
    if (ZTComponent::IsStandalone())
        return;

    if (auto* container = core.GetContainer())
        container->BindAutoParameters (core.GetProcessor());
}

void InstanceModuleLoader::UnloadModule()
{
    // Runs before the library closes, also when GetModule failed after the module had made
    // widgets: the container deletes them while their descriptors still exist.
    if (auto* container = core.GetContainer())
        container->UnloadModule();

    if (auto* host = InstanceModuleHost::HostOf (core))
        host->ClearLayoutName();
}

void InstanceModuleLoader::SetModuleLoading (bool loading)
{
    if (auto* host = core.GetHost())
        host->SetModuleLoading (loading);
}
