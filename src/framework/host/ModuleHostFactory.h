#pragma once

#include "framework/component/InstanceHost.h"

#include <functional>

class ContainerModuleServices;
class InstanceModuleHost;

/** Makes the module-host parts of a plugin instance: the module host with its companion table,
    and what each module container keeps of its module. An instance core takes it as its host
    factory seam; it must outlive the cores that use it. Message thread. */
class ModuleHostFactory : public InstanceHost::Factory
{
public:
    /** Called with each container's new module services, e.g. to choose where the plugin
        properties live. */
    using ServicesSetUp = std::function<void (ContainerModuleServices&)>;

    /** Called with each new module host of a core, before a module can call it, e.g. to
        register the slot handlers of later subsystems (which the host may adopt). */
    using HostMade = std::function<void (ZTCore&, InstanceModuleHost&)>;

    ModuleHostFactory() = default;
    explicit ModuleHostFactory (ServicesSetUp setUp, HostMade made = {})
        : servicesSetUp (std::move (setUp)), hostMade (std::move (made)) {}

    std::unique_ptr<InstanceHost> CreateHost (ZTCore& core) override;
    std::unique_ptr<InstanceHost::Resources> CreateResources (InstanceHost* host) override;
    std::unique_ptr<ContainerModule> CreateContainerModule (ZTContainer& container) override;

private:
    ServicesSetUp servicesSetUp;
    HostMade hostMade;
};
