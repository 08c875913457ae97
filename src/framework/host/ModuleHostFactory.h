#pragma once

#include "framework/component/InstanceHost.h"

#include <functional>

class ContainerModuleServices;

/** Makes the module-host parts of a plugin instance: the module host with its companion table,
    and what each module container keeps of its module. An instance core takes it as its host
    factory seam; it must outlive the cores that use it. Message thread. */
class ModuleHostFactory : public InstanceHost::Factory
{
public:
    /** Called with each container's new module services, e.g. to choose where the plugin
        properties live. */
    using ServicesSetUp = std::function<void (ContainerModuleServices&)>;

    ModuleHostFactory() = default;
    explicit ModuleHostFactory (ServicesSetUp setUp) : servicesSetUp (std::move (setUp)) {}

    std::unique_ptr<InstanceHost> CreateHost (ZTCore& core) override;
    std::unique_ptr<InstanceHost::Resources> CreateResources (InstanceHost* host) override;
    std::unique_ptr<ContainerModule> CreateContainerModule (ZTContainer& container) override;

private:
    ServicesSetUp servicesSetUp;
};
